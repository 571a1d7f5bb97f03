/*
 * Implements a 2D and 3D video driver on an OpenGL 3.3 core context that SDL creates for a given
 * window. It compiles its own GLSL programs for 2D quads, for point-expanded small quads and for
 * materials, and registers one blending-only renderer per fixed material type. 2D calls go through
 * beginBatch, which flushes when the texture, alpha flag, mode or triangle limit changes.
 * appendDeviceQuad then chooses between triangles and one GL point per small quad, and drawBatch
 * uploads and draws the batch in one call. Viewport, scissor, render-target, 3D and immediate
 * draws flush the batch first or set m_batchInvalid so the next batch starts clean. beginScene
 * must come before drawing, and endScene presents the frame and takes any pending screenshot.
 */
#include "video/CVideoOpenGL.h"

#include "video/OpenGLProgramLink.h"

#include <SDL.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/ILogger.h"
#include "io/IFileSystem.h"
#include "io/IWriteFile.h"
#include "video/COpenGLShaderMaterialRenderer.h"
#include "video/COpenGLShaders.h"
#include "video/COpenGLTexture.h"
#include "video/CImage.h"
#include "device/GLDriverModules.h"

namespace brindle::video {

namespace {

// Feeds vertex attribute `index` from the bound array buffer; bytes are normalised colours.
void enableAttribute(GLuint index, GLint size, GLenum type, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(index);
    // GL_TRUE normalisation maps each colour byte 0..255 to 0.0..1.0, while float attributes pass
    // unchanged; with a buffer bound to GL_ARRAY_BUFFER, GL reads the pointer argument as a byte
    // offset into it.
    glVertexAttribPointer(index, size, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<void*>(offset));
}

// The fixed material types: blending per type; the GLSL program does the colour arithmetic.
class COpenGLFixedMaterialRenderer : public IMaterialRenderer {
public:
    explicit COpenGLFixedMaterialRenderer(int32_t type) : m_type(type) {}
    // Only blending is set here. ADD_COLOR blends ONE with ONE_MINUS_SRC_COLOR, so a black source
    // leaves the destination unchanged and a white one replaces it. The three alpha types use
    // ordinary source-alpha blending, and every other type, including the default, draws opaque.
    void onSetMaterial(const Material&, const Material&, bool, IMaterialRendererServices*) override {
        switch (m_type) {
        case EMT_TRANSPARENT_ADD_COLOR:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
            break;
        case EMT_TRANSPARENT_ALPHA_CHANNEL:
        case EMT_TRANSPARENT_VERTEX_ALPHA:
        case EMT_TRANSPARENT_REFLECTION_2_LAYER:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        default:
            glDisable(GL_BLEND);
            break;
        }
    }
    // Relies on enum order: every type numbered at or above EMT_TRANSPARENT_ADD_COLOR counts as
    // transparent.
    bool isTransparent() const override { return m_type >= EMT_TRANSPARENT_ADD_COLOR; }

private:
    int32_t m_type;
};

// FloatColor splits the packed colour into four floats, which go to one vec4 uniform.
void setColorUniform(GLint loc, ArgbColor c) {
    const FloatColor f(c);
    glUniform4f(loc, f.r, f.g, f.b, f.a);
}

} // namespace

// initGL's result is kept in m_initialized; nearly every drawing and resource call returns early
// while it is false.
CVideoOpenGL::CVideoOpenGL(io::IFileSystem* fileSystem, const Size2i& screenSize, void* window, bool fullscreen,
                           bool stencil, bool vsync)
    : CVideoNull(fileSystem, screenSize), m_window(static_cast<SDL_Window*>(window)), m_stencil(stencil) {
    m_fullscreen = fullscreen;
    logText("OpenGL Renderer", ELL_INFORMATION);
    m_initialized = initGL(vsync);
}

CVideoOpenGL::~CVideoOpenGL() {
    // Only a driver whose context was created owns GL objects; if context creation failed, none of
    // this cleanup runs.
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, m_context);
        // GL objects must go while the context exists.
        dropAndNull(m_renderTarget);
        removeAllTextures();
        removeAllParticlePackages();
        removeAllSpritePackages();
        releaseSurfaces();
        // The renderers were added with their own reference (initGL drops its creation reference),
        // so each map entry is dropped once here.
        for (auto& entry : m_materialRenderers)
            entry.second->drop();
        m_materialRenderers.clear();
        m_shaderPrograms.clear();
        for (const S2DProgram& program : m_programs2D)
            glDeleteProgram(program.program);
        for (const SPointProgram& program : m_pointPrograms)
            glDeleteProgram(program.program);
        glDeleteProgram(m_p3.program);
        GLuint buffers[] = {m_vbo2D, m_ibo2D, m_ibo2DQuads, m_vbo3D, m_ibo3D, m_vboPoints};
        // Names still zero, from an initGL that stopped early, are ignored by glDeleteBuffers and
        // glDeleteVertexArrays.
        glDeleteBuffers(6, buffers);
        GLuint arrays[] = {m_vao2D, m_vao2DQuads, m_vao3D, m_vaoPoints};
        glDeleteVertexArrays(4, arrays);
        // The pacer and the context token are released while the context still exists, just before
        // the context itself is deleted.
        m_framePacer.release();
        m_contextToken.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    }
}

// ------------------------------------------------------------------------------------------ setup

GLuint CVideoOpenGL::compileProgram(const char* vsText, const char* fsText) {
    // failure tells which stage failed and log receives the driver's message; a zero program means
    // failure and is passed back unchanged.
    EGLProgramFailure failure = EGLProgramFailure::None;
    std::string log;
    const GLuint program = linkGLProgram(vsText, fsText, failure, log);
    if (!program)
        logText(failure == EGLProgramFailure::Link ? "Could not link the OpenGL driver's shader:"
                                                   : "Could not compile the OpenGL driver's shader:",
                log.c_str(), ELL_ERROR);
    return program;
}

// Returns false on any failure. The caller stores that result in m_initialized, and the GL objects
// made so far are still freed by the destructor.
bool CVideoOpenGL::initGL(bool vsync) {
    if (!m_window) {
        logText("Error: the OpenGL driver needs a window.", ELL_ERROR);
        return false;
    }
    // These attributes only apply to contexts created after them, so they must come before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, m_stencil ? 8 : 0);
    m_context = SDL_GL_CreateContext(m_window);
    keepGLDriverModulesLoadedForLeakCheck();
    if (!m_context) {
        logText("Was not able to create OpenGL context.", SDL_GetError(), ELL_ERROR);
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    // epoxy reports the version times ten, so 3.3 is 33 and 4.6 is 46.
    if (epoxy_gl_version() < 33) {
        logText("Error: OpenGL 3.3 is not available.", ELL_ERROR);
        return false;
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    logFormat(ELL_INFORMATION, "%s %s %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Eight stencil bits were requested; if the created context has fewer, the stencil is turned
    // off, queryFeature reports no stencil buffer and beginScene stops clearing it.
    if (m_stencil) {
        int bits = 0;
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &bits);
        if (bits < 8) {
            logText("Device does not support stencilbuffer, disabling stencil buffer.", ELL_WARNING);
            m_stencil = false;
        }
    }

    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    // The drawable's pixel size can differ from the requested screen size; the base class takes
    // the real size so viewport and screen maths use actual pixels.
    if (w > 0 && h > 0 && !(Size2i(w, h) == m_screenSize))
        CVideoNull::onResize(Size2i(w, h));

    // Mode 0 is untextured, 1 textured without alpha and 2 textured with alpha; set2DStates
    // indexes this array the same way.
    for (int mode = 0; mode < 3; ++mode) {
        const std::string fragment = shaders::fragmentForMode(mode, shaders::k2dFragmentBody);
        S2DProgram& p2 = m_programs2D[mode];
        p2.program = compileProgram(shaders::k2dVertex, fragment.c_str());
        if (!p2.program)
            return false;
        p2.flipY = glGetUniformLocation(p2.program, "uFlipY");
        glUseProgram(p2.program);
        // The sampler uniform is stored in the program, so binding it to unit 0 once is enough.
        glUniform1i(glGetUniformLocation(p2.program, "uTex"), 0);
    }
    // Point programs exist only for textured modes 1 and 2; drawBatch picks index 1 for an alpha
    // batch.
    for (int alpha = 0; alpha < 2; ++alpha) {
        const std::string fragment = shaders::fragmentForMode(alpha + 1, shaders::kPointQuadFragmentBody);
        SPointProgram& pp = m_pointPrograms[alpha];
        pp.program = compileProgram(shaders::kPointQuadVertex, fragment.c_str());
        if (!pp.program)
            return false;
        pp.flipY = glGetUniformLocation(pp.program, "uFlipY");
        pp.halfViewport = glGetUniformLocation(pp.program, "uHalfViewport");
        glUseProgram(pp.program);
        glUniform1i(glGetUniformLocation(pp.program, "uTex"), 0);
    }
    // locate caches the program's uniform locations in m_p3, which setMaterialStates uses whenever
    // no shader material is active.
    m_p3.program = compileProgram(shaders::kMaterialVertex, shaders::kMaterialFragment);
    if (!m_p3.program)
        return false;
    m_p3.locate(m_p3.program);
    const GLuint p = m_p3.program;
    auto loc = [p](const char* name) { return glGetUniformLocation(p, name); };
    glUseProgram(p);
    // Units 0 and 1 match the two stages bindTexture fills from texture1 and texture2.
    glUniform1i(loc("uTex0"), 0);
    glUniform1i(loc("uTex1"), 1);

    // 2D batch: positions already in device coordinates. A batch of quads only (the usual
    // case) draws with indices made once; other triangles bring their own.
    glGenBuffers(1, &m_vbo2D);
    glGenBuffers(1, &m_ibo2D);
    glGenBuffers(1, &m_ibo2DQuads);
    std::vector<uint16_t> quadIndices;
    quadIndices.reserve(size_t(kSpriteBatchTriangles) * 3);
    // Quad n gets vertices 4n..4n+3 as triangles (4n, 4n+1, 4n+2) and (4n, 4n+2, 4n+3); quad 2
    // gives 8, 9, 10, 8, 10, 11, the same layout appendTriangleQuad writes. The indices are
    // 16-bit, so kSpriteBatchTriangles * 2 vertices must stay below 65536.
    for (int32_t quad = 0; quad < kSpriteBatchTriangles / 2; ++quad) {
        const uint16_t base = uint16_t(quad * 4);
        quadIndices.insert(quadIndices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                               uint16_t(base + 3)});
    }
    // Both VAOs read the same vertex buffer and differ only in their element buffer, which is part
    // of VAO state. Attributes 0, 2, 3 and 5 are position, colour, texture coordinate and clamp
    // rectangle.
    for (GLuint* vao : {&m_vao2D, &m_vao2DQuads}) {
        glGenVertexArrays(1, vao);
        glBindVertexArray(*vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo2D);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vao == &m_vao2D ? m_ibo2D : m_ibo2DQuads);
        enableAttribute(0, 2, GL_FLOAT, sizeof(S2DVertex), offsetof(S2DVertex, x));
        enableAttribute(2, 4, GL_UNSIGNED_BYTE, sizeof(S2DVertex), offsetof(S2DVertex, color));
        enableAttribute(3, 2, GL_FLOAT, sizeof(S2DVertex), offsetof(S2DVertex, u));
        enableAttribute(5, 4, GL_FLOAT, sizeof(S2DVertex), offsetof(S2DVertex, clampX0));
    }
    // The element buffer bound now belongs to the last VAO of the loop, m_vao2DQuads, so the fixed
    // quad indices are uploaded into m_ibo2DQuads.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices.size() * sizeof(uint16_t)), quadIndices.data(),
                 GL_STATIC_DRAW);
    // Disabled attributes read these constant values, which are context state rather than per-VAO
    // state; the 2D VAOs leave 1 and 4 disabled.
    glVertexAttrib3f(1, 0.f, 0.f, 0.f);
    glVertexAttrib2f(4, 0.f, 0.f);

    // One vertex per quad: upper-left, upper-right and lower-left corners, colour, UV rectangle
    // and clamp rectangle. The point program derives the fourth corner.
    glGenVertexArrays(1, &m_vaoPoints);
    glGenBuffers(1, &m_vboPoints);
    glBindVertexArray(m_vaoPoints);
    glBindBuffer(GL_ARRAY_BUFFER, m_vboPoints);
    const GLsizei pointStride = sizeof(SPointQuad);
    enableAttribute(0, 2, GL_FLOAT, pointStride, offsetof(SPointQuad, upperLeftX));
    enableAttribute(1, 2, GL_FLOAT, pointStride, offsetof(SPointQuad, upperRightX));
    enableAttribute(2, 4, GL_UNSIGNED_BYTE, pointStride, offsetof(SPointQuad, color));
    enableAttribute(3, 2, GL_FLOAT, pointStride, offsetof(SPointQuad, lowerLeftX));
    enableAttribute(4, 4, GL_FLOAT, pointStride, offsetof(SPointQuad, u0));
    enableAttribute(5, 4, GL_FLOAT, pointStride, offsetof(SPointQuad, clampX0));

    // The 3D VAO only gets its buffers here. Its attribute pointers are set at each draw, because
    // the stride changes between Vertex and Vertex2T.
    glGenVertexArrays(1, &m_vao3D);
    glGenBuffers(1, &m_vbo3D);
    glGenBuffers(1, &m_ibo3D);
    glBindVertexArray(m_vao3D);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo3D);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo3D);
    // Unbinding keeps later GL_ELEMENT_ARRAY_BUFFER binds from replacing the 3D VAO's index
    // buffer.
    glBindVertexArray(0);

    m_batchVertices.reserve(kBatchTriangles * 3);
    m_batchIndices.reserve(kBatchTriangles * 3);

    // Every type from 0 to EMT_COUNT - 1 gets a fixed renderer, so getMaterialRenderer finds one
    // for each fixed type.
    for (int32_t type = 0; type < EMT_COUNT; ++type) {
        auto* renderer = new COpenGLFixedMaterialRenderer(type);
        addMaterialRenderer(renderer, nullptr);
        renderer->drop();
    }
    // With alignment 1, rows of any width are packed without padding; readPixels and texture
    // uploads rely on tight rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    applyViewport();
    return true;
}

