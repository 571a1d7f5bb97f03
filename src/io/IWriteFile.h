#pragma once
#include <cstdint>
#include <cstdio>

#include "core/IUnknown.h"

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

} // namespace kiln::io
