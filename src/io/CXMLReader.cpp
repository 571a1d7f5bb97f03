/*
 * Parses a whole file with pugixml and replays it as a pull reader, and builds a pugixml document
 * that is written to a file on flush. CXMLReader::create flattens the tree into m_nodes, read
 * advances m_next, and every query looks at node m_next - 1. CXMLWriter keeps m_open, a stack of
 * open elements with the document at the bottom.
 */
#include "io/CXMLReader.h"

#include <cstring>
#include <memory>
#include <new>

#include "io/IWriteFile.h"

namespace brindle::io {

using namespace kiln::io;

CXMLReader* CXMLReader::create(IReadFile* file) {
    if (!file)
        return nullptr;
    const int32_t size = file->getSize() - file->getPos();
    if (size < 0)
        return nullptr;
    std::unique_ptr<char[]> data(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!data)
        return nullptr;
    // got may be smaller than size; only the bytes actually read are parsed.
    const int32_t got = file->read(data.get(), size);

    auto* reader = new CXMLReader();
    const unsigned flags = pugi::parse_default | pugi::parse_comments;
    // parse_comments keeps comments as nodes, so getNodeType can report EXN_COMMENT.
    if (!reader->m_document.load_buffer(data.get(), static_cast<size_t>(got), flags)) {
        reader->drop();
        return nullptr;
    }

    // Flatten the tree into the order a pull reader visits it.
    pugi::xml_node n = reader->m_document.first_child();
    // Depth-first: an element with children is entered, and after the last child each parent gets
    // an end entry. <a><b/>x</a> yields a, b, x and the end of a. An element with no children gets
    // no end entry, which matches isEmptyElement.
    while (n) {
        reader->m_nodes.push_back({n, false});
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            if (!n || n.type() == pugi::node_document) {
                n = pugi::xml_node();
                break;
            }
            reader->m_nodes.push_back({n, true});
        }
        if (n)
            n = n.next_sibling();
    }
    return reader;
}

bool CXMLReader::read() {
    if (m_next >= m_nodes.size()) {
        // Past the last node, m_next stays one beyond the list, so every query then gives its
        // empty answer.
        m_next = m_nodes.size() + 1;
        return false;
    }
    ++m_next;
    return true;
}

pugi::xml_node CXMLReader::currentElement() const {
    if (m_next == 0 || m_next > m_nodes.size())
        return {};
    // m_next counts the nodes already read, so the current node is m_next - 1. A value of 0 means
    // read was never called.
    return m_nodes[m_next - 1].node;
}

EXMLNodeType CXMLReader::getNodeType() const {
    if (m_next == 0 || m_next > m_nodes.size())
        return EXN_NONE;
    const SNode& s = m_nodes[m_next - 1];
    switch (s.node.type()) {
    case pugi::node_element:
        return s.end ? EXN_ELEMENT_END : EXN_ELEMENT;
    case pugi::node_pcdata:
        return EXN_TEXT;
    case pugi::node_cdata:
        return EXN_CDATA;
    case pugi::node_comment:
        return EXN_COMMENT;
    default:
        return EXN_UNKNOWN;
    }
}

const char* CXMLReader::getNodeName() const {
    const pugi::xml_node n = currentElement();
    // Only element nodes, whether start or end, have a name; all others give an empty string.
    return n.type() == pugi::node_element ? n.name() : "";
}

const char* CXMLReader::getNodeData() const {
    const pugi::xml_node n = currentElement();
    switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
        return n.value();
    default:
        return "";
    }
}

bool CXMLReader::isEmptyElement() const {
    const EXMLNodeType t = getNodeType();
    // True only for a start tag with no children, since such an element has no end entry.
    return t == EXN_ELEMENT && !currentElement().first_child();
}

int CXMLReader::getAttributeCount() const {
    if (getNodeType() != EXN_ELEMENT)
        return 0;
    int count = 0;
    for (pugi::xml_attribute a = currentElement().first_attribute(); a; a = a.next_attribute())
        ++count;
    return count;
}

