#pragma once
#include <cstdint>

#include "io/IWriteFile.h"

namespace kiln::io {

// A growing block of memory written like a file. The owner reads the result through
// getBuffer / getSize.
class CMemWriteFile : public IWriteFile {
public:
    CMemWriteFile() = default;
    ~CMemWriteFile() override;

    // Always returns 0 (callers of this kind never look at the count).
    int32_t write(const void* buffer, int32_t count) override;
    // The position is clamped to 0..size; always true.
    bool seek(int32_t position, bool relative = false) override;
    int32_t getPos() const override { return m_pos; }
    const char* getFileName() const override { return "MemFile"; }
    FILE* getHandle() const override { return nullptr; }

    const uint8_t* getBuffer() const { return m_buffer; }
    // The highest position ever written.
    int32_t getSize() const { return m_size; }

private:
    uint8_t* m_buffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_size = 0;
    int32_t m_pos = 0;
};

} // namespace kiln::io
