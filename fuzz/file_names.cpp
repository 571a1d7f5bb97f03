// Alias expansion and archive paths over arbitrary names and alias tables. Nothing touches the
// disk: only the string handling of the file system is exercised.
#include <cstdint>
#include <string>
#include <vector>

#include "io/CFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // Lines: "alias=value" definitions, the last line is the name.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    static brindle::io::CFileSystem* fs = [] {
        auto* f = new brindle::io::CFileSystem();
        f->addArchiveExtension(".pak");
        return f;
    }();
    size_t longestValue = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const size_t eq = lines[i].find('=');
        if (eq == std::string::npos)
            continue;
        fs->setAlias(lines[i].substr(0, eq), lines[i].substr(eq + 1));
        longestValue = std::max(longestValue, lines[i].size());
    }
    const std::string& name = lines.back();
    const std::string expanded = fs->expandAlias(name);
    // Each round adds at most one value, so self-referring aliases cannot blow up.
    if (expanded.size() > name.size() + (longestValue + 1) * brindle::io::CFileSystem::kMaxAliasDepth + 4096)
        __builtin_trap();
    const std::string archive = fs->getArchivePath(expanded);
    if (!archive.empty() && expanded.compare(0, archive.size(), archive) != 0)
        __builtin_trap();
    // Fresh aliases for the next input.
    fs->drop();
    fs = new brindle::io::CFileSystem();
    fs->addArchiveExtension(".pak");
    return 0;
}
