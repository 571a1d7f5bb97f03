#include "app/CConfiguration.h"

#include <climits>
#include <new>

#include "core/ILogger.h"
#include "io/IFileSystem.h"

namespace kiln::game {

namespace {
// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to themselves, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool isNameChar(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// Splits "block:key" at the first ':'; false when there is none.
bool splitKey(const stringw& fullKey, stringw& block, stringw& key) {
    const size_t colon = fullKey.find(u':');
    if (colon == stringw::npos)
        return false;
    block = fullKey.substr(0, colon);
    key = fullKey.substr(colon + 1);
    return true;
}

class Parser {
public:
    explicit Parser(const stringw& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    char16_t peek() const { return m_text[m_pos]; }
    void advance() { ++m_pos; }

    void skipComment() {
        while (!atEnd() && peek() != u'\r' && peek() != u'\n')
            advance();
    }

    void skipBlanksAndComments() {
        while (!atEnd()) {
            if (isBlank(peek()))
                advance();
            else if (peek() == u'#')
                skipComment();
            else
                break;
        }
    }

    // A block name or key up to `terminator` (consumed). False at the end of the text or on a
    // character that names cannot hold.
    bool readName(char16_t terminator, stringw& out) {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c == terminator) {
                advance();
                return true;
            }
            if (isNameChar(c)) {
                out.push_back(c);
                advance();
            } else if (isBlank(c)) {
                advance();
            } else if (c == u'#') {
                skipComment();
            } else {
                return false;
            }
        }
        return false;
    }

    // A value up to ';' (consumed). False at the end of the text. A line break after which
    // the next line starts another key ("name =") or closes the block ends the value there:
    // its ';' is missing (`missingSemicolon` set), and the keys after it still count.
    bool readValue(stringw& out, bool& missingSemicolon) {
        missingSemicolon = false;
        while (!atEnd()) {
            const char16_t c = peek();
            advance();
            if (c == u';') {
                trimLeft(out);
                return true;
            }
            if (c == u'\n' && nextLineStartsKey()) {
                trimLeft(out);
                while (!out.empty() && (out.back() == u' ' || out.back() == u'\t'))
                    out.pop_back();
                missingSemicolon = true;
                return true;
            }
            if (c == u'\t' || c == u'\r' || c == u'\n')
                continue;
            if (c == u'\\' && !atEnd() && peek() == u';') {
                out.push_back(u';');
                advance();
                continue;
            }
            out.push_back(c);
        }
        return false;
    }

    // 1-based line of the current position.
    int line() const {
        int n = 1;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            n += m_text[i] == u'\n';
        return n;
    }

    // The rest of the current line from the error on, for a message a person reads.
    stringw context() const {
        stringw rest = m_text.substr(m_pos, 40);
        const size_t end = rest.find_first_of(u"\r\n");
        return end == stringw::npos ? rest : rest.substr(0, end);
    }

    bool fail() const {
        // The rest of the text, cut short: enough to find the place in the file.
        trace("Error in config file near %s", utf16ToUtf8(m_text.substr(m_pos, 80)).c_str());
        return false;
    }

private:
    static void trimLeft(stringw& s) {
        const size_t first = s.find_first_not_of(u' ');
        s.erase(0, first == stringw::npos ? s.size() : first);
    }

    // From the current position (just after a line break): blanks, then '}' or a name and '='.
    bool nextLineStartsKey() const {
        size_t i = m_pos;
        while (i < m_text.size() && isBlank(m_text[i]))
            ++i;
        if (i < m_text.size() && m_text[i] == u'}')
            return true;
        const size_t nameStart = i;
        while (i < m_text.size() && (isNameChar(m_text[i]) || m_text[i] == u' ' || m_text[i] == u'\t'))
            ++i;
        return i > nameStart && i < m_text.size() && m_text[i] == u'=';
    }

    const stringw& m_text;
    size_t m_pos = 0;
};
} // namespace

