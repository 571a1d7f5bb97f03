#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/Strings.h"

namespace kiln::io {
class IFileSystem;
}

namespace kiln::game {

// One named block of key/value pairs, in order of first appearance.
class CConfigBlock {
public:
    explicit CConfigBlock(stringw name) : m_name(std::move(name)) {}

    const stringw& getName() const { return m_name; }
    // Replaces the value of an existing key.
    void set(const stringw& key, const stringw& value);
    // Null when the key is missing.
    const stringw* find(const stringw& key) const;
    const std::vector<std::pair<stringw, stringw>>& getPairs() const { return m_pairs; }

private:
    stringw m_name;
    std::vector<std::pair<stringw, stringw>> m_pairs;
};

// A settings file of blocks: name { key = value; ... }. Read only; looked up by "block:key".
//
//   settings {
//       screenWidth = 1280;   # comments run to the end of the line
//       driver = OpenGL;
//   }
//
// Names and keys are letters and digits (blanks inside them are dropped). A value is every
// character up to ';' except tab, CR and LF, without leading spaces; "\;" puts a ';' in it.
// Files are 8-bit text (Windows-1252, the code page games were written in) or UTF-16LE with
// a byte order mark.
class CConfiguration {
public:
    // The file system is borrowed; it may be null when only parse() is used.
    explicit CConfiguration(io::IFileSystem* fileSystem);

    // False when the file cannot be opened, is shorter than 2 bytes, is an empty UTF-16 file
    // or does not parse (blocks read before the error are kept).
    bool load(const stringc& fileName);
    // Appends the blocks of `text`; on an error keeps what was read before it and returns false.
    bool parse(const stringw& text);

    bool has(const stringw& fullKey) const;
    // "" when missing.
    stringw getString(const stringw& fullKey) const;
    // Leading decimal integer as atoi reads it; 0 when missing or not a number.
    int getInt(const stringw& fullKey) const;
    // A missing block is appended, unless the block part of the key is empty.
    void setString(const stringw& fullKey, const stringw& value);
    void setInt(const stringw& fullKey, int value);

    // After parse() failed: the text where the error is (its first line, cut short), and its
    // line (1-based).
    const stringw& getErrorContext() const { return m_errorContext; }
    int getErrorLine() const { return m_errorLine; }

    // The line a key was read from (the first block of that name), 0 when it was not read.
    int getLine(const stringw& fullKey) const;

    // Mistakes the parser read past: a value whose ';' is missing ends at its line's end when
    // the next line starts another key (or the block's '}'), instead of swallowing it.
    struct SProblem {
        int line;
        std::string text;
    };
    const std::vector<SProblem>& getProblems() const { return m_problems; }

    size_t getBlockCount() const { return m_blocks.size(); }
    const CConfigBlock& getBlock(size_t index) const { return *m_blocks[index]; }

    // The text of a settings file's bytes; `ok` false when they are too short or an empty
    // UTF-16 text.
    static stringw decode(const uint8_t* data, size_t size, bool& ok);

private:
    // The first block of that name, or null.
    CConfigBlock* findBlock(const stringw& name) const;

    io::IFileSystem* m_fileSystem;
    std::vector<std::unique_ptr<CConfigBlock>> m_blocks;
    stringw m_errorContext;
    int m_errorLine = 0;
    std::map<stringw, int> m_keyLines; // "block:key" -> line
    std::vector<SProblem> m_problems;
};

} // namespace kiln::game
