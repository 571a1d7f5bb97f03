#pragma once
#include <cstdint>

#include "core/IUnknown.h"

namespace kiln::io {

// Kinds accepted by IFileSystem::createFileList.
enum EFileListKind : int {
    EFLK_ALL = 0,
    EFLK_FILES = 1,
    EFLK_FOLDERS = 2,
};

// A listing of one folder, on disk (CFileList) or inside an archive (CZipFileList).
// An index outside 0..count-1 yields null names and false.
class IFileList : public IUnknown {
public:
    virtual int32_t getFileCount() const = 0;
    virtual const char* getFileName(int32_t index) const = 0;
    virtual const char* getFullFileName(int32_t index) const = 0;
    virtual bool isDirectory(int32_t index) const = 0;
    // Size in bytes (uncompressed for archive members); 0 outside the range.
    virtual uint32_t getFileSize(int32_t index) const = 0;
};

} // namespace kiln::io