// The answers are fixed, except the stencil buffer, which follows initGL's check of the bits
// actually granted.
bool CVideoOpenGL::queryFeature(DriverFeature feature) const {
    switch (feature) {
    case EVDF_RENDER_TO_TARGET:
    case EVDF_HARDWARE_TL:
    case EVDF_MULTITEXTURE:
    case EVDF_BILINEAR_FILTER:
    case EVDF_MIP_MAP:
    case EVDF_MIP_MAP_AUTO_UPDATE:
        return true;
    case EVDF_STENCIL_BUFFER:
        return m_stencil;
    case EVDF_VERTEX_SHADER_1_1:
    case EVDF_VERTEX_SHADER_2_0:
    case EVDF_VERTEX_SHADER_3_0:
    case EVDF_PIXEL_SHADER_1_1:
    case EVDF_PIXEL_SHADER_1_2:
    case EVDF_PIXEL_SHADER_1_3:
    case EVDF_PIXEL_SHADER_1_4:
    case EVDF_PIXEL_SHADER_2_0:
    case EVDF_PIXEL_SHADER_3_0:
        return true;
    default:
        return false;
    }
}

// Gives callers the native SDL window and GL context handles.
SExposedVideoData CVideoOpenGL::getExposedVideoData() {
    SExposedVideoData data;
    data.context = m_context;
    data.window = m_window;
    return data;
}

// ------------------------------------------------------------------------------ frame and states

