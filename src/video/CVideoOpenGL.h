#pragma once
#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "video/COpenGLFramePacer.h"
#include "video/COpenGLMaterialUniforms.h"
#include "video/COpenGLShaderProgram.h"
#include "video/CVideoNull.h"
#include "video/IMaterialRenderer.h"

struct SDL_Window;

namespace brindle::video {

class COpenGLTexture;
class COpenGLShaderMaterialRenderer;

// The driver on OpenGL 3.3 core over an SDL GL context. 2D images are collected into a batch
// of up to 1024 triangles that is drawn with one call; the fixed material types are emulated by
// one GLSL program. Render targets and post-processing surfaces are framebuffer objects.
class CVideoOpenGL : public CVideoNull, public IMaterialRendererServices {
public:
    // window is the SDL_Window* (created with SDL_WINDOW_OPENGL). Check isInitialized().
    CVideoOpenGL(io::IFileSystem* fileSystem, const Size2i& screenSize, void* window, bool fullscreen,
                 bool stencil, bool vsync);
    ~CVideoOpenGL() override;
    bool isInitialized() const { return m_initialized; }

    // IDeviceVideoDriver
    void onResize(const Size2i& size) override;
    bool setFullscreen(bool on) override;

    // IVideoDriver
    bool beginScene(bool clearBackBuffer, bool clearZBuffer, ArgbColor color) override;
    void clearScreen(bool clearZBuffer, ArgbColor color) override;
    bool endScene() override;
    bool queryFeature(DriverFeature feature) const override;
    void setMaterial(const Material& material) override;
    ITexture* addRenderTargetTexture(const Size2i& size) override;
    ITexture* createScreenTexture(const Size2i& size) override;
    bool setRenderTarget(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, ArgbColor color) override;
    void setViewPort(const Rect2i& area) override;
    void draw3DLine(const Vec3f& start, const Vec3f& end, ArgbColor color) override;
    void draw2DImageQuad(ITexture* texture, const Pos2f& ul, const Pos2f& ur, const Pos2f& ll, const Pos2f& lr,
                         const Rect2i& sourceRect, const ArgbColor* colors, bool useAlpha) override;
    void draw2DImageQuadI(ITexture* texture, const Pos2i& ul, const Pos2i& ur, const Pos2i& ll, const Pos2i& lr,
                          const Rect2i& sourceRect, const ArgbColor* colors, bool useAlpha) override;
    void draw2DTriangles(ITexture* texture, const Pos2f* positions, const Pos2f* texCoords, const ArgbColor* colors,
                         const uint32_t* indices, int32_t vertexCount, int32_t indexCount) override;
    void draw2DSprites(ITexture* texture, const Rect2i& sourceRect, const Pos2i& offset, const S2DSprite* sprites,
                       int32_t count, bool useAlpha) override;
    void draw2DLine(const Pos2i& start, const Pos2i& end, ArgbColor color) override;
    void draw2DLineF(const Pos2f& start, const Pos2f& end, ArgbColor color) override;
    int32_t getMaximalDynamicLightAmount() const override { return 8; }
    stringw getName() const override { return u"OpenGL"; }
    SExposedVideoData getExposedVideoData() override;
    int getDriverType() const override { return 4; }
    void setScissorClip(const Rect2i* rect) override;
    IGPUProgrammingServices* getGPUProgrammingServices() override { return this; }
    IPostProcessingServices* getPostProcessingServices() override { return this; }
    bool writeScreenshot(const char* folder, const char* prefix) override;
    void draw2DPostProcessQuad(const Rect2i& destRect, const Rect2i& sourceRect, const Size2i& textureSize,
                               const Rect2i* secondRect, const Size2i* secondTextureSize) override;
    bool needs2dFlush(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount) override;
    void flush2dBatch() override;
    ITexture* createDeviceDependentTexture(IImage* image) override;

    // IPostProcessingServices
    void captureScreenBuffer(int32_t surfaceIndex, const Rect2i& rect) override;
    using CVideoNull::captureScreenBuffer;

    // IGPUProgrammingServices (CVideoOpenGLShaders.cpp); the file forms come from CVideoNull.
    int32_t addShaderMaterial(const char* vertexShaderProgram, const char* pixelShaderProgram,
                              IShaderConstantSetCallBack* callback, int32_t baseMaterial, int32_t userData) override;
    int32_t addHighLevelShaderMaterial(const char* vertexShaderProgram, const char* vertexShaderEntryPointName,
                                       int vsCompileTarget, const char* pixelShaderProgram,
                                       const char* pixelShaderEntryPointName, int psCompileTarget,
                                       IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                       int32_t userData) override;
    int32_t addCgShaderMaterial(const char* vertexShaderProgram, const char* vertexShaderEntryPointName,
                                const char* pixelShaderProgram, const char* pixelShaderEntryPointName,
                                IShaderConstantSetCallBack* callback, int32_t baseMaterial, int32_t userData) override;
    using CVideoNull::addCgShaderMaterialFromFiles;
    using CVideoNull::addHighLevelShaderMaterialFromFiles;
    using CVideoNull::addShaderMaterialFromFiles;
    void setBumpEnvironment(int32_t stage, float m00, float m01, float m10, float m11, float luminanceScale,
                            float luminanceOffset) override;
    // Linked shader programs held by the source-text cache.
    size_t shaderProgramCount() const { return m_shaderPrograms.size(); }

