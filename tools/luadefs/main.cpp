// marrow-luadefs: editor definitions of the whole script API, in the annotation format of the
// Lua language server, made from the reference pages (docs/api/*.md).
//   marrow-luadefs <docs/api folder> <output.lua>
// Every level-3 heading of the form `lib.name(...)`, `Class:name(...)`, `Class.new(...)` or
// `Class(...)` becomes a function with its parameters (those in brackets optional) and the
// first sentence of the paragraph under it; a library or class page becomes a class. Types are
// not in the pages, so every parameter and result is `any`. A class with neither a constructor
// nor functions called with '.' is one that only libraries hand out: it gets no global.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SParam {
    std::string name; // "..." for a variable list
    bool optional = false;
};

struct SFunction {
    std::string owner, member; // member empty: the constructor Class(...)
    bool method = false;       // Class:member
    std::vector<SParam> params;
    std::string summary;
    bool returns = false;
};

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The parameters of "a, b [, c 5] [, d \"x\"]" or "...": names in order, those in brackets optional.
std::vector<SParam> parseParams(const std::string& list) {
    std::vector<SParam> params;
    int depth = 0;
    bool expectName = true;
    for (size_t i = 0; i < list.size();) {
        const char c = list[i];
        if (c == '[') {
            ++depth, ++i;
        } else if (c == ']') {
            depth = std::max(0, depth - 1), ++i;
        } else if (c == ',') {
            expectName = true, ++i;
        } else if (list.compare(i, 3, "...") == 0) {
            if (expectName)
                params.push_back({"...", depth > 0});
            expectName = false, i += 3;
        } else if (expectName && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
            size_t end = i;
            while (end < list.size() && isNameChar(list[end]))
                ++end;
            params.push_back({list.substr(i, end - i), depth > 0});
            expectName = false, i = end;
        } else if (c == '"') { // a default text: skip to its end
            const size_t end = list.find('"', i + 1);
            i = end == std::string::npos ? list.size() : end + 1;
        } else {
            ++i; // a default value, spaces
        }
    }
    return params;
}

// The function a heading documents, if any.
bool parseHeading(const std::string& heading, SFunction& out) {
    const size_t open = heading.find('`'), close = heading.find('`', open + 1);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::string span = heading.substr(open + 1, close - open - 1);
    size_t pos = 0;
    while (pos < span.size() && isNameChar(span[pos]))
        ++pos;
    if (pos == 0 || pos >= span.size())
        return false;
    out.owner = span.substr(0, pos);
    const bool capital = std::isupper(static_cast<unsigned char>(out.owner[0]));
    if (span[pos] == '.' || span[pos] == ':') {
        out.method = span[pos] == ':';
        const size_t start = ++pos;
        while (pos < span.size() && isNameChar(span[pos]))
            ++pos;
        out.member = span.substr(start, pos - start);
        if (out.member.empty())
            return false;
        if (out.member == "new" && capital && !out.method)
            out.member.clear();
    } else if (!(span[pos] == '(' && capital)) {
        return false;
    }
    const size_t paren = span.find('(', pos), end = span.rfind(')');
    if (paren == std::string::npos || end == std::string::npos || end < paren)
        return false;
    out.params = parseParams(span.substr(paren + 1, end - paren - 1));
    return true;
}

// The first sentence of a paragraph, on one line.
std::string firstSentence(const std::string& paragraph) {
    std::string text;
    for (char c : paragraph)
        text += (c == '\n' ? ' ' : c);
    for (size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
        // "e.g. " and "i.e. " do not end a sentence.
        if (at >= 3 && (text.compare(at - 3, 3, "e.g") == 0 || text.compare(at - 3, 3, "i.e") == 0))
            continue;
        return text.substr(0, at + 1);
    }
    return text;
}

