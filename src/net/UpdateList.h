#pragma once
// The server's file list of the auto-update and the checks made on it before anything is
// written: each entry's path must stay inside the game folder, and a local file is compared
// with the listed one by its CRC-32.
#include <cstdint>
#include <string>
#include <vector>

namespace kiln::io {
class IFileSystem;
}

namespace kiln::net {

struct SUpdateEntry {
    std::string fileName; // relative path with '/' separators
    int32_t size = 0;
    uint32_t checksum = 0;
    int64_t stamp = 0; // the list's first field, not used
};

// Lines end with "\n"; each has fields separated by ';' (one at the very end of a line adds
// no field). Lines with exactly four fields whose numbers read and whose path is safe become
// entries, in order; a refused entry is traced with its reason. The list is read in one
// pass: its cost grows with its length only.
std::vector<SUpdateEntry> parseUpdateList(const char* text, size_t length);

// True when writing `path` (and `path` + ".new") below the game folder cannot reach outside
// it: relative, '/' separators only, no "." or ".." or empty components, no drive letter or
// other ':', no alias sign '$', no control characters.
bool isSafeUpdatePath(const std::string& path);

// The CRC-32 (IEEE 802.3, as zlib's) of a file read through the file system in blocks of
// 8192 bytes; 0xFFFFFFFF when it cannot be opened. size receives its length when asked.
uint32_t fileCrc32(io::IFileSystem* fileSystem, const std::string& name, int64_t* size = nullptr);

} // namespace kiln::net
