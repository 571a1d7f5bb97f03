#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Strings.h"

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

// Factories. Each returns a new object holding one reference, or null.

// A disk file opened for binary reading. The name is used as given (no alias expansion);
// null when it is empty or cannot be opened.
IReadFile* createReadFile(const stringc& fileName);

// A read file over a block allocated with new[]. With deleteWhenDropped the file releases the
// block (delete[]) when it is destroyed.
IReadFile* createMemoryReadFile(void* data, int32_t size, const stringc& fileName, bool deleteWhenDropped);

// A read file over the next `size` bytes of `parent`, starting at the parent's position now.
// Holds one reference to the parent and shares its position with every other user of it.
IReadFile* createLimitReadFile(const stringc& fileName, IReadFile* parent, int32_t size);

} // namespace kiln::io
