#pragma once
#include <cstdint>
#include <vector>

#include "video/IImage.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

// Pixels in memory. Images from untrusted files are bounded by the loaders before they get
// here; the constructors refuse sizes beyond kMaxDimension / kMaxPixels (isValid() is false).
class CImage : public IImage {
public:
    static constexpr int32_t kMaxDimension = 16384;
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    CImage(ColorFormat format, const Size2i& size);
    // Copies data (pitch = bytes per pixel times width).
    CImage(ColorFormat format, const Size2i& size, const void* data);
    // Converts another image into this format.
    CImage(ColorFormat format, IImage* source);

    // False when the size or format was refused; such an image has no pixels.
    bool isValid() const { return !m_data.empty(); }

    void* lock() override { return m_data.empty() ? nullptr : m_data.data(); }
    void unlock() override {}
    Size2i getDimension() const override { return m_size; }
    int32_t getBitsPerPixel() const override { return m_bitsPerPixel; }
    int32_t getBytesPerPixel() const override { return m_bitsPerPixel / 8; }
    int32_t getImageDataSizeInBytes() const override { return m_pitch * m_size.height; }
    int32_t getImageDataSizeInPixels() const override { return m_size.width * m_size.height; }
    ArgbColor getPixel(int32_t x, int32_t y) const override;
    void setPixel(int32_t x, int32_t y, ArgbColor color) override;
    ColorFormat getColorFormat() const override { return m_format; }
    uint32_t getRedMask() const override { return m_redMask; }
    uint32_t getGreenMask() const override { return m_greenMask; }
    uint32_t getBlueMask() const override { return m_blueMask; }
    uint32_t getAlphaMask() const override { return m_alphaMask; }
    int32_t getPitch() const override { return m_pitch; }
    void fill(ArgbColor color) override;
    void copyTo(IImage* target, const Pos2i& pos = Pos2i(0, 0)) override;

    // Bits per pixel of a format, 0 (with a log line) for an unknown one.
    static int32_t bitsPerPixel(ColorFormat format);
    // Whether a w x h image may be created at all.
    static bool sizeAllowed(const Size2i& size);

    // Pixel conversion shared with textures.
    static ArgbColor readPixel(ColorFormat format, const uint8_t* p);
    static void writePixel(ColorFormat format, uint8_t* p, ArgbColor c);

    // Fast row conversion between formats (count pixels).
    static void convertRow(ColorFormat from, const uint8_t* src, ColorFormat to, uint8_t* dst, int32_t count);

private:
    void setup(ColorFormat format, const Size2i& size);

    ColorFormat m_format;
    Size2i m_size;
    int32_t m_bitsPerPixel = 0;
    int32_t m_pitch = 0;
    uint32_t m_redMask = 0, m_greenMask = 0, m_blueMask = 0, m_alphaMask = 0;
    std::vector<uint8_t> m_data;
};

} // namespace brindle::video