void CVideoOpenGL::applyViewport() {
    // m_viewPort counts rows from the top of the target.
    const Rect2i& v = m_viewPort;
    if (m_renderTarget) {
        // Render targets are drawn flipped, so their rows count from the top like the image.
        glViewport(v.upperLeft.x, v.upperLeft.y, v.getWidth(), v.getHeight());
    } else {
        // GL places the viewport from the bottom edge: on a 600-pixel-high screen, a viewport
        // spanning rows 100..300 starts at GL y = 600 - 300 = 300.
        glViewport(v.upperLeft.x, m_screenSize.height - v.lowerRight.y, v.getWidth(), v.getHeight());
    }
    // The scissor rectangle is in render-size units and is scaled into viewport pixels. With a
    // 320x240 render size in a 640x480 viewport, sx = 2, so scissor x 10..50 becomes pixels
    // 20..100 plus the viewport's left edge.
    if (m_scissorOn) {
        const Size2i target = m_renderTarget ? m_renderTarget->getSize() : m_screenSize;
        // A zero render size would divide by zero, so the scale falls back to 1.
        const float sx = m_renderSize.width > 0 ? float(m_viewPort.getWidth()) / float(m_renderSize.width) : 1.f;
        const float sy = m_renderSize.height > 0 ? float(m_viewPort.getHeight()) / float(m_renderSize.height) : 1.f;
        const int32_t x0 = m_viewPort.upperLeft.x + int32_t(m_scissor.upperLeft.x * sx);
        const int32_t y0 = m_viewPort.upperLeft.y + int32_t(m_scissor.upperLeft.y * sy);
        const int32_t x1 = m_viewPort.upperLeft.x + int32_t(m_scissor.lowerRight.x * sx);
        const int32_t y1 = m_viewPort.upperLeft.y + int32_t(m_scissor.lowerRight.y * sy);
        // Within the target: drivers do not all clip a scissor box far outside it.
        const int32_t cx0 = std::clamp(x0, 0, target.width), cx1 = std::clamp(x1, 0, target.width);
        const int32_t cy0 = std::clamp(y0, 0, target.height), cy1 = std::clamp(y1, 0, target.height);
        const int32_t w = std::max(0, cx1 - cx0), h = std::max(0, cy1 - cy0);
        glEnable(GL_SCISSOR_TEST);
        // For the back buffer, top-down rows are turned into GL's bottom-up y: height 480, cy0 =
        // 100, h = 50 gives y = 480 - 100 - 50 = 330.
        glScissor(cx0, m_renderTarget ? cy0 : target.height - cy0 - h, w, h);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

// The base class runs even when GL setup failed, so its frame bookkeeping still happens; only then
// does the GL work bail out.
bool CVideoOpenGL::beginScene(bool clearBackBuffer, bool clearZBuffer, ArgbColor color) {
    CVideoNull::beginScene(clearBackBuffer, clearZBuffer, color);
    if (!m_initialized)
        return false;
    SDL_GL_MakeCurrent(m_window, m_context);
    m_inFrame = true;
    if (clearBackBuffer || clearZBuffer) {
        GLbitfield mask = 0;
        if (clearBackBuffer) {
            const FloatColor f(color);
            glClearColor(f.r, f.g, f.b, f.a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (clearZBuffer) {
            // glClear honours the depth mask, so the mask is opened first. Otherwise a material
            // with zWriteEnable off would leave the old depth values in place. The stencil is
            // cleared together with depth.
            glDepthMask(GL_TRUE);
            glClearDepth(1.0);
            mask |= GL_DEPTH_BUFFER_BIT;
            if (m_stencil)
                mask |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(mask);
    }
    // Anything queued since the last flush is discarded, not drawn.
    m_batchVertices.clear();
    m_batchIndices.clear();
    m_batchPoints.clear();
    m_batchTriangleCount = 0;
    // The next beginBatch then goes through flush2dBatch, which resets the run and quad flags
    // before the first draw of the frame.
    m_batchInvalid = true;
    return true;
}

// Unlike beginScene, this never clears the stencil, and it keeps the clear depth as last set.
void CVideoOpenGL::clearScreen(bool clearZBuffer, ArgbColor color) {
    if (!m_initialized)
        return;
    // Quads queued before the call are drawn first and erased by the clear, keeping the caller's
    // order.
    flush2dBatch();
    const FloatColor f(color);
    glClearColor(f.r, f.g, f.b, f.a);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (clearZBuffer) {
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(mask);
}

// The base endScene flushes the batch before the screenshot reads the back buffer.
bool CVideoOpenGL::endScene() {
    if (!m_initialized)
        return false;
    CVideoNull::endScene(); // frame rate, flush, primitive count
    // A screenshot asked for between frames is taken here, while m_inFrame is still true, so
    // writeScreenshot reads this frame before the swap.
    if (m_screenshotPending) {
        m_screenshotPending = false;
        writeScreenshot(m_pendingFolder.c_str(), m_pendingPrefix.empty() ? nullptr : m_pendingPrefix.c_str());
    }
    m_inFrame = false;
    SDL_GL_SwapWindow(m_window);
    // The pacer is told after the swap has been queued.
    m_framePacer.frameSubmitted();
    return true;
}

// Before GL setup only the sizes are recorded, because no GL state exists yet.
void CVideoOpenGL::onResize(const Size2i& size) {
    if (!m_initialized) {
        CVideoNull::onResize(size);
        return;
    }
    flush2dBatch();
    // A window resize is this driver's reset: sizes, viewport and post-processing surfaces are
    // made again; render-target textures are framebuffer objects and survive as they are.
    int w = size.width, h = size.height;
    // The drawable's pixel size wins over the size passed in; the passed size is used only when
    // SDL reports a non-positive size.
    if (m_window)
        SDL_GL_GetDrawableSize(m_window, &w, &h);
    if (w <= 0 || h <= 0) {
        w = size.width;
        h = size.height;
    }
    CVideoNull::onResize(Size2i(w, h));
    // An active render target is released and drawing returns to the back buffer, so the viewport
    // set by the base resize applies to the screen.
    if (m_renderTarget) {
        dropAndNull(m_renderTarget);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    m_batchInvalid = true;
    applyViewport();
}

// Records the flag and redoes the resize with the current drawable size; the SDL window mode
// itself is not changed here.
bool CVideoOpenGL::setFullscreen(bool on) {
    m_fullscreen = on;
    int w = 0, h = 0;
    if (m_window)
        SDL_GL_GetDrawableSize(m_window, &w, &h);
    if (w > 0 && h > 0)
        onResize(Size2i(w, h));
    return true;
}

// Only stored; setMaterialStates applies it at the next 3D draw or at a 2D flush that uses the
// material.
void CVideoOpenGL::setMaterial(const Material& material) {
    m_material = material;
}

// Clamps the rectangle to the current target: area (-10, 0, 2000, 600) on an 800x600 screen
// becomes (0, 0, 800, 600). A rectangle left with no area is rejected and the old viewport stays.
void CVideoOpenGL::setViewPort(const Rect2i& area) {
    flush2dBatch();
    const Size2i bound = m_renderTarget ? m_renderTarget->getSize() : m_screenSize;
    Rect2i v(std::max(0, area.upperLeft.x), std::max(0, area.upperLeft.y), std::min(bound.width, area.lowerRight.x),
             std::min(bound.height, area.lowerRight.y));
    if (v.getWidth() <= 0 || v.getHeight() <= 0) {
        logText("Failed setting setting the viewport.", ELL_WARNING);
        return;
    }
    m_viewPort = v;
    m_batchInvalid = true;
    applyViewport();
}

void CVideoOpenGL::setScissorClip(const Rect2i* rect) {
    flush2dBatch();
    m_scissorOn = rect != nullptr;
    if (rect)
        m_scissor = *rect;
    applyViewport();
}

// A texture that is not this driver's, or not valid, unbinds the stage instead. Every path leaves
// unit 0 active, which the rest of the driver assumes.
void CVideoOpenGL::bindTexture(int stage, ITexture* texture, bool bilinear, bool trilinear, bool mirrorU,
                               bool mirrorV, bool clampEdges) {
    glActiveTexture(GL_TEXTURE0 + stage);
    auto* gl = isOwnTexture(texture) ? static_cast<COpenGLTexture*>(texture) : nullptr;
    if (!gl || !gl->isValid()) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, gl->getGLTexture());
    // Without mip levels, the minifying filter equals the magnifying one, since a mipmap filter on
    // a texture without mip levels would make it incomplete for sampling.
    GLint mag = bilinear || trilinear ? GL_LINEAR : GL_NEAREST;
    GLint min = mag;
    if (gl->hasMipMaps() && trilinear)
        min = GL_LINEAR_MIPMAP_LINEAR;
    else if (gl->hasMipMaps() && bilinear)
        min = GL_LINEAR_MIPMAP_NEAREST;
    const GLint wrapS = clampEdges ? GL_CLAMP_TO_EDGE : mirrorU ? GL_MIRRORED_REPEAT : GL_REPEAT;
    const GLint wrapT = clampEdges ? GL_CLAMP_TO_EDGE : mirrorV ? GL_MIRRORED_REPEAT : GL_REPEAT;
    // The applied* fields cache what each texture last received, so glTexParameteri runs only when
    // a setting actually changes.
    if (gl->appliedMinFilter != min) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        gl->appliedMinFilter = min;
    }
    if (gl->appliedMagFilter != mag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        gl->appliedMagFilter = mag;
    }
    if (gl->appliedWrapS != wrapS) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
        gl->appliedWrapS = wrapS;
    }
    if (gl->appliedWrapT != wrapT) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
        gl->appliedWrapT = wrapT;
    }
    glActiveTexture(GL_TEXTURE0);
}

// 2D drawing always runs without depth test, depth writes or culling, and with plain source-alpha
// blending.
void CVideoOpenGL::set2DStates(ITexture* texture, bool useAlpha) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool textured = isOwnTexture(texture);
    // No texture picks program 0; a texture with useAlpha picks 2 and one without picks 1.
    const S2DProgram& program = m_programs2D[!textured ? 0 : useAlpha ? 2 : 1];
    glUseProgram(program.program);
    // Render targets are drawn upside down, matching the top-down rows that applyViewport and
    // readPixels use for them.
    glUniform1f(program.flipY, m_renderTarget ? -1.f : 1.f);
    if (textured)
        bindTexture(0, texture, !m_forcePointSampling, false, false, false, true);
}

// Applies only polygon mode, depth and culling; blending is left to the material renderer.
void CVideoOpenGL::setBasicRenderStates(const Material& material, const Material&, bool) {
    glPolygonMode(GL_FRONT_AND_BACK, material.wireframe ? GL_LINE : GL_FILL);
    if (material.zBuffer) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(material.zWriteEnable ? GL_TRUE : GL_FALSE);
    // The scene's winding convention culls counter-clockwise faces by default; clockwiseCull
    // culls the clockwise ones instead. Render targets are drawn flipped, which swaps winding.
    if (material.backfaceCulling) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        const bool cwFront = !material.clockwiseCull;
        // With clockwiseCull off and the back buffer, cwFront is true, so GL_CW is the front and
        // counter-clockwise faces are culled. On a render target the vertical flip reverses
        // winding, so the front becomes GL_CCW.
        glFrontFace((cwFront != (m_renderTarget != nullptr)) ? GL_CW : GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

// At most 8 lights are sent. Each fills four floats per array, and only count entries are
// uploaded.
void CVideoOpenGL::uploadLights(const SMaterialUniforms& u) {
    const int32_t count = std::min<int32_t>(int32_t(m_lights.size()), 8);
    glUniform1i(u.lightCount, count);
    float pos[32] = {}, diff[32] = {}, specular[32] = {}, amb[32] = {}, radius[8] = {};
    for (int32_t i = 0; i < count; ++i) {
        const DynamicLight& l = m_lights[size_t(i)];
        const bool directional = l.type == DynamicLight::DIRECTIONAL;
        const Vec3f p = directional ? l.direction : l.position;
        pos[i * 4 + 0] = p.x;
        pos[i * 4 + 1] = p.y;
        pos[i * 4 + 2] = p.z;
        // w = 0 marks a directional light, whose xyz holds its direction; w = 1 marks a positional
        // light at that point.
        pos[i * 4 + 3] = directional ? 0.f : 1.f;
        const FloatColor* colors[3] = {&l.diffuseColor, &l.specularColor, &l.ambientColor};
        float* outs[3] = {diff, specular, amb};
        for (int k = 0; k < 3; ++k) {
            outs[k][i * 4 + 0] = colors[k]->r;
            outs[k][i * 4 + 1] = colors[k]->g;
            outs[k][i * 4 + 2] = colors[k]->b;
            outs[k][i * 4 + 3] = colors[k]->a;
        }
        radius[i] = l.radius;
    }
    // With no lights, only the zero count is uploaded.
    if (count > 0) {
        glUniform4fv(u.lightPos, count, pos);
        glUniform4fv(u.lightDiffuse, count, diff);
        glUniform4fv(u.lightSpecular, count, specular);
        glUniform4fv(u.lightAmbient, count, amb);
        glUniform1fv(u.lightRadius, count, radius);
    }
}

// Sets program, states, matrices, lighting, textures and fog for one draw, then calls the material
// renderer's hook for blending. Both 3D draws and material-based 2D flushes come through here.
void CVideoOpenGL::setMaterialStates(const Material& material, bool is2d) {
    // A shader material draws with its own program (which may run the fixed vertex stage, whose
    // uniforms are set below like the fixed program's) and the states of its base type.
    IMaterialRenderer* renderer = getMaterialRenderer(material.materialType);
    auto* shader = material.materialType >= EMT_COUNT ? dynamic_cast<COpenGLShaderMaterialRenderer*>(renderer)
                                                      : nullptr;
    // A shader material's own uniform locations are used when it has them, and the fixed program's
    // otherwise, so the same uploads below serve both.
    const SMaterialUniforms& u = shader ? shader->program().uniforms() : m_p3;
    glUseProgram(u.program);
    if (shader)
        shader->program().setBumpEnvironment(m_bumpMatrix, m_bumpLuminance);
    // The 2D overrides come after the basic states and win over the material's depth and cull
    // settings.
    setBasicRenderStates(material, material, true);
    if (is2d) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    // Material types beyond the fixed ones fall back to the states of "solid".
    const int32_t type = shader ? shader->baseType()
                         : material.materialType >= 0 && material.materialType < EMT_COUNT ? material.materialType
                                                                                             : 0;
    // 2D positions are already in device coordinates, so identity matrices pass them through
    // unchanged.
    static const Matrix4 identity;
    glUniformMatrix4fv(u.world, 1, GL_FALSE, is2d ? identity.m : m_transforms[ETS_WORLD].m);
    glUniformMatrix4fv(u.view, 1, GL_FALSE, is2d ? identity.m : m_transforms[ETS_VIEW].m);
    glUniformMatrix4fv(u.proj, 1, GL_FALSE, is2d ? identity.m : m_transforms[ETS_PROJECTION].m);
    glUniform1f(u.flipY, m_renderTarget ? -1.f : 1.f);
    // Depth remapping is switched off for 2D.
    glUniform1i(u.remapDepth, is2d ? 0 : 1);
    glUniform1i(u.lighting, material.lighting && !is2d ? 1 : 0);
    glUniform1i(u.type, type);
    const FloatColor ambient = m_ambientLight;
    glUniform4f(u.ambientLight, ambient.r, ambient.g, ambient.b, ambient.a);
    setColorUniform(u.matAmbient, material.ambientColor);
    setColorUniform(u.matEmissive, material.emissiveColor);
    setColorUniform(u.matSpecular, material.specularColor);
    glUniform1f(u.shininess, material.shininess);
    if (material.lighting && !is2d)
        uploadLights(u);
    // The hasTex flags tell the program which samplers hold a texture. Stages with no texture are
    // not rebound here, so a stage can keep the texture of an earlier draw.
    const bool tex0 = isOwnTexture(material.texture1), tex1 = isOwnTexture(material.texture2);
    glUniform1i(u.hasTex0, tex0);
    glUniform1i(u.hasTex1, tex1);
    const bool bilinear = material.bilinearFilter && !m_forcePointSampling;
    if (tex0)
        bindTexture(0, material.texture1, bilinear, material.trilinearFilter, material.mirrorU, material.mirrorV,
                    is2d);
    if (tex1)
        bindTexture(1, material.texture2, bilinear, material.trilinearFilter, material.mirrorU, material.mirrorV,
                    is2d);
    glUniform1i(u.fogEnable, material.fogEnable ? 1 : 0);
    if (material.fogEnable) {
        glUniform1i(u.fogLinear, m_fog.linear ? 1 : 0);
        setColorUniform(u.fogColor, m_fog.color);
        glUniform1f(u.fogStart, m_fog.start);
        glUniform1f(u.fogEnd, m_fog.end);
        glUniform1f(u.fogDensity, m_fog.density);
    }
    // The previous renderer's onUnsetMaterial runs only when the material type changes.
    // m_activeShader points at the shader only for the duration of onSetMaterial.
    if (renderer) {
        if (m_lastMaterialType != material.materialType) {
            if (IMaterialRenderer* last = getMaterialRenderer(m_lastMaterialType))
                last->onUnsetMaterial();
        }
        m_activeShader = shader;
        renderer->onSetMaterial(material, material, true, this);
        m_activeShader = nullptr;
    }
    m_lastMaterialType = material.materialType;
}

// ------------------------------------------------------------------------------------ 2D batch

bool CVideoOpenGL::needs2dFlush(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount) {
    // Any draw outside the batch has set m_batchInvalid, which forces a flush even when the batch
    // is empty.
    if (m_batchInvalid)
        return true;
    // An empty batch takes any texture and mode without flushing.
    if (m_batchTriangleCount == 0)
        return false;
    // A batch with m triangles takes n more only while m + n <= m_batchLimit and the texture,
    // alpha flag and mode all match.
    return texture != m_batchTexture || useAlpha != m_batchAlpha || mode != m_batchMode ||
           m_batchTriangleCount + triangleCount > m_batchLimit;
}

// Must run before each append: it flushes when needed and sets the batch's texture, alpha flag and
// mode whenever the batch is empty.
void CVideoOpenGL::beginBatch(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount) {
    if (needs2dFlush(texture, useAlpha, mode, triangleCount)) {
        // full means only the triangle limit was reached, with the same texture, alpha and mode.
        // Only then can flushFullBatch carry a trailing run of small quads over into the next
        // batch.
        const bool full = !m_batchInvalid && texture == m_batchTexture && useAlpha == m_batchAlpha && mode == m_batchMode;
        if (full)
            flushFullBatch();
        else
            flush2dBatch();
    }
    // The key is taken only from the first draw of a batch; a draw that joins an existing batch
    // already matches it.
    if (m_batchTriangleCount == 0) {
        m_batchTexture = texture;
        m_batchAlpha = useAlpha;
        m_batchMode = mode;
    }
}

// Draws whatever is queued and resets the batch to empty. m_batchOfQuads starts true again, so the
// next batch uses the fixed quad indices until draw2DTriangles adds free triangles.
void CVideoOpenGL::flush2dBatch() {
    m_batchInvalid = false;
    if (m_batchTriangleCount > 0 && m_initialized)
        drawBatch();
    m_batchVertices.clear();
    m_batchIndices.clear();
    m_batchPoints.clear();
    m_batchTriangleCount = 0;
    m_pointRunLong = false;
    // Nothing queued is drawn when GL setup failed; the batch is still emptied.
    m_batchOfQuads = true;
}

// Called when a batch overflows with unchanged texture, alpha and mode.
void CVideoOpenGL::flushFullBatch() {
    // A full point batch is drawn whole. Setting m_pointRunLong afterwards means the next batch,
    // if it starts with small quads, is still treated as part of a long run.
    if (m_batchAsPoints) {
        flush2dBatch();
        m_pointRunLong = true;
        return;
    }
    // A triangle batch that does not end in small quads is simply drawn.
    if (m_batchPoints.empty()) {
        flush2dBatch();
        return;
    }
    // The row of small quads at the end moves on to the next batch (as triangles still).
    std::vector<SPointQuad> run;
    // The trailing run is cut off at m_pointRunVertex and m_pointRunIndex, the part before it is
    // drawn, and the run becomes the start of the next batch. A run of 3 quads that began at
    // vertex 400 moves to vertices 0..11 with indices 0, 1, 2, 0, 2, 3, 4, 5, 6, and so on, and
    // counts 6 triangles.
    run.swap(m_batchPoints);
    std::vector<S2DVertex> runVertices(m_batchVertices.begin() + std::ptrdiff_t(m_pointRunVertex), m_batchVertices.end());
    const int32_t runTriangles = int32_t(run.size()) * 2;
    m_batchVertices.resize(m_pointRunVertex);
    m_batchIndices.resize(m_pointRunIndex);
    m_batchTriangleCount -= runTriangles;
    flush2dBatch();
    // The run's vertices must be rebased to zero, because its old indices pointed past the
    // vertices that were just drawn.
    m_batchVertices = std::move(runVertices);
    for (size_t quad = 0; quad < run.size(); ++quad) {
        const uint16_t base = uint16_t(quad * 4);
        m_batchIndices.insert(m_batchIndices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                                     uint16_t(base + 2), uint16_t(base + 3)});
    }
    m_batchPoints = std::move(run);
    m_pointRunVertex = 0;
    m_pointRunIndex = 0;
    m_batchTriangleCount = runTriangles;
}

// Applies states from the batch key at flush time. With m_useMaterialFor2d, the current m_material
// draws the batch instead of the plain 2D states.
void CVideoOpenGL::drawBatch() {
    if (m_useMaterialFor2d) {
        Material material = m_material;
        setMaterialStates(material, true);
    } else {
        set2DStates(m_batchTexture, m_batchAlpha);
    }
    if (m_batchAsPoints) {
        // The point program turns each GL point into its quad; half the viewport size converts
        // device offsets into pixels for the point size.
        const SPointProgram& program = m_pointPrograms[m_batchAlpha ? 1 : 0];
        glUseProgram(program.program);
        glUniform1f(program.flipY, m_renderTarget ? -1.f : 1.f);
        glUniform2f(program.halfViewport, float(m_viewPort.getWidth()) * 0.5f, float(m_viewPort.getHeight()) * 0.5f);
        glBindVertexArray(m_vaoPoints);
        glBindBuffer(GL_ARRAY_BUFFER, m_vboPoints);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_batchPoints.size() * sizeof(SPointQuad)), m_batchPoints.data(),
                     GL_STREAM_DRAW);
        // Only this program sets its point size; other point drawing keeps glPointSize.
        glEnable(GL_PROGRAM_POINT_SIZE);
        glDrawArrays(GL_POINTS, 0, GLsizei(m_batchPoints.size()));
        glDisable(GL_PROGRAM_POINT_SIZE);
    } else {
        // A batch made only of quads uses the fixed index buffer and uploads only vertices.
        // Otherwise its own indices go into m_ibo2D through m_vao2D.
        glBindVertexArray(m_batchOfQuads ? m_vao2DQuads : m_vao2D);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo2D);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_batchVertices.size() * sizeof(S2DVertex)),
                     m_batchVertices.data(), GL_STREAM_DRAW);
        // The element buffer written here is m_ibo2D, because m_vao2D was bound just above.
        if (!m_batchOfQuads)
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_batchIndices.size() * sizeof(uint16_t)),
                         m_batchIndices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(m_batchIndices.size()), GL_UNSIGNED_SHORT, nullptr);
    }
    glBindVertexArray(0);
    ++m_drawCalls;
    // The triangle count includes the two triangles counted for each point.
    m_primitivesInFrame += m_batchTriangleCount;
    if (m_renderTarget)
        m_renderTarget->markGpuDirty();
}

