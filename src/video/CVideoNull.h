#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "io/CFileStamps.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IPostProcessingServices.h"
#include "video/IVideoDriver.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

// The driver logic that does not depend on a graphics API: caches, image loading, the 2D
// mapping, clipping, colour keys, the material renderer registry, post-processing surfaces,
// fog and light bookkeeping, frame statistics. Its own drawing operations draw nothing, so it
// also serves headless runs. Backends override the protected draw* hooks.
class CVideoNull : public IVideoDriver, public IPostProcessingServices, public IGPUProgrammingServices {
public:
    // Grabs the file system (may be null: files are then opened from disk by name).
    CVideoNull(io::IFileSystem* fileSystem, const Size2i& screenSize);
    ~CVideoNull() override;

    // IDeviceVideoDriver
    void onResize(const Size2i& size) override;
    bool isFullscreen() const override { return m_fullscreen; }
    bool setFullscreen(bool on) override { return false; }
    Size2i getRenderScreenSize() const override { return m_renderSize; }

    // IVideoDriver
    bool beginScene(bool clearBackBuffer, bool clearZBuffer, ArgbColor color) override;
    void clearScreen(bool clearZBuffer, ArgbColor color) override {}
    bool endScene() override;
    bool queryFeature(DriverFeature feature) const override { return false; }
    void setTransform(TransformState state, const Matrix4& mat) override;
    const Matrix4& getTransform(TransformState state) const override;
    void setMaterial(const Material& material) override { m_material = material; }
    void setUseMaterialFor2d(bool on) override;
    void invalidate2dBatch() override { m_batchInvalid = true; }
    ITexture* getTexture(io::IReadFile* file) override;
    ITexture* getTexture(const stringc& fileName) override;
    ITexture* addTexture(const stringc& name, IImage* image) override;
    ITexture* addTexture(const Size2i& size, const stringc& name, ColorFormat format) override;
    void removeTexture(const stringc& name) override;
    void removeTexture(ITexture* texture) override;
    void removeAllTextures() override;
    int32_t getTextureCount() const override { return int32_t(m_textures.size()); }
    ISpritePackage* getSpritePackage(const stringc& fileName, int option) override;
    void removeSpritePackage(const stringc& name) override;
    void removeAllSpritePackages() override;
    int32_t dropChangedFiles() override;
    IParticlePackage* getParticlePackage(const stringc& fileName) override;
    void removeParticlePackage(const stringc& name) override;
    void removeAllParticlePackages() override;
    void makeColorKeyTexture(ITexture* texture, Pos2i colorKeyPixelPos) override;
    void makeColorKeyTexture(ITexture* texture, ArgbColor color) override;
    ITexture* addRenderTargetTexture(const Size2i& size) override { return nullptr; }
    ITexture* createScreenTexture(const Size2i& size) override;
    bool setRenderTarget(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, ArgbColor color) override {
        return false;
    }
    void setViewPort(const Rect2i& area) override { m_viewPort = area; }
    const Rect2i& getViewPort() const override { return m_viewPort; }
    void drawIndexedTriangleList2T(const Vertex2T* vertices, int32_t vertexCount, const uint16_t* indexList,
                                   int32_t triangleCount) override;
    void drawIndexedTriangleList(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                 int32_t triangleCount) override;
    void drawIndexedTriangleFan2T(const Vertex2T* vertices, int32_t vertexCount, const uint16_t* indexList,
                                  int32_t triangleCount) override;
    void drawIndexedTriangleFan(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                int32_t triangleCount) override;
    void draw3DLine(const Vec3f& start, const Vec3f& end, ArgbColor color) override {}
    void draw3DTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, ArgbColor color) override;
    void draw3DBox(const Box3f& box, ArgbColor color) override;
    void draw2DImageQuad(ITexture* texture, const Pos2f& ul, const Pos2f& ur, const Pos2f& ll, const Pos2f& lr,
                         const Rect2i& sourceRect, const ArgbColor* colors, bool useAlpha) override {}
    void draw2DImageQuadI(ITexture* texture, const Pos2i& ul, const Pos2i& ur, const Pos2i& ll, const Pos2i& lr,
                          const Rect2i& sourceRect, const ArgbColor* colors, bool useAlpha) override {}
    // Here each sprite goes through draw2DImageQuad.
    void draw2DSprites(ITexture* texture, const Rect2i& sourceRect, const Pos2i& offset, const S2DSprite* sprites,
                       int32_t count, bool useAlpha) override;
    void draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect, const Rect2i* clipRect,
                     const ArgbColor* colors, bool useAlpha) override;
    void draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect, const Rect2i* clipRect,
                     ArgbColor color, bool useAlpha) override;
    void draw2DImage(ITexture* texture, const Pos2i& destPos) override;
    void draw2DImageScaled(ITexture* texture, const Pos2f& destPos, const Rect2i& sourceRect, float scale,
                           ArgbColor color, bool useAlpha) override;
    void draw2DRectangle(ArgbColor color, const Rect2i& pos, const Rect2i* clip = nullptr) override;
    void draw2DTriangles(ITexture* texture, const Pos2f* positions, const Pos2f* texCoords, const ArgbColor* colors,
                         const uint32_t* indices, int32_t vertexCount, int32_t indexCount) override {}
    void draw2DLine(const Pos2i& start, const Pos2i& end, ArgbColor color) override {}
    void draw2DLineF(const Pos2f& start, const Pos2f& end, ArgbColor color) override {}
    void drawBezier(const Pos2f& start, const Pos2f& end, const Pos2f& startTangent, const Pos2f& endTangent,
                    float segments, ArgbColor color) override;
    void drawHermite(const Pos2f& start, const Pos2f& end, const Pos2f& startTangent, const Pos2f& endTangent,
                     float segments, ArgbColor color) override;
    void drawStencilShadowVolume(const Vec3f* triangles, int32_t count, bool zfail) override {}
    void drawStencilShadow(bool clearStencilBuffer, ArgbColor leftUpEdge, ArgbColor rightUpEdge,
                           ArgbColor leftDownEdge, ArgbColor rightDownEdge) override {}
    void drawMeshBuffer(const kiln::scene::IMeshBuffer* mb) override;
    void setFog(ArgbColor color, bool linearFog, float start, float end, float density, bool pixelFog,
                bool rangeFog) override;
    Size2i getScreenSize() const override { return m_screenSize; }
    int32_t getFPS() const override { return m_fps; }
    int32_t getPrimitiveCountDrawn() const override { return m_primitivesDrawn; }
    int32_t getPrimitiveCountInFrame() const override { return m_primitivesInFrame; }
    void deleteAllDynamicLights() override { m_lights.clear(); }
    void addDynamicLight(const DynamicLight& light) override { m_lights.push_back(light); }
    void setAmbientLight(const FloatColor& color) override { m_ambientLight = color; }
    int32_t getMaximalDynamicLightAmount() const override { return 0; }
    int32_t getDynamicLightCount() const override { return int32_t(m_lights.size()); }
    const DynamicLight* getDynamicLight(int32_t index) const override;
    stringw getName() const override { return u"NullDevice"; }
    void addExternalImageLoader(IImageLoader* loader) override;
    int32_t getMaximalPrimitiveCount() const override { return 65535; }
    void setTextureCreationFlag(TextureCreationFlag flag, bool enabled) override;
    bool getTextureCreationFlag(TextureCreationFlag flag) const override { return (m_textureFlags & flag) != 0; }
    IImage* createImageFromFile(io::IReadFile* file) override;
    IImage* createImageFromFile(const stringc& fileName) override;
    IImage* createImageFromData(ColorFormat format, const Size2i& size, const void* data) override;
    int32_t addMaterialRenderer(IMaterialRenderer* renderer, const char* name) override;
    void setMaterialRendererName(int32_t index, const char* name) override;
    IMaterialRenderer* getMaterialRenderer(int32_t index) override;
    SExposedVideoData getExposedVideoData() override { return {}; }
    int getDriverType() const override { return 0; }
    void setScissorClip(const Rect2i* rect) override {}
    void setRenderScreenSize(int32_t width, int32_t height) override;
    void setForcePointSampling(bool on) override;
    IGPUProgrammingServices* getGPUProgrammingServices() override { return nullptr; }
    IPostProcessingServices* getPostProcessingServices() override { return nullptr; }
    io::IFileSystem* getFileSystem() const override { return m_fileSystem; }
    bool writeScreenshot(const char* folder, const char* prefix) override { return false; }
    void draw2DPostProcessQuad(const Rect2i& destRect, const Rect2i& sourceRect, const Size2i& textureSize,
                               const Rect2i* secondRect, const Size2i* secondTextureSize) override {}
    bool needs2dFlush(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount) override { return false; }
    void flush2dBatch() override {}
    void set2dOrigin(int32_t x, int32_t y) override;
    ISpritePackage* findSpritePackage(const stringc& name) override;
    IParticlePackage* findParticlePackage(const stringc& name) override;
    ITexture* createDeviceDependentTexture(IImage* image) override;

    // IPostProcessingServices
    void allocateSurfaces(int32_t count) override;
    void releaseSurfaces() override;
    void captureScreenBuffer(int32_t surfaceIndex, const Rect2i& rect) override;
    void captureScreenBuffer(int32_t surfaceIndex) override;
    ITexture* getSurface(int32_t index) override;
    void renderSurface(int32_t materialType, const Rect2i& destRect, const Rect2i* sourceRect,
                       const Rect2i* secondRect, int32_t inputIndex) override;
    void renderSurface(int32_t materialType) override;
    void setInputTexture(int32_t stage, ITexture* texture) override;
    int32_t getSurfaceCount() const { return m_surfaceCount; }
    ITexture* getInputTexture(int32_t stage) const { return stage >= 0 && stage < 2 ? m_inputTextures[stage] : nullptr; }

    // IGPUProgrammingServices: this driver has no shader compiler; the three source-text forms
    // say so. The file forms read the files and hand their text to the source-text forms.
    int32_t addHighLevelShaderMaterial(const char*, const char*, int, const char*, const char*, int,
                                       IShaderConstantSetCallBack*, int32_t, int32_t) override;
    int32_t addHighLevelShaderMaterialFromFiles(io::IReadFile*, const char*, int, io::IReadFile*, const char*, int,
                                                IShaderConstantSetCallBack*, int32_t, int32_t) override;
    int32_t addHighLevelShaderMaterialFromFiles(const char*, const char*, int, const char*, const char*, int,
                                                IShaderConstantSetCallBack*, int32_t, int32_t) override;
    int32_t addShaderMaterial(const char*, const char*, IShaderConstantSetCallBack*, int32_t, int32_t) override;
    int32_t addShaderMaterialFromFiles(const char*, const char*, IShaderConstantSetCallBack*, int32_t,
                                       int32_t) override;
    int32_t addShaderMaterialFromFiles(io::IReadFile*, io::IReadFile*, IShaderConstantSetCallBack*, int32_t,
                                       int32_t) override;
    int32_t addCgShaderMaterial(const char*, const char*, const char*, const char*, IShaderConstantSetCallBack*,
                                int32_t, int32_t) override;
    int32_t addCgShaderMaterialFromFiles(io::IReadFile*, const char*, io::IReadFile*, const char*,
                                         IShaderConstantSetCallBack*, int32_t, int32_t) override;
    int32_t addCgShaderMaterialFromFiles(const char*, const char*, const char*, const char*,
                                         IShaderConstantSetCallBack*, int32_t, int32_t) override;

    // The 2D mapping: a render-screen point to normalised device coordinates.
    float toDeviceX(float x) const { return (x + float(m_offsetX)) * m_invHalfWidth; }
    float toDeviceY(float y) const { return (float(m_offsetY) - y) * m_invHalfHeight; }

