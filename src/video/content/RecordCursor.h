#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Strings.h"

namespace brindle::video {

// Walks the records of a content package held in memory. Every read checks the bytes left, so
// a record cut short or a string without its terminating zero fails instead of reading past
// the buffer. Once failed, every further read yields 0.
class CRecordCursor {
public:
    CRecordCursor(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    bool ok() const { return m_ok; }
    size_t left() const { return m_left; }

    // A little-endian 32-bit signed integer.
    int32_t readInt() {
        if (!m_ok || m_left < 4) {
            m_ok = false;
            return 0;
        }
        const uint32_t v = uint32_t(m_data[0]) | uint32_t(m_data[1]) << 8 | uint32_t(m_data[2]) << 16 |
                           uint32_t(m_data[3]) << 24;
        m_data += 4;
        m_left -= 4;
        return int32_t(v);
    }

    // A little-endian 32-bit IEEE float.
    float readFloat() {
        const uint32_t bits = uint32_t(readInt());
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }

    // A zero-terminated string; out may be null to skip it.
    void readString(kiln::stringc* out) {
        if (!m_ok)
            return;
        const void* end = m_left ? std::memchr(m_data, 0, m_left) : nullptr;
        if (!end) {
            m_ok = false;
            return;
        }
        const size_t length = static_cast<const uint8_t*>(end) - m_data;
        if (out)
            out->assign(reinterpret_cast<const char*>(m_data), length);
        m_data += length + 1;
        m_left -= length + 1;
    }

    // A count read from the file must fit in what is left, each element taking at least
    // minBytes; otherwise the file lies and the cursor fails.
    int32_t readCount(size_t minBytes) {
        const int32_t n = readInt();
        if (n < 0 || size_t(n) > m_left / minBytes)
            m_ok = false;
        return m_ok ? n : 0;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
    bool m_ok = true;
};

} // namespace brindle::video
