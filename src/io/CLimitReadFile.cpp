/*
 * Confines reads and seeks on a shared parent file to a fixed byte range and reports positions
 * relative to the range's start. createLimitReadFile builds one and refuses a null parent.
 */
#include "io/CLimitReadFile.h"

#include <algorithm>

namespace brindle::io {

CLimitReadFile::CLimitReadFile(const kiln::stringc& fileName, kiln::io::IReadFile* parent, int32_t size)
    : m_fileName(fileName), m_areaSize(size < 0 ? 0 : size), m_parent(parent) {
    m_areaStart = m_parent ? m_parent->getPos() : 0;
    // A parent at 100 with size 50 gives the area 100..150. The end is clamped so that the sum
    // cannot overflow int32.
    m_areaEnd = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_areaStart) + m_areaSize, INT32_MAX));
    // The window holds a reference on the parent until it is destroyed.
    if (m_parent)
        m_parent->grab();
}

CLimitReadFile::~CLimitReadFile() {
    if (m_parent)
        m_parent->drop();
}

int32_t CLimitReadFile::read(void* buffer, int32_t count) {
    if (!m_parent || count <= 0)
        return 0;
    const int32_t pos = m_parent->getPos();
    // Before the area (another user moved the shared parent there) nothing of ours is readable.
    if (pos >= m_areaEnd || pos < m_areaStart)
        return 0;
    // At 140 with count 20, only 10 bytes are read, because the rest lies outside the area.
    return m_parent->read(buffer, std::min(count, m_areaEnd - pos));
}

bool CLimitReadFile::seek(int32_t position, bool relative) {
    if (!m_parent)
        return false;
    if (relative) {
        const int64_t pos = m_parent->getPos();
        int64_t offset = position;
        // Forward seeks stop at the area end: at 140, a seek of +30 moves only 10.
        if (pos + offset > m_areaEnd)
            offset = m_areaEnd - pos;
        // Leaving the area backwards would expose the bytes in front of it.
        if (pos + offset < m_areaStart)
            return false;
        return m_parent->seek(static_cast<int32_t>(offset), true);
    }
    const int64_t target = static_cast<int64_t>(m_areaStart) + position;
    // Absolute positions count from the area start. For a 50-byte area, 50 (the end) is accepted
    // and 51 is refused.
    if (position < 0 || target > m_areaEnd)
        return false;
    return m_parent->seek(static_cast<int32_t>(target), false);
}

int32_t CLimitReadFile::getPos() const { return m_parent ? m_parent->getPos() - m_areaStart : 0; }

} // namespace brindle::io

namespace kiln::io {

IReadFile* createLimitReadFile(const stringc& fileName, IReadFile* parent, int32_t size) {
    if (!parent)
        return nullptr;
    return new brindle::io::CLimitReadFile(fileName, parent, size);
}

} // namespace kiln::io