void readPage(const fs::path& path, std::vector<SFunction>& functions, std::map<std::string, std::string>& pages) {
    std::ifstream in(path);
    std::string line, title;
    SFunction* current = nullptr;
    std::string paragraph;
    bool inFence = false, paragraphDone = false;
    auto finish = [&]() {
        if (current) {
            current->summary = firstSentence(paragraph);
            current->returns = paragraph.find("Returns") != std::string::npos;
        }
        current = nullptr;
        paragraph.clear();
        paragraphDone = false;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("```", 0) == 0) {
            inFence = !inFence;
            paragraphDone = paragraphDone || !paragraph.empty();
            continue;
        }
        if (inFence)
            continue;
        if (line.rfind("# ", 0) == 0 && title.empty()) {
            title = line.substr(2);
            title.erase(std::remove(title.begin(), title.end(), '`'), title.end());
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            finish();
            SFunction function;
            if (line.rfind("### ", 0) == 0 && parseHeading(line, function)) {
                functions.push_back(function);
                current = &functions.back();
            }
            continue;
        }
        if (!current || paragraphDone)
            continue;
        if (line.empty()) {
            paragraphDone = !paragraph.empty();
            continue;
        }
        paragraph += (paragraph.empty() ? "" : "\n") + line;
    }
    finish();
    pages[path.stem().string()] = title;
}

std::string luaName(const std::string& name) {
    // A parameter named like a Lua keyword would not parse.
    static const char* const keywords[] = {"and", "break", "do", "else", "elseif", "end", "false", "for",
                                           "function", "if", "in", "local", "nil", "not", "or", "repeat",
                                           "return", "then", "true", "until", "while"};
    for (const char* k : keywords)
        if (name == k)
            return name + "_";
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <docs/api folder> <output.lua>\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(argv[1], ec))
        if (entry.path().extension() == ".md" && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "no reference pages in %s\n", argv[1]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<SFunction> functions;
    std::map<std::string, std::string> pages;
    for (const fs::path& file : files) {
        std::vector<SFunction> ofPage;
        readPage(file, ofPage, pages);
        functions.insert(functions.end(), ofPage.begin(), ofPage.end());
    }

    std::ostringstream out;
    out << "---@meta\n"
           "-- The Marrow script API for the Lua language server, made from the script reference\n"
           "-- (docs/api) by marrow-luadefs when the engine is built. Do not edit.\n\n"
           "---The words after the game folder on the command line; arg[0] is the folder.\n"
           "---@type string[]\n"
           "arg = {}\n";
    std::map<std::string, bool> ownerDone;
    for (const SFunction& f : functions) {
        if (!ownerDone[f.owner]) {
            ownerDone[f.owner] = true;
            const auto page = pages.find(f.owner);
            out << "\n";
            if (page != pages.end() && !page->second.empty())
                out << "---" << page->second << "\n";
            out << "---@class " << f.owner << "\n";
            // A class that scripts call to construct objects.
            for (const SFunction& c : functions) {
                if (c.owner != f.owner || !c.member.empty())
                    continue;
                out << "---@overload fun(";
                for (size_t i = 0; i < c.params.size(); ++i)
                    out << (i ? ", " : "") << (c.params[i].name == "..." ? "..." : luaName(c.params[i].name))
                        << (c.params[i].optional && c.params[i].name != "..." ? "?" : "") << ": any";
                out << "): " << f.owner << "\n";
            }
            // Objects that only libraries hand out (a GUI component, a network device) have no
            // global of their own.
            bool global = !std::isupper(static_cast<unsigned char>(f.owner[0]));
            for (const SFunction& g : functions)
                global = global || (g.owner == f.owner && (g.member.empty() || !g.method));
            out << (global ? "" : "local ") << f.owner << " = {}\n";
        }
        if (f.member.empty())
            continue;
        out << "\n";
        if (!f.summary.empty())
            out << "---" << f.summary << "\n";
        for (const SParam& p : f.params)
            out << "---@param " << (p.name == "..." ? "..." : luaName(p.name) + (p.optional ? "?" : "")) << " any\n";
        if (f.returns)
            out << "---@return any\n";
        out << "function " << f.owner << (f.method ? ":" : ".") << f.member << "(";
        for (size_t i = 0; i < f.params.size(); ++i)
            out << (i ? ", " : "") << (f.params[i].name == "..." ? "..." : luaName(f.params[i].name));
        out << ") end\n";
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %zu functions of %zu tables and classes\n", argv[2], functions.size(), ownerDone.size());
    return 0;
}
