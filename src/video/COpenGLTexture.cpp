/*
 * Wraps one GL texture and a memory copy of its top level, for image textures and for render
 * targets. Both constructors round the size up to powers of two. A size CImage or the GL limit
 * refuses leaves the texture name zero. Otherwise storage is made through upload(). lock() hands
 * out the memory copy, first reading the GL level back when a render target was drawn into;
 * unlock() sends the whole copy back and rebuilds the mip levels. No GL call is made once the weak
 * context token has expired.
 */
#include "video/COpenGLTexture.h"

#include <cstring>

#include "core/ILogger.h"
#include "video/CImage.h"
#include "video/CSoftwareTexture.h"

namespace brindle::video {

namespace {
// Only A1R5G5B5 gets the 16-bit packed layout; every other format is stored at 8 bits per channel,
// which is why the pitch uses 4 bytes for them.
void formatToGL(ColorFormat format, GLenum& internal, GLenum& type) {
    if (format == ECF_A1R5G5B5) {
        internal = GL_RGB5_A1;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
    } else {
        internal = GL_RGBA8;
        type = GL_UNSIGNED_INT_8_8_8_8_REV;
    }
}
} // namespace

COpenGLTexture::COpenGLTexture(IImage* image, ColorFormat format, bool mipMaps, std::weak_ptr<void> context)
    : m_format(format), m_imageSize(image->getDimension()),
      m_size(CSoftwareTexture::powerOfTwo(m_imageSize.width), CSoftwareTexture::powerOfTwo(m_imageSize.height)),
      m_mipMaps(mipMaps), m_context(std::move(context)) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A refused size returns with m_texture still zero, so isValid() is false and lock(), unlock()
    // and the destructor touch no GL object.
    if (!CImage::sizeAllowed(m_size) || m_size.width > maxSize || m_size.height > maxSize)
        return; // the driver reports it
    m_pitch = m_size.width * (format == ECF_A1R5G5B5 ? 2 : 4);
    // Zero-filled so the padding right of and below the image, left by rounding up, uploads as
    // zero texels.
    m_texels.assign(size_t(m_pitch) * m_size.height, 0);
    // Convert the image into the upper-left corner of the texel copy.
    const ColorFormat from = image->getColorFormat();
    const auto* src = static_cast<const uint8_t*>(image->lock());
    // When the image cannot be locked the texture is still made, holding only zeros.
    if (src) {
        for (int32_t y = 0; y < m_imageSize.height; ++y)
            CImage::convertRow(from, src + size_t(y) * image->getPitch(), format,
                               m_texels.data() + size_t(y) * m_pitch, m_imageSize.width);
        image->unlock();
    }
    glGenTextures(1, &m_texture);
    upload();
}

COpenGLTexture::COpenGLTexture(const Size2i& size, bool renderTarget, std::weak_ptr<void> context)
    : m_format(ECF_A8R8G8B8), m_imageSize(size),
      m_size(CSoftwareTexture::powerOfTwo(size.width), CSoftwareTexture::powerOfTwo(size.height)),
      m_context(std::move(context)) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (!CImage::sizeAllowed(m_size) || m_size.width > maxSize || m_size.height > maxSize) {
        logText("Could not create render target texture", ELL_ERROR);
        return;
    }
    m_pitch = m_size.width * 4;
    // Screen-sized targets are rarely locked: their memory copy is made on the first lock.
    glGenTextures(1, &m_texture);
    upload();
    // upload() sent zeros and kept no memory copy, so the first lock() must read the GL level back
    // rather than hand out a blank buffer.
    m_gpuNewer = true;
    if (!renderTarget)
        return;
    // Only render targets get a framebuffer, with the texture as colour and a depth-stencil buffer
    // of the rounded size.
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(1, &m_depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_size.width, m_size.height);
    GLint previous = 0;
    // The current draw framebuffer is saved and bound again afterwards, so making a target does
    // not redirect the caller's drawing.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // An incomplete framebuffer deletes all three objects and zeroes their names, leaving an
    // invalid texture that the destructor will not delete again.
    if (!complete) {
        logText("Could not create render target texture", ELL_ERROR);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_depthBuffer);
        glDeleteTextures(1, &m_texture);
        m_framebuffer = m_depthBuffer = m_texture = 0;
    }
}

COpenGLTexture::~COpenGLTexture() {
    if (m_context.expired())
        return; // the context took its objects with it
    if (m_framebuffer)
        glDeleteFramebuffers(1, &m_framebuffer);
    if (m_depthBuffer)
        glDeleteRenderbuffers(1, &m_depthBuffer);
    if (m_texture)
        glDeleteTextures(1, &m_texture);
}

void COpenGLTexture::upload() {
    GLenum internal, type;
    formatToGL(m_format, internal, type);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Alignment 1 because a 16-bit row of a 1-texel-wide texture is 2 bytes, not a multiple of the
    // default 4; row length 0 makes rows m_size.width texels long, matching m_pitch.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (m_texels.empty()) {
        // Cleared storage without a memory copy.
        const std::vector<uint8_t> zeros(size_t(m_pitch) * m_size.height, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), m_size.width, m_size.height, 0, GL_BGRA, type, zeros.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), m_size.width, m_size.height, 0, GL_BGRA, type,
                     m_texels.data());
    }
    // Without mip levels the maximum level is set to 0, so the texture is complete even under a
    // mipmapping minification filter.
    if (m_mipMaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // GL filter and wrap values are never zero, so zeroing the cache makes none of them look
    // already applied.
    appliedMinFilter = appliedMagFilter = appliedWrapS = appliedWrapT = 0;
}

void* COpenGLTexture::lock() {
    if (!m_texture || m_context.expired())
        return nullptr;
    // Render targets get their memory copy here, on the first lock.
    if (m_texels.empty())
        m_texels.assign(size_t(m_pitch) * m_size.height, 0);
    if (m_gpuNewer) {
        // A render target was drawn into: fetch what it holds now.
        GLenum internal, type;
        formatToGL(m_format, internal, type);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Pack alignment 1 for the same row-size reason as in upload(); all of level 0 at m_size
        // fills the buffer exactly.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, type, m_texels.data());
        m_gpuNewer = false;
    }
    return m_texels.data();
}

void COpenGLTexture::unlock() {
    // Before a render target's first lock there is no memory copy, so nothing is uploaded.
    if (!m_texture || m_context.expired() || m_texels.empty())
        return;
    GLenum internal, type;
    formatToGL(m_format, internal, type);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The storage already exists, so the whole top level is replaced in place.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_size.width, m_size.height, GL_BGRA, type, m_texels.data());
    if (m_mipMaps)
        glGenerateMipmap(GL_TEXTURE_2D);
}

} // namespace brindle::video