// Called before anything that cannot join a point batch: a large quad, free triangles or a
// rectangle.
void CVideoOpenGL::leavePointBatch() {
    // In a triangle batch, the run list only marks consecutive small quads whose triangles are
    // already queued, so it is just forgotten.
    if (!m_batchAsPoints) {
        m_batchPoints.clear(); // what comes next breaks the row of small quads
        m_pointRunLong = false;
        return;
    }
    // A run that reached kPointRun, or continues a long run, is drawn as points. A short run is
    // turned back into triangles so the batch can keep filling.
    if (m_pointRunLong || m_batchPoints.size() >= kPointRun)
        flush2dBatch();
    else
        pointsToTriangles();
    m_batchAsPoints = false;
    m_pointRunLong = false;
}

// The points were never given triangles, so each becomes four vertices in the order
// appendTriangleQuad expects: upper-left, upper-right, lower-right, lower-left.
void CVideoOpenGL::pointsToTriangles() {
    for (const SPointQuad& p : m_batchPoints) {
        // The point program implies the lower-right corner of a parallelogram; written this way
        // an axis-aligned quad gets its exact corner back.
        const Pos2f device[4] = {Pos2f(p.upperLeftX, p.upperLeftY), Pos2f(p.upperRightX, p.upperRightY),
                                 Pos2f(p.upperRightX + (p.lowerLeftX - p.upperLeftX),
                                       p.lowerLeftY + (p.upperRightY - p.upperLeftY)),
                                 Pos2f(p.lowerLeftX, p.lowerLeftY)};
        // A point carries one colour, so all four corners get it.
        const uint32_t colors[4] = {p.color, p.color, p.color, p.color};
        const float clamp[4] = {p.clampX0, p.clampY0, p.clampX1, p.clampY1};
        appendTriangleQuad(device, p.u0, p.u1, p.v0, p.v1, colors, clamp);
    }
    m_batchPoints.clear();
}

