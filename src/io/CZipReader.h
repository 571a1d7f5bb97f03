#pragma once
#include <vector>

#include "io/IArchiveReader.h"
#include "io/IFileList.h"

namespace brindle::io {

// Reads a ZIP archive (.zip, .pak) from its local file headers only; the central directory is
// never read. The member list is read once, at construction, and sorted by simple name.
// Stored members are handed out as sub-range files over the archive (they share its position,
// so read one before opening the next); deflated members are inflated whole into memory.
class CZipReader : public kiln::io::IArchiveReader {
public:
    static constexpr int32_t kMaxNameLength = 1023;

    CZipReader(kiln::io::IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CZipReader() override;

    kiln::io::IReadFile* openFile(const kiln::stringc& memberName) override;
    int32_t findFile(const kiln::stringc& memberName) const override;
    int32_t getFileCount() const override { return static_cast<int32_t>(m_fileList.size()); }
    const kiln::io::SZipFileEntry* getFileInfo(int32_t index) const override;

private:
    // Reads one local header and appends its member; false at the end of the list.
    bool scanLocalHeader();

    kiln::io::IReadFile* m_file;
    std::vector<kiln::io::SZipFileEntry> m_fileList;
    bool m_ignoreCase;
    bool m_ignorePaths;
};

// The members of one folder of an archive. The folder must be written as stored, trailing
// '/' included ("" is the top); subfolders are not listed.
class CZipFileList : public kiln::io::IFileList {
public:
    CZipFileList(const kiln::io::IArchiveReader* reader, const kiln::stringc& pattern, const kiln::stringc& folder);

    int32_t getFileCount() const override { return static_cast<int32_t>(m_entries.size()); }
    const char* getFileName(int32_t index) const override;
    const char* getFullFileName(int32_t index) const override;
    bool isDirectory(int32_t index) const override;
    uint32_t getFileSize(int32_t index) const override;

private:
    struct SEntry {
        kiln::stringc name;
        kiln::stringc fullName;
        uint32_t size = 0;
    };
    std::vector<SEntry> m_entries;
};

} // namespace brindle::io