void CConfigBlock::set(const stringw& key, const stringw& value) {
    for (auto& pair : m_pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    m_pairs.emplace_back(key, value);
}

const stringw* CConfigBlock::find(const stringw& key) const {
    for (const auto& pair : m_pairs)
        if (pair.first == key)
            return &pair.second;
    return nullptr;
}

CConfiguration::CConfiguration(io::IFileSystem* fileSystem) : m_fileSystem(fileSystem) {}

stringw CConfiguration::decode(const uint8_t* data, size_t size, bool& ok) {
    ok = false;
    stringw text;
    if (!data || size < 2)
        return text;
    if (data[0] == 0xFF && data[1] == 0xFE) {
        // UTF-16LE up to the first zero unit; an odd last byte is not a unit.
        for (size_t i = 2; i + 1 < size; i += 2) {
            const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        ok = !text.empty();
        return text;
    }
    size_t length = 0;
    while (length < size && data[length] != 0)
        ++length;
    // Editors today save UTF-8; a file that is valid UTF-8 is read as such ("Français"), any
    // other as the Windows code page that older settings files were written in.
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    if (isValidUtf8(bytes)) {
        text = utf8ToUtf16(bytes);
        ok = true;
        return text;
    }
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        text.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    ok = true;
    return text;
}

bool CConfiguration::load(const stringc& fileName) {
    if (!m_fileSystem)
        return false;
    io::IReadFile* file = m_fileSystem->createAndOpenFile(fileName);
    if (!file)
        return false;
    const int32_t size = file->getSize();
    if (size < 2) {
        file->drop();
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        file->drop();
        return false;
    }
    const int32_t got = file->read(bytes.data(), size);
    file->drop();
    bool ok = false;
    const stringw text = decode(bytes.data(), got > 0 ? static_cast<size_t>(got) : 0, ok);
    if (!ok)
        return false;
    return parse(text);
}

bool CConfiguration::parse(const stringw& text) {
    Parser p(text);
    for (;;) {
        p.skipBlanksAndComments();
        if (p.atEnd())
            return true;
        stringw name;
        if (!p.readName(u'{', name)) {
            m_errorContext = p.context();
            m_errorLine = p.line();
            return p.fail();
        }
        m_blocks.push_back(std::make_unique<CConfigBlock>(name));
        CConfigBlock& block = *m_blocks.back();
        for (;;) {
            p.skipBlanksAndComments();
            if (!p.atEnd() && p.peek() == u'}')
                break;
            stringw key;
            stringw value;
            bool missingSemicolon = false;
            const int keyLine = p.line();
            if (!p.readName(u'=', key) || !p.readValue(value, missingSemicolon)) {
                m_errorContext = p.context();
                m_errorLine = p.line();
                return p.fail();
            }
            if (missingSemicolon)
                m_problems.push_back({keyLine, "the value of " + utf16ToUtf8(key) + " has no ';' at its end"});
            block.set(key, value);
            m_keyLines.emplace(name + u":" + key, keyLine);
        }
        p.advance(); // the '}'
    }
}

int CConfiguration::getLine(const stringw& fullKey) const {
    const auto found = m_keyLines.find(fullKey);
    return found == m_keyLines.end() ? 0 : found->second;
}

CConfigBlock* CConfiguration::findBlock(const stringw& name) const {
    for (const auto& block : m_blocks)
        if (block->getName() == name)
            return block.get();
    return nullptr;
}

bool CConfiguration::has(const stringw& fullKey) const {
    stringw blockName, key;
    if (!splitKey(fullKey, blockName, key))
        return false;
    const CConfigBlock* block = findBlock(blockName);
    return block && block->find(key);
}

stringw CConfiguration::getString(const stringw& fullKey) const {
    stringw blockName, key;
    if (!splitKey(fullKey, blockName, key))
        return {};
    const CConfigBlock* block = findBlock(blockName);
    const stringw* value = block ? block->find(key) : nullptr;
    return value ? *value : stringw();
}

int CConfiguration::getInt(const stringw& fullKey) const {
    const stringw text = getString(fullKey);
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // Saturates instead of overflowing on absurdly long numbers.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

void CConfiguration::setString(const stringw& fullKey, const stringw& value) {
    stringw blockName, key;
    if (!splitKey(fullKey, blockName, key))
        return;
    CConfigBlock* block = findBlock(blockName);
    if (!block) {
        if (blockName.empty())
            return;
        m_blocks.push_back(std::make_unique<CConfigBlock>(blockName));
        block = m_blocks.back().get();
    }
    block->set(key, value);
}

void CConfiguration::setInt(const stringw& fullKey, int value) {
    const std::string text = std::to_string(value);
    setString(fullKey, stringw(text.begin(), text.end()));
}

} // namespace kiln::game
