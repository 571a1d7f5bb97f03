/*
 * Parses the Markdown pages of the script reference line by line. Fenced blocks tagged lua become
 * examples that keep the line of their opening fence, other fenced blocks are skipped whole, and
 * level-3 headings outside any fence are checked for a documented name. readReference lists a
 * folder's .md files, sorts them and passes each path to readPage, which reads the raw bytes and
 * calls parsePage with the bare file name. Heading names come from nameOfHeading, which reads the
 * first backticked span with identifierAt.
 */
#include "docs/ReferencePages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marrow::docs {

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads an identifier at pos; empty when there is none.
std::string identifierAt(const std::string& s, size_t& pos) {
    // A name must start with a letter or underscore, so a leading digit gives an empty result and
    // leaves pos where it was; on success pos ends on the first character after the name.
    if (pos >= s.size() || !isNameStart(s[pos]))
        return std::string();
    size_t start = pos;
    while (pos < s.size() && isNameChar(s[pos]))
        ++pos;
    return s.substr(start, pos - start);
}

// The documented name in a heading's first backticked span, if it has one.
bool nameOfHeading(const std::string& heading, SDocumentedName& out) {
    size_t open = heading.find('`');
    if (open == std::string::npos)
        return false;
    size_t close = heading.find('`', open + 1);
    if (close == std::string::npos)
        return false;
    const std::string span = heading.substr(open + 1, close - open - 1);
    size_t pos = 0;
    while (pos < span.size() && span[pos] == ' ')
        ++pos;
    const std::string owner = identifierAt(span, pos);
    // A bare owner such as `video` with nothing after it documents nothing: a separator or an
    // opening parenthesis must follow.
    if (owner.empty() || pos >= span.size())
        return false;
    if (span[pos] == '.' || span[pos] == ':') {
        ++pos;
        const std::string member = identifierAt(span, pos);
        if (member.empty())
            return false;
        out.owner = owner;
        // `Class.new` on a capitalised owner counts as the constructor, so `WChar.new` gives owner
        // "WChar", an empty member and constructor true; a lowercase `lib.new` stays an ordinary
        // member named "new".
        out.member = member == "new" && std::isupper(static_cast<unsigned char>(owner[0])) ? std::string() : member;
        out.constructor = out.member.empty();
        return true;
    }
    // Only a capitalised name may be followed by a parenthesis, as in `WChar(`; `video(` is not a
    // documented name.
    if (span[pos] == '(' && std::isupper(static_cast<unsigned char>(owner[0]))) {
        out.owner = owner;
        out.constructor = true;
        return true;
    }
    return false;
}

} // namespace

SReferencePage parsePage(const std::string& fileName, const std::string& text) {
    SReferencePage page;
    // Only a trailing ".md" with something before it is dropped: "video.md" gives "video", while
    // ".md" alone stays as it is.
    page.name = fileName.size() > 3 && fileName.ends_with(".md") ? fileName.substr(0, fileName.size() - 3) : fileName;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Points into page.examples; new examples are pushed only while no example is open, so the
    // vector never grows under this pointer.
    SExample* open = nullptr;
    bool inOtherFence = false;
    while (std::getline(in, line)) {
        ++number;
        // Pages saved with CRLF endings would otherwise keep the carriage return in example code
        // and fence lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (open) {
            // Any line that starts with three backticks closes the block, whatever follows them;
            // an indented fence does not close it.
            if (line.rfind("```", 0) == 0)
                open = nullptr;
            else
                open->code += line + "\n";
            continue;
        }
        if (inOtherFence) {
            if (line.rfind("```", 0) == 0)
                inOtherFence = false;
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            std::string info = line.substr(3);
            // Spaces are removed, so "``` lua" also opens an example, while "```lua x" gives
            // "luax" and is skipped as another fence.
            info.erase(std::remove(info.begin(), info.end(), ' '), info.end());
            if (info == "lua") {
                page.examples.push_back(SExample{fileName, number, std::string()});
                open = &page.examples.back();
            } else {
                inOtherFence = true;
            }
            continue;
        }
        // Headings inside fences never get here, because both fence branches continue first.
        if (line.rfind("### ", 0) == 0) {
            SDocumentedName name;
            if (nameOfHeading(line.substr(4), name)) {
                name.page = fileName;
                name.line = number;
                page.names.push_back(name);
            }
        }
    }
    return page;
}

SReferencePage readPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return parsePage(std::filesystem::path(path).filename().string(), text.str());
}

std::vector<SReferencePage> readReference(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code form means a missing folder yields no files and an empty result rather than
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<SReferencePage> pages;
    for (const auto& file : files)
        pages.push_back(readPage(file.string()));
    return pages;
}

std::string referenceFolder() { return std::string(MARROW_SOURCE_DIR) + "/docs/api"; }

} // namespace marrow::docs
