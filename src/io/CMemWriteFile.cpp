/*
 * Keeps written bytes in one heap buffer that grows on demand. m_size tracks the highest byte
 * written, so seeking back and writing again overwrites bytes without shrinking the result.
 */
#include "io/CMemWriteFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kiln::io {

CMemWriteFile::~CMemWriteFile() { delete[] m_buffer; }

int32_t CMemWriteFile::write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const int64_t end = static_cast<int64_t>(m_pos) + count;
    if (end > INT32_MAX)
        return 0; // beyond the 32-bit model of file sizes
    if (!m_buffer || end > m_capacity) {
        // Grow by at least half so that many small writes stay amortised constant time.
        int64_t capacity = std::max<int64_t>(static_cast<int64_t>(m_capacity) * 3 / 2,
                                             static_cast<int64_t>(m_capacity) + count);
        // From empty, a 10-byte write allocates 10 bytes; a following 1-byte write at 10 allocates
        // max(15, 11) = 15.
        capacity = std::max(capacity, end);
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        auto* grown = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
        // If allocation fails, the old buffer and position are kept and nothing is written.
        if (!grown)
            return 0;
        if (m_buffer)
            std::memcpy(grown, m_buffer, static_cast<size_t>(m_capacity));
        delete[] m_buffer;
        m_buffer = grown;
        m_capacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(m_buffer + m_pos, buffer, static_cast<size_t>(count));
    m_pos += count;
    m_size = std::max(m_size, m_pos);
    return 0;
}

bool CMemWriteFile::seek(int32_t position, bool relative) {
    int64_t target = relative ? static_cast<int64_t>(m_pos) + position : position;
    // Clamped to the written size, so a seek can never open a gap of unwritten bytes.
    m_pos = static_cast<int32_t>(std::clamp<int64_t>(target, 0, m_size));
    return true;
}

} // namespace kiln::io
