#pragma once
#include <cstdint>
#include <cstdio>

#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln::io {

class IWriteFile : public IUnknown {
public:
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    virtual bool seek(int32_t position, bool relative = false) = 0;
    virtual int32_t getPos() const = 0;
    virtual const char* getFileName() const = 0;
    // The underlying C stream of a disk file; null for a memory file.
    virtual FILE* getHandle() const = 0;
};

// A disk file opened with "ab" (append) or "wb" (truncate). The name is used as given.
// Null when it cannot be opened; the reason is printed on standard output.
IWriteFile* createWriteFile(const stringc& fileName, bool append);

} // namespace kiln::io