// Walks the attribute list. An index past the end yields an empty attribute, for which the callers
// return null.
pugi::xml_attribute CXMLReader::attributeAt(int index) const {
    if (index < 0 || getNodeType() != EXN_ELEMENT)
        return {};
    pugi::xml_attribute a = currentElement().first_attribute();
    for (int i = 0; a && i < index; ++i)
        a = a.next_attribute();
    return a;
}

const char* CXMLReader::getAttributeName(int index) const {
    const pugi::xml_attribute a = attributeAt(index);
    return a ? a.name() : nullptr;
}

const char* CXMLReader::getAttributeValue(int index) const {
    const pugi::xml_attribute a = attributeAt(index);
    return a ? a.value() : nullptr;
}

const char* CXMLReader::getAttributeValue(const char* name) const {
    if (!name || getNodeType() != EXN_ELEMENT)
        return nullptr;
    const pugi::xml_attribute a = currentElement().attribute(name);
    return a ? a.value() : nullptr;
}

const char* CXMLReader::getAttributeValueSafe(const char* name) const {
    const char* v = getAttributeValue(name);
    return v ? v : "";
}

int CXMLReader::getAttributeValueAsInt(const char* name) const {
    if (!name || getNodeType() != EXN_ELEMENT)
        return 0;
    return currentElement().attribute(name).as_int(0);
}

float CXMLReader::getAttributeValueAsFloat(const char* name) const {
    if (!name || getNodeType() != EXN_ELEMENT)
        return 0.0f;
    return currentElement().attribute(name).as_float(0.0f);
}

// ---------------------------------------------------------------------------------------------

namespace {
struct FileWriter : pugi::xml_writer {
    explicit FileWriter(IWriteFile* f) : file(f) {}
    void write(const void* data, size_t size) override {
        if (size > 0)
            file->write(data, static_cast<int32_t>(size));
    }
    IWriteFile* file;
};
} // namespace

CXMLWriter::CXMLWriter(IWriteFile* file) : m_file(file) {
    if (m_file)
        m_file->grab();
    // The document sits at the bottom of the open-element stack, so top-level elements attach to
    // it.
    m_open.push_back(m_document);
}

CXMLWriter::~CXMLWriter() {
    flush();
    if (m_file)
        m_file->drop();
}

void CXMLWriter::writeXMLHeader() {
    // Calling it again does nothing once the document starts with a declaration.
    if (m_document.first_child().type() == pugi::node_declaration)
        return;
    pugi::xml_node decl = m_document.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

void CXMLWriter::writeElement(const char* name, bool empty, const XMLAttributes& attributes) {
    if (!name || !*name)
        return;
    pugi::xml_node node = m_open.back().append_child(name);
    for (const auto& [key, value] : attributes)
        node.append_attribute(key.c_str()) = value.c_str();
    // Only non-empty elements are pushed, so text and children go inside them until
    // writeClosingTag.
    if (!empty)
        m_open.push_back(node);
}

bool CXMLWriter::writeClosingTag(const char* name) {
    // Closes only the innermost open element, and only by its exact name. The document at the
    // bottom is never popped.
    if (!name || m_open.size() < 2 || std::strcmp(m_open.back().name(), name) != 0)
        return false;
    m_open.pop_back();
    return true;
}

void CXMLWriter::writeText(const char* text) {
    if (text)
        m_open.back().append_child(pugi::node_pcdata).set_value(text);
}

void CXMLWriter::writeComment(const char* text) {
    if (text)
        m_open.back().append_child(pugi::node_comment).set_value(text);
}

void CXMLWriter::flush() {
    if (m_flushed || !m_file)
        return;
    // Output happens once; later flushes, including the destructor's, do nothing.
    m_flushed = true;
    FileWriter writer(m_file);
    // format_no_declaration stops pugixml from adding its own declaration. One made by
    // writeXMLHeader is already a node and is still written.
    m_document.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
}

} // namespace brindle::io
