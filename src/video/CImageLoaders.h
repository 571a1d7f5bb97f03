#pragma once
// The image loaders the driver registers, in its order: BMP, JPG, TGA, PSD, PCX, then PNG.
// Each takes untrusted files: every size, count and run is checked against the file before
// anything is allocated; a bad file gives null and a log line.
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/IImage.h"

namespace brindle::video {

kiln::video::IImageLoader* createImageLoaderBMP();
kiln::video::IImageLoader* createImageLoaderJPG();
kiln::video::IImageLoader* createImageLoaderTGA();
kiln::video::IImageLoader* createImageLoaderPSD();
kiln::video::IImageLoader* createImageLoaderPCX();
kiln::video::IImageLoader* createImageLoaderPNG();

namespace detail {

// Largest image file a loader reads into memory.
constexpr int32_t kMaxImageFileBytes = 256 * 1024 * 1024;

// Reads the whole file from position 0; false when it is empty, too large or short.
bool readWholeFile(kiln::io::IReadFile* file, std::vector<uint8_t>& out);

// Logs why the file did not load, with its name, and gives the null image the loader returns.
kiln::video::IImage* fail(kiln::io::IReadFile* file, const char* why);

// Bounds-checked little- and big-endian reads over a byte buffer.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    bool seek(size_t pos) {
        if (pos > m_size)
            return m_ok = false;
        m_pos = pos;
        return true;
    }
    bool skip(size_t n) { return n <= remaining() ? (m_pos += n, true) : (m_ok = false); }
    const uint8_t* take(size_t n) {
        if (n > remaining()) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16le() {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    uint32_t u32le() {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : 0;
    }
    uint16_t u16be() {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] << 8 | p[1]) : 0;
    }
    uint32_t u32be() {
        const uint8_t* p = take(4);
        return p ? uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) : 0;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace detail
} // namespace brindle::video
