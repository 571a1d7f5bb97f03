#pragma once
#include <cstdint>

#include "core/IUnknown.h"

namespace kiln::io {

// A readable stream of bytes: a disk file, a block of memory or a stretch of an archive.
// Sizes and positions are signed 32-bit.
class IReadFile : public IUnknown {
public:
    // Returns the number of bytes actually read (0 at end of data).
    virtual int32_t read(void* buffer, int32_t count) = 0;
    // Returns the buffer, or null at end of data or where the file kind has no line reading.
    virtual char* readLine(char* buffer, int32_t size) = 0;
    virtual bool seek(int32_t position, bool relative = false) = 0;
    virtual int32_t getSize() const = 0;
    virtual int32_t getPos() const = 0;
    virtual const char* getFileName() const = 0; // never null
    // Seconds since 1970; 0 where the file kind has none.
    virtual int64_t getLastModified() const = 0;
};

} // namespace kiln::io