// Reached once kPointRun small quads lie in a row inside a triangle batch. The triangles before
// the run are drawn, and the run, already kept as points, becomes a point batch under the same
// texture and alpha.
void CVideoOpenGL::splitPointRun() {
    const int32_t runTriangles = int32_t(m_batchPoints.size()) * 2;
    m_batchVertices.resize(m_pointRunVertex);
    m_batchIndices.resize(m_pointRunIndex);
    m_batchTriangleCount -= runTriangles;
    if (m_batchTriangleCount > 0 && m_initialized)
        drawBatch();
    m_batchVertices.clear();
    m_batchIndices.clear();
    // m_pointRunLong makes a later leavePointBatch draw these points as points rather than convert
    // them back.
    m_batchAsPoints = true;
    m_batchTriangleCount = runTriangles;
    m_pointRunLong = true;
}

// Vertices go in as upper-left, upper-right, lower-right, lower-left, and indices are relative to
// the batch's vertex count. With 8 vertices queued, the quad adds indices 8, 9, 10, 8, 10, 11. The
// caller adds the two triangles to m_batchTriangleCount.
void CVideoOpenGL::appendTriangleQuad(const Pos2f device[4], float u0, float u1, float v0, float v1,
                                      const uint32_t colors[4], const float clamp[4]) {
    // Grown once per quad and written in place: this runs for every sprite drawn.
    const size_t first = m_batchVertices.size(), firstIndex = m_batchIndices.size();
    m_batchVertices.resize(first + 4);
    m_batchIndices.resize(firstIndex + 6);
    S2DVertex* v = m_batchVertices.data() + first;
    // U runs u0 to u1 left to right and V runs v0 to v1 top to bottom, matching that corner order.
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i)
        v[i] = {device[i].x, device[i].y, us[i], vs[i], colors[i], clamp[0], clamp[1], clamp[2], clamp[3]};
    // Indices are 16-bit, so the base is the vertex count truncated to uint16_t.
    const uint16_t base = uint16_t(first);
    uint16_t* idx = m_batchIndices.data() + firstIndex;
    idx[0] = base, idx[1] = uint16_t(base + 1), idx[2] = uint16_t(base + 2);
    idx[3] = base, idx[4] = uint16_t(base + 2), idx[5] = uint16_t(base + 3);
}

// Decides whether a device-space quad may be drawn as a single point.
bool CVideoOpenGL::drawsAsPoint(const Pos2f device[4], const ArgbColor colors[4]) const {
    // Textured, one colour (a point has no per-corner colours), the plain 2D states.
    if (!m_smallQuadsAsPoints || !m_batchTexture || m_useMaterialFor2d)
        return false;
    if (colors[1].color != colors[0].color || colors[2].color != colors[0].color || colors[3].color != colors[0].color)
        return false;
    // Device spans of -1..1 cover the viewport, so a span times half the viewport size gives
    // pixels: a 0.05 span on an 800-pixel viewport is 20 pixels.
    const float halfW = float(m_viewPort.getWidth()) * 0.5f, halfH = float(m_viewPort.getHeight()) * 0.5f;
    float loX = device[0].x, hiX = loX, loY = device[0].y, hiY = loY;
    for (int i = 1; i < 4; ++i) {
        loX = std::min(loX, device[i].x), hiX = std::max(hiX, device[i].x);
        loY = std::min(loY, device[i].y), hiY = std::max(hiY, device[i].y);
    }
    // Larger quads than kMaxPointQuadPixels on either axis stay triangles.
    const float width = (hiX - loX) * halfW, height = (hiY - loY) * halfH;
    if (width > kMaxPointQuadPixels || height > kMaxPointQuadPixels)
        return false;
    // A point covers the square around the quad. An upright quad that fills less than three
    // quarters of it (a glyph of a text) costs more in pixels that way than its two triangles.
    if (device[0].y == device[1].y && device[0].x == device[3].x && std::min(width, height) < 0.75f * std::max(width, height))
        return false;
    // GL drops a point whose centre is outside the viewport, so quads across its edge stay triangles.
    const float centreX = (loX + hiX) * 0.5f, centreY = (loY + hiY) * 0.5f;
    if (!(std::abs(centreX) < 1.f && std::abs(centreY) < 1.f))
        return false;
    // A parallelogram of some area: the point program implies the fourth corner and inverts the edges.
    const float e1x = (device[1].x - device[0].x) * halfW, e1y = (device[1].y - device[0].y) * halfH;
    const float e2x = (device[3].x - device[0].x) * halfW, e2y = (device[3].y - device[0].y) * halfH;
    // For a parallelogram, corner 0 plus corner 2 equals corner 1 plus corner 3, so both offsets
    // are zero. The cross product of the two edges is its area in square pixels, and a near-zero
    // area has no inverse.
    const float offX = (device[0].x + device[2].x - device[1].x - device[3].x) * halfW;
    const float offY = (device[0].y + device[2].y - device[1].y - device[3].y) * halfH;
    // A 10-pixel square gives edges (10, 0) and (0, 10), offsets 0 and area 100, so it qualifies.
    return std::abs(offX) < 1e-3f && std::abs(offY) < 1e-3f && std::abs(e1x * e2y - e1y * e2x) > 1e-3f;
}

// Turns a source rectangle in texels into UV coordinates and a clamp rectangle for the given
// texture size. A zero texture size gives zero inverse sizes instead of dividing by zero.
CVideoOpenGL::SQuadSource CVideoOpenGL::quadSource(const Rect2i& src, const Size2i& texSize) {
    const float iw = texSize.width > 0 ? 1.f / float(texSize.width) : 0.f;
    const float ih = texSize.height > 0 ? 1.f / float(texSize.height) : 0.f;
    // A 64-pixel-wide texture with source x 16..32 gives u0 = 0.25 and u1 = 0.5.
    const float u0 = float(src.upperLeft.x) * iw, u1 = float(src.lowerRight.x) * iw;
    const float v0 = float(src.upperLeft.y) * ih, v1 = float(src.lowerRight.y) * ih;
    // Filtering stays between the outer texel centres of the source rectangle.
    const float lx = std::min(src.upperLeft.x, src.lowerRight.x), hx = std::max(src.upperLeft.x, src.lowerRight.x);
    const float ly = std::min(src.upperLeft.y, src.lowerRight.y), hy = std::max(src.upperLeft.y, src.lowerRight.y);
    // The clamp rectangle spans the outer texel centres: x 16..32 clamps to 16.5/64..31.5/64, so
    // bilinear filtering never reaches texels outside the source.
    float cx0 = (lx + 0.5f) * iw, cx1 = (hx - 0.5f) * iw, cy0 = (ly + 0.5f) * ih, cy1 = (hy - 0.5f) * ih;
    // A source one texel wide crosses over (x 5..6 gives 5.5 and 4.5), so both edges collapse to
    // the middle, 5.5/64.
    if (cx0 > cx1)
        cx0 = cx1 = (lx + hx) * 0.5f * iw;
    if (cy0 > cy1)
        cy0 = cy1 = (ly + hy) * 0.5f * ih;
    // empty marks a zero width or height; such a quad is never drawn as a point.
    return {u0, u1, v0, v1, cx0, cy0, cx1, cy1, src.getWidth() == 0 || src.getHeight() == 0};
}

// Adds one quad already in device coordinates to the current batch, either as two triangles, as a
// point, or both while a run of small quads is building. beginBatch must have run first.
void CVideoOpenGL::appendDeviceQuad(const SQuadSource& q, const Pos2f device[4], const ArgbColor* colors) {
    // Colours arrive as upper-left, lower-left, lower-right, upper-right.
    static const ArgbColor white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // Without colours, the quad is drawn untinted in white.
    if (!colors)
        colors = white;
    // A quad wholly outside the viewport has no pixels; skipped, it also does not break a row of
    // small quads (so a sprite flood decides points and triangles the same way, drawn in one
    // call or quad by quad).
    const float loX = std::min(std::min(device[0].x, device[1].x), std::min(device[2].x, device[3].x));
    const float hiX = std::max(std::max(device[0].x, device[1].x), std::max(device[2].x, device[3].x));
    const float loY = std::min(std::min(device[0].y, device[1].y), std::min(device[2].y, device[3].y));
    const float hiY = std::max(std::max(device[0].y, device[1].y), std::max(device[2].y, device[3].y));
    // Device space runs -1..1, so a bounding box entirely beyond any edge covers no pixel.
    if (hiX < -1.f || loX > 1.f || hiY < -1.f || loY > 1.f)
        return;
    // An empty source rectangle stretched over the quad samples its clamped edge on triangles;
    // the point program's inside test would drop every pixel of it.
    const bool small = !q.empty && drawsAsPoint(device, colors);
    // The first quad of an empty batch fixes its kind. A long run carries over only if that quad
    // is small as well.
    if (m_batchTriangleCount == 0) {
        m_batchAsPoints = small; // a new batch is of its first quad's kind
        m_pointRunLong = m_pointRunLong && small;
    }
    const auto point = [&] {
        return SPointQuad{device[0].x, device[0].y, device[1].x, device[1].y, colors[0].color, device[3].x,
                          device[3].y, q.u0, q.v0, q.u1, q.v1, q.clampX0, q.clampY0, q.clampX1, q.clampY1};
    };
    // In a point batch, a small quad is stored only as a point, still counted as two triangles. A
    // large quad ends the point batch first.
    if (m_batchAsPoints) {
        if (small) {
            m_batchPoints.push_back(point());
            m_batchTriangleCount += 2;
            return;
        }
        leavePointBatch();
    }
    // In a triangle batch, a small quad is queued as triangles and also remembered as a point,
    // with the start of the run noted so splitPointRun or flushFullBatch can cut it off.
    if (small) {
        if (m_batchPoints.empty()) {
            m_pointRunVertex = m_batchVertices.size();
            m_pointRunIndex = m_batchIndices.size();
        }
        m_batchPoints.push_back(point());
    } else {
        m_batchPoints.clear();
        m_pointRunLong = false;
    }
    // The caller's colour order is upper-left, lower-left, lower-right, upper-right; the vertices
    // go upper-left, upper-right, lower-right, lower-left, hence indices 0, 3, 2, 1.
    const uint32_t cs[4] = {colors[0].color, colors[3].color, colors[2].color, colors[1].color};
    const float clamp[4] = {q.clampX0, q.clampY0, q.clampX1, q.clampY1};
    appendTriangleQuad(device, q.u0, q.u1, q.v0, q.v1, cs, clamp);
    m_batchTriangleCount += 2;
    // Once the run reaches kPointRun quads, it is split off into a point batch.
    if (m_batchPoints.size() >= kPointRun)
        splitPointRun();
}

