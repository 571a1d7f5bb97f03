#pragma once
#include <utility>
#include <vector>

#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln::io {

using XMLAttributes = std::vector<std::pair<stringc, stringc>>;

// Builds an XML document element by element and writes it, indented and escaped, to its file
// on flush() or when dropped (whichever comes first). Strings are UTF-8.
class IXMLWriter : public IUnknown {
public:
    // Adds <?xml version="1.0" encoding="UTF-8"?> at the top.
    virtual void writeXMLHeader() = 0;
    // Opens an element under the current one; unless `empty`, it becomes the current element
    // until its writeClosingTag.
    virtual void writeElement(const char* name, bool empty, const XMLAttributes& attributes = {}) = 0;
    // Closes the current element; false (nothing closed) when `name` is not the current one.
    virtual bool writeClosingTag(const char* name) = 0;
    virtual void writeText(const char* text) = 0;
    virtual void writeComment(const char* text) = 0;
    // Kept for writers that format by hand; the output is indented anyway.
    virtual void writeLineBreak() = 0;
    // Writes the document now; later calls and the drop write nothing more.
    virtual void flush() = 0;
};

} // namespace kiln::io
