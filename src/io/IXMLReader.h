#pragma once
#include "core/IUnknown.h"

namespace kiln::io {

enum EXMLNodeType : int {
    EXN_NONE = 0,    // before the first read() and after the last
    EXN_ELEMENT,     // start tag (also the only node of an empty element <a/>)
    EXN_ELEMENT_END, // end tag of a non-empty element
    EXN_TEXT,        // character data between tags (entities decoded)
    EXN_COMMENT,
    EXN_CDATA,
    EXN_UNKNOWN,     // declarations, processing instructions, doctype
};

// A pull reader over a whole XML document, parsed on creation. Strings are UTF-8 and stay
// valid until the reader is dropped.
//
//   while (reader->read())
//       if (reader->getNodeType() == EXN_ELEMENT && std::strcmp(reader->getNodeName(), "item") == 0)
//           use(reader->getAttributeValueAsInt("id"));
class IXMLReader : public IUnknown {
public:
    // Moves to the next node; false at the end of the document.
    virtual bool read() = 0;
    virtual EXMLNodeType getNodeType() const = 0;
    // Element name for EXN_ELEMENT / EXN_ELEMENT_END, "" otherwise.
    virtual const char* getNodeName() const = 0;
    // Text of EXN_TEXT, EXN_COMMENT, EXN_CDATA nodes, "" otherwise.
    virtual const char* getNodeData() const = 0;
    // True for <a/> (no EXN_ELEMENT_END follows).
    virtual bool isEmptyElement() const = 0;

    virtual int getAttributeCount() const = 0;
    // Null outside 0..count-1.
    virtual const char* getAttributeName(int index) const = 0;
    virtual const char* getAttributeValue(int index) const = 0;
    // Null when the current element has no such attribute.
    virtual const char* getAttributeValue(const char* name) const = 0;
    // "" when missing.
    virtual const char* getAttributeValueSafe(const char* name) const = 0;
    // 0 when missing or not a number.
    virtual int getAttributeValueAsInt(const char* name) const = 0;
    virtual float getAttributeValueAsFloat(const char* name) const = 0;
};

} // namespace kiln::io
