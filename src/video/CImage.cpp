/*
 * Holds an image as one tightly packed byte block in one of four color formats and converts pixels
 * between them. setup, run by every constructor, derives bits per pixel, channel masks and pitch
 * from the format and zero-fills the block. It leaves the image empty when the format or size is
 * refused. readPixel and writePixel translate one pixel to and from ArgbColor, and convertRow
 * applies them across a row. copyTo uses convertRow to clip and copy into another image's locked
 * memory. The pixel accessors, fill and copyTo treat an empty block as having no pixels.
 */
#include "video/CImage.h"

#include <cstring>

#include "core/ILogger.h"

namespace brindle::video {

int32_t CImage::bitsPerPixel(ColorFormat format) {
    switch (format) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
        return 16;
    case ECF_R8G8B8:
        return 24;
    case ECF_A8R8G8B8:
        return 32;
    }
    logText("CImage: Unknown color format.", ELL_ERROR);
    return 0;
}

bool CImage::sizeAllowed(const Size2i& size) {
    // The pixel cap is stricter than the side cap: 8192x8192 is exactly 2^26 and allowed,
    // 16384x16384 is refused.
    return size.width > 0 && size.height > 0 && size.width <= kMaxDimension && size.height <= kMaxDimension &&
           int64_t(size.width) * size.height <= kMaxPixels;
}

void CImage::setup(ColorFormat format, const Size2i& size) {
    m_format = format;
    m_size = size;
    m_bitsPerPixel = bitsPerPixel(format);
    switch (format) {
    case ECF_A1R5G5B5:
        m_alphaMask = 0x8000;
        m_redMask = 0x7C00;
        m_greenMask = 0x3E0;
        m_blueMask = 0x1F;
        break;
    case ECF_R5G6B5:
        m_redMask = 0xF800;
        m_greenMask = 0x7E0;
        m_blueMask = 0x1F;
        break;
    case ECF_R8G8B8:
        m_redMask = 0xFF0000;
        m_greenMask = 0xFF00;
        m_blueMask = 0xFF;
        break;
    case ECF_A8R8G8B8:
        m_alphaMask = 0xFF000000;
        m_redMask = 0xFF0000;
        m_greenMask = 0xFF00;
        m_blueMask = 0xFF;
        break;
    }
    // Rows have no padding: R8G8B8 at width 10 gives 3 * 10 = 30 bytes.
    m_pitch = m_bitsPerPixel / 8 * size.width;
    // An unknown format was already logged by bitsPerPixel, so only a refused size gets its own
    // line.
    if (m_bitsPerPixel == 0 || !sizeAllowed(size)) {
        if (m_bitsPerPixel != 0)
            logFormat(ELL_ERROR, "CImage: refused image size %dx%d", size.width, size.height);
        m_size = Size2i(0, 0);
        m_pitch = 0;
        return;
    }
    m_data.assign(size_t(m_pitch) * size.height, 0);
}

CImage::CImage(ColorFormat format, const Size2i& size) { setup(format, size); }

CImage::CImage(ColorFormat format, const Size2i& size, const void* data) {
    setup(format, size);
    if (!m_data.empty() && data)
        std::memcpy(m_data.data(), data, m_data.size());
}

CImage::CImage(ColorFormat format, IImage* source) {
    // A null source yields a 0x0 size, which setup refuses and logs, so copyTo is only reached
    // with a source.
    setup(format, source ? source->getDimension() : Size2i());
    if (!m_data.empty())
        source->copyTo(this);
}

ArgbColor CImage::readPixel(ColorFormat format, const uint8_t* p) {
    switch (format) {
    case ECF_A1R5G5B5: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return ArgbColor::fromA1R5G5B5(v);
    }
    case ECF_R5G6B5: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return ArgbColor::fromR5G6B5(v);
    }
    case ECF_R8G8B8:
        // Byte order here is red, green, blue and must match writePixel's.
        return ArgbColor(0xFF, p[0], p[1], p[2]);
    case ECF_A8R8G8B8: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return ArgbColor(v);
    }
    }
    return ArgbColor(0);
}