// Draws a texture rectangle src into the screen rectangle dest through the 2D batch.
void CVideoOpenGL::drawClipped2DImage(ITexture* texture, const Rect2i& dest, const Rect2i& src,
                                      const ArgbColor* colors, bool useAlpha) {
    if (!m_initialized)
        return;
    if (!isOwnTexture(texture)) {
        logText("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return;
    }
    // Reserves room for two triangles under this texture and alpha flag, flushing first if needed.
    beginBatch(texture, useAlpha, E2DM_TRIANGLES, 2);
    const Pos2f corners[4] = {Pos2f(float(dest.upperLeft.x), float(dest.upperLeft.y)),
                              Pos2f(float(dest.lowerRight.x), float(dest.upperLeft.y)),
                              Pos2f(float(dest.lowerRight.x), float(dest.lowerRight.y)),
                              Pos2f(float(dest.upperLeft.x), float(dest.lowerRight.y))};
    // GL samples at pixel centres, so the unbiased edges put every destination pixel on the
    // centre of its source texel: a 1:1 blit copies texels exactly.
    addQuad(corners, src, texture->getSize(), colors);
}

// A null texture returns silently here, while the other image calls log it as a foreign texture.
void CVideoOpenGL::draw2DImageQuad(ITexture* texture, const Pos2f& ul, const Pos2f& ur, const Pos2f& ll,
                                   const Pos2f& lr, const Rect2i& sourceRect, const ArgbColor* colors,
                                   bool useAlpha) {
    // Returns silently before GL setup has succeeded or when no texture is given.
    if (!m_initialized || !texture)
        return;
    if (!isOwnTexture(texture)) {
        logText("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return;
    }
    beginBatch(texture, useAlpha, E2DM_TRIANGLES, 2);
    // The parameters arrive as ul, ur, ll, lr; the corner array needs clockwise order, so lr comes
    // before ll.
    const Pos2f corners[4] = {ul, ur, lr, ll};
    addQuad(corners, sourceRect, texture->getSize(), colors);
}

// Integer corners are converted to floats and drawn through the float version.
void CVideoOpenGL::draw2DImageQuadI(ITexture* texture, const Pos2i& ul, const Pos2i& ur, const Pos2i& ll,
                                    const Pos2i& lr, const Rect2i& sourceRect, const ArgbColor* colors,
                                    bool useAlpha) {
    draw2DImageQuad(texture, Pos2f(float(ul.x), float(ul.y)), Pos2f(float(ur.x), float(ur.y)),
                    Pos2f(float(ll.x), float(ll.y)), Pos2f(float(lr.x), float(lr.y)), sourceRect, colors, useAlpha);
}

// Indexed triangles are queued into the 2D batch as free triangles, which switches the batch off
// the fixed quad indices.
void CVideoOpenGL::draw2DTriangles(ITexture* texture, const Pos2f* positions, const Pos2f* texCoords,
                                   const ArgbColor* colors, const uint32_t* indices, int32_t vertexCount,
                                   int32_t indexCount) {
    if (!m_initialized || !positions || !indices || vertexCount <= 0 || indexCount < 3)
        return;
    if (texture && !isOwnTexture(texture)) {
        logText("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return;
    }
    // Leftover indices are ignored: 8 indices draw 2 triangles.
    const int32_t triangles = indexCount / 3;
    // At most 65531 vertices, so one call's vertices always fit 16-bit indices after a flush.
    if (vertexCount > 65535 - 4) {
        logFormat(ELL_ERROR, "Could not draw triangles, too many vertices(%d), maxium is %d.", vertexCount, 65535);
        return;
    }
    // Only the low 16 bits of each index are used, and any index at or past vertexCount rejects
    // the whole call.
    for (int32_t i = 0; i < triangles * 3; ++i)
        if (int32_t(indices[i] & 0xFFFF) >= vertexCount)
            return; // an index past the vertices would read outside them
    // The alpha flag is always true, so these triangles share a batch with rectangles, which also
    // pass true. Free triangles cannot be points, so a point batch is left first.
    beginBatch(texture, true, E2DM_TRIANGLES, triangles);
    leavePointBatch();
    // If these vertices would push the batch past 65535, the batch is drawn and begun anew, so
    // base plus index still fits 16 bits.
    if (m_batchVertices.size() + size_t(vertexCount) > 65535)
        flush2dBatch(), beginBatch(texture, true, E2DM_TRIANGLES, triangles);
    const uint32_t base = uint32_t(m_batchVertices.size());
    for (int32_t i = 0; i < vertexCount; ++i) {
        const Pos2f uv = texCoords ? texCoords[i] : Pos2f(0, 0);
        // Screen positions become device coordinates. Missing colours are white and missing
        // texture coordinates zero, and the clamp rectangle is wide enough never to restrict
        // sampling.
        m_batchVertices.push_back({toDeviceX(positions[i].x), toDeviceY(positions[i].y), uv.x, uv.y,
                                   colors ? colors[i].color : 0xFFFFFFFFu, -1e6f, -1e6f, 1e6f, 1e6f});
    }
    for (int32_t i = 0; i < triangles * 3; ++i)
        m_batchIndices.push_back(uint16_t(base + (indices[i] & 0xFFFF)));
    m_batchTriangleCount += triangles;
    m_batchPoints.clear(); // ends a row of small quads
    m_batchOfQuads = false;
}

// Draws count copies of one source rectangle, each placed by its sprite's 2x2 matrix, origin and
// colour.
void CVideoOpenGL::draw2DSprites(ITexture* texture, const Rect2i& sourceRect, const Pos2i& offset,
                                 const S2DSprite* sprites, int32_t count, bool useAlpha) {
    if (!m_initialized || !texture || !sprites || count <= 0)
        return;
    if (!isOwnTexture(texture)) {
        logText("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return;
    }
    // The corners draw2DImageQuad gets from the per-sprite path, with the same arithmetic.
    const SQuadSource source = quadSource(sourceRect, texture->getSize());
    const float x0 = float(offset.x), y0 = float(offset.y);
    const float x1 = x0 + float(sourceRect.getWidth()), y1 = y0 + float(sourceRect.getHeight());
    // The larger sprite limit applies only inside this loop and is restored afterwards; it must
    // not exceed what the fixed quad indices cover.
    m_batchLimit = kSpriteBatchTriangles;
    for (int32_t i = 0; i < count; ++i) {
        const S2DSprite& s = sprites[i];
        // With xx = yy = 1, xy = yx = 0, origin (100, 50) and a 16x16 source at offset (0, 0), the
        // corners are (100, 50), (116, 50), (116, 66) and (100, 66).
        auto map = [&](float x, float y) { return Pos2f(s.originX + s.xx * x + s.xy * y, s.originY + s.yx * x + s.yy * y); };
        const Pos2f corners[4] = {map(x0, y0), map(x1, y0), map(x1, y1), map(x0, y1)};
        Pos2f device[4];
        toDeviceCorners(corners, device);
        const ArgbColor colors[4] = {s.color, s.color, s.color, s.color};
        beginBatch(texture, useAlpha, E2DM_TRIANGLES, 2);
        appendDeviceQuad(source, device, colors);
    }
    // Later single draws use the ordinary limit again.
    m_batchLimit = kBatchTriangles;
}

// Draws a few vertices at once, outside the batch and always untextured. The batch is flushed
// first so call order is kept.
void CVideoOpenGL::drawImmediate2D(const S2DVertex* vertices, int32_t count, GLenum primitive) {
    flush2dBatch();
    set2DStates(nullptr, false);
    // m_vao2D reads m_vbo2D, so this upload replaces the batch's vertex data, which is safe only
    // because the batch was just flushed. glDrawArrays ignores its element buffer.
    glBindVertexArray(m_vao2D);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo2D);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(S2DVertex)), vertices, GL_STREAM_DRAW);
    glDrawArrays(primitive, 0, count);
    glBindVertexArray(0);
    ++m_drawCalls;
    // A line counts as one primitive and anything else as two, which fits the two-triangle strip
    // rectangles this is used for.
    m_primitivesInFrame += primitive == GL_LINES ? 1 : 2;
    if (m_renderTarget)
        m_renderTarget->markGpuDirty();
    // The next batch must re-apply its texture state.
    m_batchInvalid = true;
}

// Fills a screen rectangle with one colour.
void CVideoOpenGL::drawClipped2DRectangle(ArgbColor color, const Rect2i& r) {
    if (!m_initialized)
        return;
    const float x0 = toDeviceX(float(r.upperLeft.x)), x1 = toDeviceX(float(r.lowerRight.x));
    const float y0 = toDeviceY(float(r.upperLeft.y)), y1 = toDeviceY(float(r.lowerRight.y));
    // With m_useMaterialFor2d, a batch would draw with the material, so the rectangle is drawn at
    // once instead. The strip order upper-left, upper-right, lower-left, lower-right yields the
    // rectangle's two triangles.
    if (m_useMaterialFor2d) {
        // The batch would draw it with the material; a rectangle keeps the plain 2D states.
        const S2DVertex v[4] = {{x0, y0, 0, 0, color.color, 0, 0, 0, 0},
                                {x1, y0, 0, 0, color.color, 0, 0, 0, 0},
                                {x0, y1, 0, 0, color.color, 0, 0, 0, 0},
                                {x1, y1, 0, 0, color.color, 0, 0, 0, 0}};
        drawImmediate2D(v, 4, GL_TRIANGLE_STRIP);
        return;
    }
    // Rectangles are untextured quads of the batch: a run of them (and of untextured triangles)
    // is one draw call. Their alpha always blends, whatever the flag, so the flag is that of
    // draw2DTriangles.
    beginBatch(nullptr, true, E2DM_TRIANGLES, 2);
    // Rectangles never become points, so a point batch is left before the quad goes in.
    leavePointBatch();
    const Pos2f device[4] = {Pos2f(x0, y0), Pos2f(x1, y0), Pos2f(x1, y1), Pos2f(x0, y1)};
    const uint32_t colors[4] = {color.color, color.color, color.color, color.color};
    // The batch key has no texture, so set2DStates picks the untextured program 0 when this is
    // drawn.
    static const float noClamp[4] = {0, 0, 0, 0};
    appendTriangleQuad(device, 0, 0, 0, 0, colors, noClamp);
    m_batchTriangleCount += 2;
}

// Both ends are in screen pixels; the line is drawn at once, outside the batch.
void CVideoOpenGL::draw2DLineF(const Pos2f& start, const Pos2f& end, ArgbColor color) {
    if (!m_initialized)
        return;
    // Through the pixel centres, so a line from (x, y) lights pixel (x, y) and leaves out its
    // end pixel. Exactly on the centres every end point is a tie of the rasteriser's rule, and
    // rounding in the mapping to the viewport decides it differently from one direction (and
    // one screen size) to the next. Both ends therefore move back along the line by an eighth
    // of a pixel on its major axis: the start pixel is still crossed, the end pixel no longer.
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float major = std::max(std::fabs(dx), std::fabs(dy));
    const float backX = major > 0.f ? -0.125f * dx / major : 0.f;
    const float backY = major > 0.f ? -0.125f * dy / major : 0.f;
    // A zero-length line has major = 0 and gets no back-off.
    const S2DVertex v[2] = {
        {toDeviceX(start.x + 0.5f + backX), toDeviceY(start.y + 0.5f + backY), 0, 0, color.color, 0, 0, 0, 0},
        {toDeviceX(end.x + 0.5f + backX), toDeviceY(end.y + 0.5f + backY), 0, 0, color.color, 0, 0, 0, 0}};
    drawImmediate2D(v, 2, GL_LINES);
}

// Integer ends are converted to floats and drawn through draw2DLineF.
void CVideoOpenGL::draw2DLine(const Pos2i& start, const Pos2i& end, ArgbColor color) {
    draw2DLineF(Pos2f(float(start.x), float(start.y)), Pos2f(float(end.x), float(end.y)), color);
}

// Draws one quad with the current material and up to two sets of texture coordinates, outside the
// batch.
void CVideoOpenGL::draw2DPostProcessQuad(const Rect2i& dest, const Rect2i& src, const Size2i& texSize,
                                         const Rect2i* second, const Size2i* secondSize) {
    if (!m_initialized)
        return;
    flush2dBatch();
    // Maps a texel rectangle to normalised coordinates: source (0, 0, 320, 240) on a 512x256
    // texture gives u 0..0.625 and v 0..0.9375. A zero size gives zeros.
    auto coords = [](const Rect2i& r, const Size2i& s, float out[4]) {
        const float iw = s.width > 0 ? 1.f / float(s.width) : 0.f, ih = s.height > 0 ? 1.f / float(s.height) : 0.f;
        out[0] = float(r.upperLeft.x) * iw;
        out[1] = float(r.upperLeft.y) * ih;
        out[2] = float(r.lowerRight.x) * iw;
        out[3] = float(r.lowerRight.y) * ih;
    };
    float t1[4], t2[4] = {0, 0, 0, 0};
    coords(src, texSize, t1);
    // Without a second rectangle and size, the second coordinates stay all zero.
    if (second && secondSize)
        coords(*second, *secondSize, t2);
    const float x0 = toDeviceX(float(dest.upperLeft.x)), x1 = toDeviceX(float(dest.lowerRight.x));
    const float y0 = toDeviceY(float(dest.upperLeft.y)), y1 = toDeviceY(float(dest.lowerRight.y));
    // Corner colours: upper-left, upper-right, lower-right, lower-left.
    const Vertex2T v[4] = {
        Vertex2T(Vec3f(x0, y0, 0), Vec3f(), m_postProcessColors[0], t1[0], t1[1], t2[0], t2[1]),
        Vertex2T(Vec3f(x1, y0, 0), Vec3f(), m_postProcessColors[1], t1[2], t1[1], t2[2], t2[1]),
        Vertex2T(Vec3f(x1, y1, 0), Vec3f(), m_postProcessColors[2], t1[2], t1[3], t2[2], t2[3]),
        Vertex2T(Vec3f(x0, y1, 0), Vec3f(), m_postProcessColors[3], t1[0], t1[3], t2[0], t2[3])};
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The flag is raised only for this draw and restored afterwards; setMaterialStates then
    // applies 2D overrides and identity matrices.
    const bool saved = m_useMaterialFor2d;
    m_useMaterialFor2d = true;
    setMaterialStates(m_material, true);
    // The 3D VAO's pointers are rewritten for the Vertex2T layout, as every 3D draw does.
    glBindVertexArray(m_vao3D);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo3D);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex2T);
    enableAttribute(0, 3, GL_FLOAT, stride, offsetof(Vertex2T, pos));
    enableAttribute(1, 3, GL_FLOAT, stride, offsetof(Vertex2T, normal));
    enableAttribute(2, 4, GL_UNSIGNED_BYTE, stride, offsetof(Vertex2T, color));
    enableAttribute(3, 2, GL_FLOAT, stride, offsetof(Vertex2T, u));
    enableAttribute(4, 2, GL_FLOAT, stride, offsetof(Vertex2T, u2));
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
    m_useMaterialFor2d = saved;
    ++m_drawCalls;
    m_primitivesInFrame += 2;
    if (m_renderTarget)
        m_renderTarget->markGpuDirty();
    m_batchInvalid = true;
}

