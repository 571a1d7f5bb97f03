#pragma once
#include <vector>

#include "io/IFileList.h"
#include "io/IFilePath.h"

namespace brindle::io {

// A listing of the process's current directory for a wildcard pattern ('*' and '?', compared
// case-insensitively as on the games' original platform; "*.*" takes every name; an empty
// pattern takes none). "." and ".." are listed when the pattern matches them. Entries come
// sorted by name so that listings do not depend on the order the disk happens to keep.
class CFileList : public kiln::io::IFileList {
public:
    // `folder` is the folder as the caller named it; full names are folder + '/' + name.
    CFileList(const kiln::stringc& pattern, const kiln::stringc& folder, int kind);
    // An empty listing.
    CFileList() = default;

    int32_t getFileCount() const override { return static_cast<int32_t>(m_entries.size()); }
    const char* getFileName(int32_t index) const override;
    const char* getFullFileName(int32_t index) const override;
    bool isDirectory(int32_t index) const override;
    uint32_t getFileSize(int32_t index) const override;

    static bool matchesPattern(const kiln::stringc& pattern, const kiln::stringc& name);

private:
    struct SEntry {
        kiln::stringc name;
        kiln::stringc fullName;
        uint32_t size = 0;
        bool isDirectory = false;
    };
    std::vector<SEntry> m_entries;
};

class CFilePath : public kiln::io::IFilePath {
public:
    explicit CFilePath(kiln::stringc path) : m_path(std::move(path)) {}
    const kiln::stringc& getPath() const override { return m_path; }

private:
    kiln::stringc m_path;
};

} // namespace brindle::io