    // IMaterialRendererServices: the constant calls reach the shader material being set.
    void setBasicRenderStates(const Material& material, const Material& lastMaterial,
                              bool resetAllRenderstates) override;
    void setVertexShaderConstant(const float* data, int32_t startRegister, int32_t constantAmount) override;
    bool setVertexShaderConstant(const char* name, const float* floats, int32_t count) override;
    void setPixelShaderConstant(const float* data, int32_t startRegister, int32_t constantAmount) override;
    bool setPixelShaderConstant(const char* name, const float* floats, int32_t count) override;
    IVideoDriver* getVideoDriver() override { return this; }

    // The back buffer (or current render target) as rows of ArgbColor, top row first.
    std::vector<uint32_t> readPixels(const Rect2i& area);

    // Whether small textured quads may be drawn as points (on by default; the two ways give
    // the same pixels, so this is for comparing them).
    void setSmallQuadsAsPoints(bool on) {
        flush2dBatch();
        m_smallQuadsAsPoints = on;
    }

    // Frames handed to GL whose drawing is not known to be finished (at most two after endScene).
    size_t framesInFlight() const { return m_framePacer.framesInFlight(); }

protected:
    void drawClipped2DImage(ITexture* texture, const Rect2i& destRect, const Rect2i& sourceRect,
                            const ArgbColor* colors, bool useAlpha) override;
    void drawClipped2DRectangle(ArgbColor color, const Rect2i& rect) override;
    void drawVertexPrimitiveList(const void* vertices, int32_t vertexCount, const uint16_t* indexList,
                                 int32_t triangleCount, bool twoTCoords, bool fan) override;

private:
    struct S2DVertex {
        float x, y, u, v;
        uint32_t color;
        float clampX0, clampY0, clampX1, clampY1;
    };
    // One small quad of the point batch (see the point quad programs).
    struct SPointQuad {
        float upperLeftX, upperLeftY, upperRightX, upperRightY;
        uint32_t color;
        float lowerLeftX, lowerLeftY, u0, v0, u1, v1;
        float clampX0, clampY0, clampX1, clampY1;
    };
    bool initGL(bool vsync);
    // Registers a shader material on a linked program; the base type is clamped to the fixed ones.
    int32_t addShaderRenderer(COpenGLShaderMaterialRenderer* renderer);
    IMaterialRenderer* baseRenderer(int32_t& baseMaterial);
    // HLSL or Cg programs through glslang and SPIRV-Cross.
    int32_t addHighLevelMaterial(bool cg, const char* vertexProgram, const char* vertexEntry,
                                 const char* pixelProgram, const char* pixelEntry,
                                 IShaderConstantSetCallBack* callback, int32_t baseMaterial, int32_t userData);
    GLuint compileProgram(const char* vs, const char* fs);
    bool isOwnTexture(ITexture* texture) const { return texture && texture->getDriverType() == getDriverType(); }
    void applyViewport();
    // Prepares the batch for triangleCount more triangles of this kind (flushing when needed).
    void beginBatch(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount);
    // Whether this quad of the current batch's texture may go to the GPU as a point.
    bool drawsAsPoint(const Pos2f device[4], const ArgbColor colors[4]) const;
    // Makes the batch a triangle batch before triangles are added: a short row of points
    // becomes triangles, a long one is drawn first.
    void leavePointBatch();
    // The batch's points as two triangles each, in the same order.
    void pointsToTriangles();
    // Draws the batch's triangles before the row of small quads at its end, which then stays
    // as the batch's points.
    void splitPointRun();
    // Draws the batch as it is (one draw call), without emptying it.
    void drawBatch();
    // Flushes a batch that cannot take more triangles; a row of small quads at its end goes on
    // in the next one, so where batches end does not change how the row is drawn.
    void flushFullBatch();
    // Four vertices and two triangles of a quad; corners upper-left, upper-right, lower-right,
    // lower-left in device coordinates, colours in that order too.
    void appendTriangleQuad(const Pos2f device[4], float u0, float u1, float v0, float v1, const uint32_t colors[4],
                            const float clamp[4]);
    // Texture coordinates of a source rectangle and the clamp that keeps filtering inside it.
    struct SQuadSource {
        float u0, u1, v0, v1;
        float clampX0, clampY0, clampX1, clampY1;
        bool empty; // no width or no height
    };
    static SQuadSource quadSource(const Rect2i& sourceRect, const Size2i& textureSize);
    void addQuad(const Pos2f corners[4], const Rect2i& sourceRect, const Size2i& textureSize,
                 const ArgbColor* colors) {
        appendQuad(quadSource(sourceRect, textureSize), corners, colors);
    }
    // corners: upper-left, upper-right, lower-right, lower-left (screen); colours as addQuad.
    void appendQuad(const SQuadSource& source, const Pos2f corners[4], const ArgbColor* colors) {
        Pos2f device[4];
        toDeviceCorners(corners, device);
        appendDeviceQuad(source, device, colors);
    }
    // Screen corners of a quad in device coordinates.
    void toDeviceCorners(const Pos2f corners[4], Pos2f device[4]) const {
        for (int i = 0; i < 4; ++i)
            device[i] = Pos2f(toDeviceX(corners[i].x), toDeviceY(corners[i].y));
    }
    // The same with the corners in device coordinates.
    void appendDeviceQuad(const SQuadSource& source, const Pos2f device[4], const ArgbColor* colors);
    void set2DStates(ITexture* texture, bool useAlpha);
    // Applies the material (or the 2D use of it); is2d selects identity transforms, no lighting.
    void setMaterialStates(const Material& material, bool is2d);
    void bindTexture(int stage, ITexture* texture, bool bilinear, bool trilinear, bool mirrorU, bool mirrorV,
                     bool clampEdges);
    void drawImmediate2D(const S2DVertex* vertices, int32_t count, GLenum primitive);
    void uploadLights(const SMaterialUniforms& uniforms);
    bool writeJpeg(const stringc& fileName, const std::vector<uint8_t>& rgb, int width, int height);

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    std::shared_ptr<void> m_contextToken = std::make_shared<int>(0); // see COpenGLTexture
    bool m_initialized = false;
    bool m_stencil = false;
    bool m_inFrame = false;
    COpenGLFramePacer m_framePacer;
    bool m_screenshotPending = false;
    stringc m_pendingFolder, m_pendingPrefix;

