#pragma once
#include <cstdint>

#include "io/IReadFile.h"

namespace kiln::io {

// A read file over a block of memory. Parsers that hold one can walk its bytes in place
// through getCurrentData / getRemainingSize instead of copying.
class CMemReadFile : public IReadFile {
public:
    // With deleteWhenDropped the block (allocated with new[]) is released with delete[].
    CMemReadFile(const void* data, int32_t size, bool deleteWhenDropped);
    ~CMemReadFile() override;

    int32_t read(void* buffer, int32_t count) override;
    char* readLine(char* buffer, int32_t size) override { return nullptr; }
    bool seek(int32_t position, bool relative = false) override;
    int32_t getSize() const override { return m_size; }
    int32_t getPos() const override { return m_pos; }
    const char* getFileName() const override { return "MemFile"; }
    int64_t getLastModified() const override { return 0; }

    virtual const uint8_t* getCurrentData() const { return m_data + m_pos; }
    virtual int32_t getRemainingSize() const { return m_size - m_pos; }

protected:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_pos = 0;
    bool m_deleteWhenDropped;
};

} // namespace kiln::io
