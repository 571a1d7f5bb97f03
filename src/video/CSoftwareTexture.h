#pragma once
#include <vector>

#include "video/IImage.h"
#include "video/ITexture.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

// A texture that lives in memory only: what the null driver makes, so that headless runs can
// still load, size, lock and colour-key textures.
class CSoftwareTexture : public ITexture {
public:
    // Size rounded up to powers of two; the image (if any) is copied into the upper-left corner,
    // converted to format.
    CSoftwareTexture(IImage* image, ColorFormat format);
    CSoftwareTexture(const Size2i& size, ColorFormat format);

    void* lock() override { return m_texels.empty() ? nullptr : m_texels.data(); }
    void unlock() override {}
    Size2i getImageSize() const override { return m_imageSize; }
    Size2i getSize() const override { return m_size; }
    int getDriverType() const override { return 0; }
    ColorFormat getColorFormat() const override { return m_format; }
    int32_t getPitch() const override { return m_pitch; }

    // The next power of two at or above v (1 stays 1).
    static int32_t powerOfTwo(int32_t v);

private:
    ColorFormat m_format;
    Size2i m_imageSize, m_size;
    int32_t m_pitch = 0;
    std::vector<uint8_t> m_texels;
};

} // namespace brindle::video
