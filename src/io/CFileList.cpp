/*
 * Lists the process's current directory into entries filtered by a case-insensitive wildcard and
 * by kind, then answers index queries on them. The constructor reads the whole directory with
 * readdir, stats each matching name, and keeps its name, full name, size and directory flag,
 * sorted by name. The folder argument only prefixes full names, so the caller must already be
 * inside that folder. The getters just read m_entries and give null, false or 0 for an index
 * outside it.
 */
#include "io/CFileList.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace brindle::io {

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Iterative wildcard match with one backtrack point: linear in practice, never exponential.
bool wildcard(const char* p, const char* n) {
    // The last '*' seen: starP is the pattern just after it, starN the name position it currently
    // covers.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p == '?' || (*p && lowerAscii(*p) == lowerAscii(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (*p == '*')
        ++p;
    return *p == 0;
}
} // namespace

bool CFileList::matchesPattern(const kiln::stringc& pattern, const kiln::stringc& name) {
    if (pattern.empty())
        return false;
    if (pattern == "*.*")
        return true; // the classic "every file" pattern also takes names without a dot
    return wildcard(pattern.c_str(), name.c_str());
}

CFileList::CFileList(const kiln::stringc& pattern, const kiln::stringc& folder, int kind) {
    if (pattern.empty())
        return;
    DIR* dir = opendir(".");
    if (!dir)
        return;
    while (dirent* d = readdir(dir)) {
        const kiln::stringc name = d->d_name;
        if (!matchesPattern(pattern, name))
            continue;
        struct stat st {};
        // stat follows links. The lstat fallback keeps a dangling link, listed as a non-directory.
        if (stat(name.c_str(), &st) != 0 && lstat(name.c_str(), &st) != 0)
            continue;
        const bool isDir = S_ISDIR(st.st_mode);
        // Any other kind keeps both files and folders.
        if ((kind == kiln::io::EFLK_FILES && isDir) || (kind == kiln::io::EFLK_FOLDERS && !isDir))
            continue;
        SEntry e;
        e.name = name;
        e.fullName = folder;
        // An empty folder means "here": no leading '/' that would turn the name absolute.
        if (!folder.empty() && folder.back() != '/')
            e.fullName += '/';
        e.fullName += name;
        e.size = isDir ? 0u : static_cast<uint32_t>(st.st_size);
        e.isDirectory = isDir;
        m_entries.push_back(std::move(e));
    }
    closedir(dir);
    // Names are compared byte by byte, so uppercase names sort before lowercase ones.
    std::sort(m_entries.begin(), m_entries.end(), [](const SEntry& a, const SEntry& b) { return a.name < b.name; });
}

const char* CFileList::getFileName(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].name.c_str();
}

const char* CFileList::getFullFileName(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].fullName.c_str();
}

bool CFileList::isDirectory(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return false;
    return m_entries[static_cast<size_t>(index)].isDirectory;
}

uint32_t CFileList::getFileSize(int32_t index) const {
    if (index < 0 || index >= getFileCount())
        return 0;
    return m_entries[static_cast<size_t>(index)].size;
}

} // namespace brindle::io
