#pragma once
#include <vector>

#include <pugixml.hpp>

#include "io/IReadFile.h"
#include "io/IWriteFile.h"
#include "io/IXMLReader.h"
#include "io/IXMLWriter.h"

namespace brindle::io {

// The pull reader over pugixml: the whole document is parsed at creation, then walked node by
// node (start tag, text, end tag...) without recursion, so deep nesting cannot exhaust the stack.
class CXMLReader : public kiln::io::IXMLReader {
public:
    // Null when the file cannot be read or is not well-formed XML.
    static CXMLReader* create(kiln::io::IReadFile* file);

    bool read() override;
    kiln::io::EXMLNodeType getNodeType() const override;
    const char* getNodeName() const override;
    const char* getNodeData() const override;
    bool isEmptyElement() const override;
    int getAttributeCount() const override;
    const char* getAttributeName(int index) const override;
    const char* getAttributeValue(int index) const override;
    const char* getAttributeValue(const char* name) const override;
    const char* getAttributeValueSafe(const char* name) const override;
    int getAttributeValueAsInt(const char* name) const override;
    float getAttributeValueAsFloat(const char* name) const override;

private:
    CXMLReader() = default;
    struct SNode {
        pugi::xml_node node;
        bool end = false;
    };
    pugi::xml_attribute attributeAt(int index) const;
    pugi::xml_node currentElement() const;

    pugi::xml_document m_document;
    std::vector<SNode> m_nodes;
    size_t m_next = 0; // index of the node after the current one
};

// Builds a pugixml document and writes it to its file on flush() or destruction.
class CXMLWriter : public kiln::io::IXMLWriter {
public:
    explicit CXMLWriter(kiln::io::IWriteFile* file);
    ~CXMLWriter() override;

    void writeXMLHeader() override;
    void writeElement(const char* name, bool empty, const kiln::io::XMLAttributes& attributes = {}) override;
    bool writeClosingTag(const char* name) override;
    void writeText(const char* text) override;
    void writeComment(const char* text) override;
    void writeLineBreak() override {}
    void flush() override;

private:
    kiln::io::IWriteFile* m_file;
    pugi::xml_document m_document;
    std::vector<pugi::xml_node> m_open;
    bool m_flushed = false;
};

} // namespace brindle::io
