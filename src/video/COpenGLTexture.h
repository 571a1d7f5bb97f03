#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "video/IImage.h"
#include "video/ITexture.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

class CVideoOpenGL;

// A GL texture with a copy of its top level in memory: lock() hands out the copy and unlock()
// uploads it (and rebuilds the mip levels). Texels are stored top row first, as ITexture users
// expect; render targets are drawn with a flipped projection so that they are stored the same
// way. A8R8G8B8 is GL_BGRA bytes, A1R5G5B5 is GL_UNSIGNED_SHORT_1_5_5_5_REV.
class COpenGLTexture : public ITexture {
public:
    // From an image: size rounded up to powers of two, the image in the upper-left corner.
    // context is the driver's token of its GL context: a texture dropped after the driver (and
    // its context) is gone must not call GL.
    COpenGLTexture(IImage* image, ColorFormat format, bool mipMaps, std::weak_ptr<void> context);
    // A render target of that size (rounded up) with a depth buffer: always A8R8G8B8.
    COpenGLTexture(const Size2i& size, bool renderTarget, std::weak_ptr<void> context);
    ~COpenGLTexture() override;

    bool isValid() const { return m_texture != 0; }

    void* lock() override;
    void unlock() override;
    Size2i getImageSize() const override { return m_imageSize; }
    Size2i getSize() const override { return m_size; }
    int getDriverType() const override { return 4; }
    ColorFormat getColorFormat() const override { return m_format; }
    int32_t getPitch() const override { return m_pitch; }

    GLuint getGLTexture() const { return m_texture; }
    GLuint getFramebuffer() const { return m_framebuffer; }
    bool isRenderTarget() const { return m_framebuffer != 0; }
    bool hasMipMaps() const { return m_mipMaps; }
    // Render targets: the GL texture changed behind the copy (drawn into, captured into).
    void markGpuDirty() { m_gpuNewer = true; }

    // Sampler state is a property of the texture in GL 3.3 without sampler objects; cache it.
    GLint appliedMinFilter = 0, appliedMagFilter = 0, appliedWrapS = 0, appliedWrapT = 0;

private:
    void upload();

    ColorFormat m_format;
    Size2i m_imageSize, m_size;
    int32_t m_pitch = 0;
    bool m_mipMaps = false;
    bool m_gpuNewer = false;
    std::vector<uint8_t> m_texels;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_depthBuffer = 0;
    std::weak_ptr<void> m_context;
};

} // namespace brindle::video
