/*
 * Reads and seeks over a caller's memory block while keeping a private position.
 * createMemoryReadFile wraps the block in the named subclass.
 */
#include "io/CMemReadFile.h"

#include <cstring>

#include "io/CMemoryReadFile.h"

namespace kiln::io {

// A negative size is taken as an empty block.
CMemReadFile::CMemReadFile(const void* data, int32_t size, bool deleteWhenDropped)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size < 0 ? 0 : size), m_deleteWhenDropped(deleteWhenDropped) {}

CMemReadFile::~CMemReadFile() {
    if (m_deleteWhenDropped)
        delete[] m_data;
}

int32_t CMemReadFile::read(void* buffer, int32_t count) {
    // 64-bit so that a huge count cannot wrap past the end of the block.
    int64_t n = count;
    if (static_cast<int64_t>(m_pos) + n > m_size)
        n = static_cast<int64_t>(m_size) - m_pos;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_data + m_pos, static_cast<size_t>(n));
    m_pos += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

bool CMemReadFile::seek(int32_t position, bool relative) {
    const int64_t target = relative ? static_cast<int64_t>(m_pos) + position : position;
    // The end itself is a valid position. A failed seek leaves the position unchanged.
    if (target < 0 || target > m_size)
        return false;
    m_pos = static_cast<int32_t>(target);
    return true;
}

IReadFile* createMemoryReadFile(void* data, int32_t size, const stringc& fileName, bool deleteWhenDropped) {
    return new brindle::io::CMemoryReadFile(data, size, fileName, deleteWhenDropped);
}

} // namespace kiln::io