    // The 2D programs by mode: 0 untextured, 1 textured, 2 textured with texture alpha.
    struct S2DProgram {
        GLuint program = 0;
        GLint flipY = -1;
    };
    S2DProgram m_programs2D[3];
    struct SPointProgram {
        GLuint program = 0;
        GLint flipY = -1, halfViewport = -1;
    };
    SPointProgram m_pointPrograms[2]; // by texture alpha
    GLuint m_vaoPoints = 0, m_vboPoints = 0;
    SMaterialUniforms m_p3;
    GLuint m_vao2D = 0, m_vbo2D = 0, m_ibo2D = 0;
    GLuint m_vao2DQuads = 0, m_ibo2DQuads = 0; // the 2D vertices with the quads' fixed indices
    GLuint m_vao3D = 0, m_vbo3D = 0, m_ibo3D = 0;

    // The 2D batch.
    static constexpr int32_t kBatchTriangles = 1024;
    // A batch of sprites from draw2DSprites may grow further: they come in large runs, and
    // fewer, larger uploads cost less. Two triangles per sprite, four vertices: the indices
    // stay within 16 bits.
    static constexpr int32_t kSpriteBatchTriangles = 32000;
    int32_t m_batchLimit = kBatchTriangles;
    std::vector<S2DVertex> m_batchVertices;
    std::vector<uint16_t> m_batchIndices;
    // In a point batch its quads; in a triangle batch the point form of the small quads at its
    // end that came in a row (their triangles start at m_pointRunVertex, m_pointRunIndex).
    std::vector<SPointQuad> m_batchPoints;
    size_t m_pointRunVertex = 0, m_pointRunIndex = 0;
    bool m_batchAsPoints = false;
    // The batch's triangles are quads only, added in order (their indices are the fixed ones).
    bool m_batchOfQuads = true;
    // The row of small quads being added has reached kPointRun (it goes as points, also after
    // the batch it began in was full).
    bool m_pointRunLong = false;
    // Small quads in a row among triangles go as triangles in the same draw call, which keeps
    // their order with the large quads around them (one batch for a whole GUI picture: its
    // corners are small, its edges large). This many in a row leave the triangles as points of
    // their own draw call, and a point batch this long is drawn before the first large quad
    // rather than turned into triangles: long rows of small quads (sprite floods, particles) keep
    // the cheaper points.
    static constexpr size_t kPointRun = 64;
    bool m_smallQuadsAsPoints = true;
    // Largest bounding-box side in pixels of a quad drawn as a point: beyond a few pixels the
    // triangles' per-pixel work outweighs their per-primitive cost.
    static constexpr float kMaxPointQuadPixels = 16.f;
    ITexture* m_batchTexture = nullptr;
    bool m_batchAlpha = false;
    int m_batchMode = E2DM_NONE;
    int32_t m_batchTriangleCount = 0;

    COpenGLTexture* m_renderTarget = nullptr; // grabbed while set
    bool m_scissorOn = false;
    Rect2i m_scissor;
    int32_t m_lastMaterialType = -1;

    // Shader programs by the source texts (and entry names, targets) they were made from.
    std::map<std::string, std::shared_ptr<COpenGLShaderProgram>> m_shaderPrograms;
    // The shader material whose constant callback is running (null outside it).
    COpenGLShaderMaterialRenderer* m_activeShader = nullptr;
    // The texture stages' bump matrices and luminance scale and offset (setBumpEnvironment).
    float m_bumpMatrix[8][4] = {};
    float m_bumpLuminance[8][2] = {};
};

} // namespace brindle::video