// ------------------------------------------------------------------------------------------- 3D

void CVideoOpenGL::drawVertexPrimitiveList(const void* vertices, int32_t vertexCount, const uint16_t* indexList,
                                           int32_t triangleCount, bool twoTCoords, bool fan) {
    // Draws indexed triangles, as a list or a fan, with the current material; vertices are Vertex,
    // or Vertex2T when twoTCoords is set.
    if (!m_initialized || !vertices || !indexList || vertexCount <= 0 || triangleCount <= 0)
        return;
    flush2dBatch();
    setMaterialStates(m_material, false);
    const GLsizei stride = twoTCoords ? sizeof(Vertex2T) : sizeof(Vertex);
    glBindVertexArray(m_vao3D);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo3D);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * stride), vertices, GL_STREAM_DRAW);
    // A fan of 4 triangles uses 6 indices; a list of 4 uses 12.
    const int32_t indexCount = fan ? triangleCount + 2 : triangleCount * 3;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(indexCount) * sizeof(uint16_t)), indexList,
                 GL_STREAM_DRAW);
    // Vertex and Vertex2T share their leading fields.
    enableAttribute(0, 3, GL_FLOAT, stride, offsetof(Vertex, pos));
    enableAttribute(1, 3, GL_FLOAT, stride, offsetof(Vertex, normal));
    enableAttribute(2, 4, GL_UNSIGNED_BYTE, stride, offsetof(Vertex, color));
    enableAttribute(3, 2, GL_FLOAT, stride, offsetof(Vertex, u));
    // For single-texture vertices, attribute 4 is disabled and reads a constant (0, 0), so no
    // stale pointer from a Vertex2T draw is read.
    if (twoTCoords) {
        enableAttribute(4, 2, GL_FLOAT, stride, offsetof(Vertex2T, u2));
    } else {
        glDisableVertexAttribArray(4);
        glVertexAttrib2f(4, 0.f, 0.f);
    }
    glDrawElements(fan ? GL_TRIANGLE_FAN : GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
    ++m_drawCalls;
    if (m_renderTarget)
        m_renderTarget->markGpuDirty();
    m_batchInvalid = true;
}

// Draws one world-space line through the material program, unlit and solid, with the current depth
// settings.
void CVideoOpenGL::draw3DLine(const Vec3f& start, const Vec3f& end, ArgbColor color) {
    if (!m_initialized)
        return;
    flush2dBatch();
    // A fresh material is used, so only lighting, type and the two depth flags differ from its
    // defaults.
    Material material;
    material.lighting = false;
    material.materialType = EMT_SOLID;
    material.zBuffer = m_material.zBuffer;
    material.zWriteEnable = m_material.zWriteEnable;
    setMaterialStates(material, false);
    const Vertex v[2] = {Vertex(start, Vec3f(), color, 0, 0), Vertex(end, Vec3f(), color, 0, 0)};
    glBindVertexArray(m_vao3D);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo3D);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    enableAttribute(0, 3, GL_FLOAT, stride, offsetof(Vertex, pos));
    enableAttribute(2, 4, GL_UNSIGNED_BYTE, stride, offsetof(Vertex, color));
    // Disabled attributes read their current constant values instead of stale pointers from
    // earlier draws.
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(3);
    glDisableVertexAttribArray(4);
    glDrawArrays(GL_LINES, 0, 2);
    glBindVertexArray(0);
    ++m_drawCalls;
    m_batchInvalid = true;
}

// -------------------------------------------------------------------------------------- textures