void CImage::writePixel(ColorFormat format, uint8_t* p, ArgbColor c) {
    switch (format) {
    case ECF_A1R5G5B5: {
        uint16_t v = c.toA1R5G5B5();
        std::memcpy(p, &v, 2);
        break;
    }
    case ECF_R5G6B5: {
        uint16_t v = uint16_t(((c.getRed() >> 3) << 11) | ((c.getGreen() >> 2) << 5) | (c.getBlue() >> 3));
        std::memcpy(p, &v, 2);
        break;
    }
    case ECF_R8G8B8:
        p[0] = uint8_t(c.getRed());
        p[1] = uint8_t(c.getGreen());
        p[2] = uint8_t(c.getBlue());
        break;
    case ECF_A8R8G8B8:
        std::memcpy(p, &c.color, 4);
        break;
    }
}

void CImage::convertRow(ColorFormat from, const uint8_t* src, ColorFormat to, uint8_t* dst, int32_t count) {
    const int32_t sb = bitsPerPixel(from) / 8, db = bitsPerPixel(to) / 8;
    if (sb == 0 || db == 0)
        return;
    if (from == to) {
        // The same format copies bytes directly, skipping the per-pixel round trip through
        // ArgbColor.
        std::memcpy(dst, src, size_t(count) * sb);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        writePixel(to, dst + i * db, readPixel(from, src + i * sb));
}

ArgbColor CImage::getPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_size.width || y >= m_size.height || m_data.empty())
        return ArgbColor(0);
    return readPixel(m_format, m_data.data() + size_t(y) * m_pitch + size_t(x) * (m_bitsPerPixel / 8));
}

void CImage::setPixel(int32_t x, int32_t y, ArgbColor color) {
    if (x < 0 || y < 0 || x >= m_size.width || y >= m_size.height || m_data.empty())
        return;
    writePixel(m_format, m_data.data() + size_t(y) * m_pitch + size_t(x) * (m_bitsPerPixel / 8), color);
}

void CImage::fill(ArgbColor color) {
    if (m_data.empty())
        return;
    const int32_t bpp = m_bitsPerPixel / 8;
    uint8_t px[4];
    writePixel(m_format, px, color);
    // The pixel is encoded once into px, which holds the largest 4-byte format, then copied bpp
    // bytes at a time.
    for (size_t i = 0; i + bpp <= m_data.size(); i += bpp)
        std::memcpy(m_data.data() + i, px, bpp);
}

void CImage::copyTo(IImage* target, const Pos2i& pos) {
    if (!target || m_data.empty())
        return;
    const ColorFormat tf = target->getColorFormat();
    // Checked before locking, so an unsupported target is never left locked.
    if (bitsPerPixel(tf) == 0) {
        logText("CImage: Unsupported format to copy from.", ELL_ERROR);
        return;
    }
    uint8_t* dst = static_cast<uint8_t*>(target->lock());
    if (!dst)
        return;
    const Size2i ts = target->getDimension();
    // Cut the copied area to the target.
    int32_t sx = 0, sy = 0, dx = pos.x, dy = pos.y, w = m_size.width, h = m_size.height;
    // For example pos.x = -3 with width 10 gives sx = 3, w = 7, dx = 0; a target 5 wide then cuts
    // w to 5.
    if (dx < 0) {
        sx = -dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy = -dy;
        h += dy;
        dy = 0;
    }
    w = std::min(w, ts.width - dx);
    h = std::min(h, ts.height - dy);
    // A position wholly outside the target leaves w or h at or below zero and copies nothing, but
    // the target is still unlocked.
    if (w > 0 && h > 0) {
        const int32_t sbpp = m_bitsPerPixel / 8, dbpp = bitsPerPixel(tf) / 8, dpitch = target->getPitch();
        for (int32_t y = 0; y < h; ++y)
            convertRow(m_format, m_data.data() + size_t(sy + y) * m_pitch + size_t(sx) * sbpp, tf,
                       dst + size_t(dy + y) * dpitch + size_t(dx) * dbpp, w);
    }
    target->unlock();
}

} // namespace brindle::video
