#pragma once
// Reads the script reference (docs/api/*.md): the names its headings document and its Lua
// examples.
//
// A documented name is a level-3 heading whose first backticked span starts with
// `lib.name`, `Class:name`, `Class.new` or `Class(` (a capitalised name followed by an
// opening parenthesis: a constructor). Other headings are prose and are not checked.
#include <string>
#include <vector>

namespace marrow::docs {

struct SDocumentedName {
    std::string page;  // file name, e.g. "video.md"
    int line = 0;      // 1-based line of the heading
    std::string owner; // "video", "WChar"
    std::string member; // "renderText", "append"; empty for a constructor
    bool constructor = false;
    std::string where() const { return page + ":" + std::to_string(line); }
};

struct SExample {
    std::string page;
    int line = 0; // line of the opening fence
    std::string code;
    std::string where() const { return page + ":" + std::to_string(line); }
};

struct SReferencePage {
    std::string name; // file name without ".md"
    std::vector<SDocumentedName> names;
    std::vector<SExample> examples;
};

// Parses one page's text.
SReferencePage parsePage(const std::string& fileName, const std::string& text);

// One page from its file.
SReferencePage readPage(const std::string& path);

// Every page of a folder, sorted by file name.
std::vector<SReferencePage> readReference(const std::string& folder);

// The folder of the reference in the source tree.
std::string referenceFolder();

} // namespace marrow::docs