protected:
    // Reads the named shader program files whole (a null name is left out); false after the
    // warning when a named file does not open, and after the stage's failure line (failed: vertex,
    // pixel) when a file holds binary data rather than program text.
    bool readShaderFiles(const char* vertexFileName, const char* pixelFileName, std::string& vertexText,
                         std::string& pixelText, const char* const failed[2]);
    // The same for open files; a null file is left out (has[stage] false).
    bool readShaderFiles(io::IReadFile* vertexFile, io::IReadFile* pixelFile, std::string& vertexText,
                         std::string& pixelText, bool has[2], const char* const failed[2]);
    // Reads a file named by an #include line of the vertex or pixel program being made from a
    // file: the name is taken relative to that program's folder and may not leave it (no
    // absolute names, no "..").
    bool readProgramInclude(bool pixel, const std::string& name, std::string& text, std::string& error);
    // The folders of the program files being made into a material (only while that runs).
    std::string m_programFolder[2];
    bool m_programFromFile[2] = {false, false};
    // Opens a file through the file system, or from disk when there is none.
    io::IReadFile* openFile(const stringc& name);
    // Logs and returns false when vertexCount is above the maximum + 1.
    bool checkPrimitiveCount(int32_t vertexCount);
    // Called by draw2DImage after clipping; destRect and sourceRect have the same size.
    virtual void drawClipped2DImage(ITexture* texture, const Rect2i& destRect, const Rect2i& sourceRect,
                                    const ArgbColor* colors, bool useAlpha) {}
    // Called by draw2DRectangle after clipping.
    virtual void drawClipped2DRectangle(ArgbColor color, const Rect2i& rect) {}
    // Backend part of an indexed draw that passed the primitive check (counted already).
    virtual void drawVertexPrimitiveList(const void* vertices, int32_t vertexCount, const uint16_t* indexList,
                                         int32_t triangleCount, bool twoTCoords, bool fan) {}
    // The primitive check, the frame's primitive count and the backend draw of every indexed draw.
    void drawCheckedPrimitives(const void* vertices, int32_t vertexCount, const uint16_t* indexList,
                               int32_t triangleCount, bool twoTCoords, bool fan);

    io::IFileSystem* m_fileSystem;
    Rect2i m_viewPort;
    Size2i m_screenSize;
    Size2i m_renderSize;
    int32_t m_offsetX = 0, m_offsetY = 0;
    float m_invHalfWidth = 1.f, m_invHalfHeight = 1.f;

    // A name may be added twice (addTexture); the older entry stays alive and is found first.
    std::multimap<stringc, ITexture*> m_textures;
    std::map<stringc, ISpritePackage*> m_spritePackages;
    std::map<stringc, IParticlePackage*> m_particlePackages;
    // How the files of the cached textures ("t" + key), sprite packages ("s" + key) and
    // particle packages ("p" + key) looked when loaded.
    io::CFileStamps m_loadedFiles;
    std::vector<std::pair<stringc, IMaterialRenderer*>> m_materialRenderers;
    std::vector<IImageLoader*> m_loaders;
    std::vector<DynamicLight> m_lights;
    FloatColor m_ambientLight;

    uint32_t m_textureFlags = ETCF_OPTIMIZED_FOR_SPEED;
    struct Fog {
        ArgbColor color{0x00FFFFFF};
        bool linear = true;
        float start = 50.f, end = 100.f, density = 0.01f;
        bool pixelFog = false, rangeFog = false;
    } m_fog;

    static constexpr int32_t kMaxSurfaces = 8;
    ITexture* m_surfaces[kMaxSurfaces] = {};
    int32_t m_surfaceCount = 0;
    ITexture* m_inputTextures[2] = {};
    ArgbColor m_postProcessColors[4] = {0x00000000, 0x0000FF00, 0x00FFFF00, 0x00FF0000}; // ul, ur, lr, ll

    Material m_material;
    Matrix4 m_transforms[ETS_COUNT];
    bool m_useMaterialFor2d = false;
    bool m_forcePointSampling = false;
    bool m_batchInvalid = true;
    bool m_fullscreen = false;

    int32_t m_fps = 0;
    int32_t m_framesCounted = 0;
    std::chrono::steady_clock::time_point m_fpsStart;
    int32_t m_primitivesInFrame = 0;
    int32_t m_primitivesDrawn = 0;
};

} // namespace brindle::video