ITexture* CVideoOpenGL::createDeviceDependentTexture(IImage* image) {
    // Returns null when GL setup failed or no image is given; a texture that is returned carries
    // the caller's reference.
    if (!image || !m_initialized)
        return nullptr;
    const bool quality32 = image->getColorFormat() == ECF_R8G8B8 || image->getColorFormat() == ECF_A8R8G8B8;
    ColorFormat format = ECF_A1R5G5B5;
    // The flags are checked in order: speed or 16-bit forces 16-bit, then 32-bit, then quality.
    // Quality gives 32-bit only for R8G8B8 and A8R8G8B8 images, and with no flag the default stays
    // 16-bit.
    if (getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED) || getTextureCreationFlag(ETCF_ALWAYS_16_BIT))
        format = ECF_A1R5G5B5;
    else if (getTextureCreationFlag(ETCF_ALWAYS_32_BIT))
        format = ECF_A8R8G8B8;
    else if (getTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY))
        format = quality32 ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
    const bool mipMaps = getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);
    auto* texture = new COpenGLTexture(image, format, mipMaps, m_contextToken);
    // If a 32-bit texture could not be made, one retry is made in 16 bits before giving up.
    if (!texture->isValid() && format == ECF_A8R8G8B8) {
        texture->drop();
        texture = new COpenGLTexture(image, ECF_A1R5G5B5, mipMaps, m_contextToken);
    }
    if (!texture->isValid()) {
        logText("Could not create OpenGL Texture.", ELL_WARNING);
        texture->drop();
        return nullptr;
    }
    return texture;
}

// Returns null for a non-positive size, before GL setup or when creation fails; otherwise the
// caller holds the only reference.
ITexture* CVideoOpenGL::addRenderTargetTexture(const Size2i& size) {
    if (!m_initialized || size.width <= 0 || size.height <= 0)
        return nullptr;
    auto* texture = new COpenGLTexture(size, true, m_contextToken);
    if (!texture->isValid()) {
        texture->drop();
        return nullptr;
    }
    return texture;
}

// Screen textures are render-target textures of the given size.
ITexture* CVideoOpenGL::createScreenTexture(const Size2i& size) { return addRenderTargetTexture(size); }

// A null texture returns drawing to the back buffer. Either way, the viewport becomes the whole
// target and can optionally be cleared.
bool CVideoOpenGL::setRenderTarget(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, ArgbColor color) {
    if (!m_initialized)
        return false;
    if (texture && !isOwnTexture(texture)) {
        logText("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    // Safe to cast: the texture is null or was just confirmed to be this driver's own.
    auto* target = static_cast<COpenGLTexture*>(texture);
    if (target && !target->isRenderTarget()) {
        logText("Fatal Error: Tried to set a non render target texture as render target.", ELL_ERROR);
        return false;
    }
    flush2dBatch();
    if (target) {
        const Size2i s = target->getSize();
        // A target larger than the screen is logged and still set.
        if (s.width > m_screenSize.width || s.height > m_screenSize.height)
            logText("Error: Tried to set a render target texture which is bigger than the screen.", ELL_ERROR);
        // Grabbing before dropping keeps a target alive when it is set again while already
        // current.
        target->grab();
        dropAndNull(m_renderTarget);
        m_renderTarget = target;
        glBindFramebuffer(GL_FRAMEBUFFER, target->getFramebuffer());
        m_viewPort = Rect2i(0, 0, s.width, s.height);
        target->markGpuDirty();
    } else {
        dropAndNull(m_renderTarget);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A viewport or scissor from before the switch is not restored; the viewport covers the
        // whole new target.
        m_viewPort = Rect2i(0, 0, m_screenSize.width, m_screenSize.height);
    }
    applyViewport();
    m_batchInvalid = true;
    if (clearBackBuffer || clearZBuffer) {
        GLbitfield mask = 0;
        if (clearBackBuffer) {
            const FloatColor f(color);
            glClearColor(f.r, f.g, f.b, f.a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        // As in beginScene, depth writes are opened so the clear reaches the depth buffer; the
        // stencil is not cleared here.
        if (clearZBuffer) {
            glDepthMask(GL_TRUE);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        glClear(mask);
    }
    return true;
}

// ------------------------------------------------------------------------- capture and screenshots

void CVideoOpenGL::captureScreenBuffer(int32_t surfaceIndex, const Rect2i& rect) {
    // Copies a region of the back buffer into surface surfaceIndex at the same position, flipping
    // rows so the surface counts from the top.
    if (!m_initialized)
        return;
    flush2dBatch();
    ITexture* surface = getSurface(surfaceIndex);
    if (!surface || int64_t(rect.getWidth()) * rect.getHeight() < 0) {
        logText("CVideoOpenGL::captureScreenBuffer invalid parameters", ELL_ERROR);
        return;
    }
    if (!isOwnTexture(surface)) {
        logText("Fatal Error: Tried to copy from a surface not owned by this driver.", ELL_ERROR);
        return;
    }
    auto* target = static_cast<COpenGLTexture*>(surface);
    // Render-screen units to back-buffer pixels.
    const float sx = m_renderSize.width > 0 ? float(m_screenSize.width) / float(m_renderSize.width) : 1.f;
    const float sy = m_renderSize.height > 0 ? float(m_screenSize.height) / float(m_renderSize.height) : 1.f;
    Rect2i r(int32_t(rect.upperLeft.x * sx), int32_t(rect.upperLeft.y * sy), int32_t(rect.lowerRight.x * sx),
             int32_t(rect.lowerRight.y * sy));
    const Size2i ts = target->getSize();
    // Clamped to both the screen and the surface; a region left with no area copies nothing.
    r = Rect2i(std::max(0, r.upperLeft.x), std::max(0, r.upperLeft.y),
               std::min({r.lowerRight.x, m_screenSize.width, ts.width}),
               std::min({r.lowerRight.y, m_screenSize.height, ts.height}));
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return;
    const int32_t h = m_screenSize.height;
    // The copy always reads the back buffer, even while a render target is set.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->getFramebuffer());
    // glBlitFramebuffer obeys the scissor test, so it is switched off; applyViewport below
    // switches it back on if needed.
    glDisable(GL_SCISSOR_TEST);
    // The back buffer counts rows from the bottom, the surface from the top.
    glBlitFramebuffer(r.upperLeft.x, h - r.upperLeft.y, r.lowerRight.x, h - r.lowerRight.y, r.upperLeft.x,
                      r.upperLeft.y, r.lowerRight.x, r.lowerRight.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The draw target in use before the copy is bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, m_renderTarget ? m_renderTarget->getFramebuffer() : 0);
    applyViewport();
    target->markGpuDirty();
}

// Returns the pixels of area from the current target, top row first, one 0xAARRGGBB value per
// pixel. A non-positive area gives an empty vector.
std::vector<uint32_t> CVideoOpenGL::readPixels(const Rect2i& area) {
    std::vector<uint32_t> out;
    if (!m_initialized || area.getWidth() <= 0 || area.getHeight() <= 0)
        return out;
    flush2dBatch();
    const int32_t w = area.getWidth(), h = area.getHeight();
    out.resize(size_t(w) * h);
    std::vector<uint32_t> rows(out.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer counts rows from the bottom: on a 600-pixel-high screen, area rows 100..150
    // start at GL y = 450. Render targets are already top-down.
    const int32_t y = m_renderTarget ? area.upperLeft.y : m_screenSize.height - area.lowerRight.y;
    glReadPixels(area.upperLeft.x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    for (int32_t row = 0; row < h; ++row) {
        // Back-buffer rows are reversed while copying; render-target rows keep their order.
        const int32_t from = m_renderTarget ? row : h - 1 - row;
        std::copy_n(rows.data() + size_t(from) * w, w, out.data() + size_t(row) * w);
    }
    return out;
}

// Compresses top-down RGB rows to JPEG in memory, then writes the bytes through the file system if
// there is one, or straight to a file otherwise.
bool CVideoOpenGL::writeJpeg(const stringc& fileName, const std::vector<uint8_t>& rgb, int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the buffer itself; it is released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 100 with baseline-compatible tables.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    bool ok = false;
    // Success means every compressed byte was written.
    io::IWriteFile* file =
        m_fileSystem ? m_fileSystem->createAndWriteFile(fileName, false) : io::createWriteFile(fileName, false);
    if (file) {
        ok = file->write(buffer, int32_t(size)) == int32_t(size);
        file->drop();
    }
    // Freed on every path, including when the file could not be opened.
    free(buffer);
    return ok;
}

// Writes the current back buffer as a JPEG. Outside a frame, true only means the request was
// queued for endScene.
bool CVideoOpenGL::writeScreenshot(const char* folder, const char* prefix) {
    if (!m_initialized)
        return false;
    // Only the latest request between frames is kept; an earlier folder and prefix are replaced.
    if (!m_inFrame) {
        // Between frames the back buffer holds nothing defined after the swap: take the next
        // frame just before it is presented.
        m_screenshotPending = true;
        m_pendingFolder = folder ? folder : "";
        m_pendingPrefix = prefix ? prefix : "";
        return true;
    }
    flush2dBatch();
    // The whole screen is read, whatever the viewport or render target.
    const int32_t w = m_screenSize.width, h = m_screenSize.height;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<uint32_t> pixels(size_t(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV, each value reads as 0xAARRGGBB.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_renderTarget ? m_renderTarget->getFramebuffer() : 0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Rows are reversed into top-down order, and each pixel keeps red, green and blue from bits
    // 16, 8 and 0.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* src = pixels.data() + size_t(h - 1 - y) * w;
        uint8_t* dst = rgb.data() + size_t(y) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            dst[x * 3 + 0] = uint8_t(src[x] >> 16);
            dst[x * 3 + 1] = uint8_t(src[x] >> 8);
            dst[x * 3 + 2] = uint8_t(src[x]);
        }
    }
    // strftime's %y%m%d writes six digits, which fit the 16-byte buffer.
    char date[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "%y%m%d", &local);
    // The folder is joined without a separator, so it must end in one. Without a prefix, a name
    // looks like Screen-YYMMDD-03.jpg.
    const stringc base = stringc(folder ? folder : "") + (prefix ? prefix : "Screen-") + date;
    stringc name;
    for (int n = 0;; ++n) {
        char counter[16];
        // Counters 0..9 get a leading zero (-00 to -09); from 10 on they are written as they are
        // (-10, -123).
        std::snprintf(counter, sizeof(counter), n <= 9 ? "-0%d" : "-%d", n);
        name = base + counter + ".jpg";
        const bool exists = m_fileSystem ? m_fileSystem->existFile(name, false) : std::filesystem::exists(name);
        // The first free name is taken. If none is free, the loop stops at counter 100000 and that
        // name is overwritten.
        if (!exists || n >= 100000)
            break;
    }
    return writeJpeg(name, rgb, w, h);
}

} // namespace brindle::video
