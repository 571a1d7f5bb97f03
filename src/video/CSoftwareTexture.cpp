/*
 * Memory-only textures: sizes are rounded up to powers of two and texels are kept in a zeroed
 * buffer.
 */
#include "video/CSoftwareTexture.h"

#include <cstring>

#include "video/CImage.h"

namespace brindle::video {

int32_t CSoftwareTexture::powerOfTwo(int32_t v) {
    int32_t p = 1;
    // Capped at 1 << 30 so the shift cannot overflow; 100 gives 128, 128 stays 128, and 0 gives 1.
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

CSoftwareTexture::CSoftwareTexture(const Size2i& size, ColorFormat format)
    : m_format(format), m_imageSize(size), m_size(powerOfTwo(size.width), powerOfTwo(size.height)) {
    // A refused size zeroes both sizes and leaves no texels, so lock() returns null.
    if (!CImage::sizeAllowed(m_size)) {
        m_imageSize = m_size = Size2i(0, 0);
        return;
    }
    m_pitch = m_size.width * (CImage::bitsPerPixel(format) / 8);
    m_texels.assign(size_t(m_pitch) * m_size.height, 0);
}

CSoftwareTexture::CSoftwareTexture(IImage* image, ColorFormat format)
    : CSoftwareTexture(image->getDimension(), format) {
    if (m_texels.empty())
        return;
    // The scratch image has the full texture size, so its bytes match m_texels for the memcpy.
    CImage view(format, m_size); // a scratch image the size of the texture
    image->copyTo(&view);
    std::memcpy(m_texels.data(), view.lock(), m_texels.size());
}

} // namespace brindle::video
