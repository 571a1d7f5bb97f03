#pragma once
// The one rendering interface. CVideoNull implements the API-independent part (caches, image
// loading, the 2D mapping, colour keys, post-processing bookkeeping); CVideoOpenGL draws.
// The device only knows the IDeviceVideoDriver facet; callers static_cast it to this.
#include <cstdint>
#include <functional>

#include "core/Math2D.h"
#include "core/Strings.h"
#include "device/DeviceServices.h"
#include "video/IImage.h"
#include "video/ITexture.h"
#include "video/Material.h"
#include "video/VideoTypes.h"

namespace kiln::io {
class IFileSystem;
class IReadFile;
} // namespace kiln::io

namespace kiln::scene {
class IMeshBuffer;
}

namespace kiln::video {

class IMaterialRenderer;
class IGPUProgrammingServices;
class IPostProcessingServices;
// Declared in video/content; the driver only caches them (see contentPackageFactories()).
class ISpritePackage;
class IParticlePackage;

// Modes of the 2D batch: textured triangles, and post-process quads with two coordinate sets.
enum Batch2dMode : int {
    E2DM_NONE = 0,
    E2DM_TRIANGLES = 1,
    E2DM_POSTPROCESS = 2,
};

// One sprite of draw2DSprites: the point (x, y) of its frame goes to
// (originX + xx * x + xy * y, originY + yx * x + yy * y) on the screen.
struct S2DSprite {
    float originX, originY;
    float xx, xy, yx, yy;
    ArgbColor color;
};

class IVideoDriver : public IDeviceVideoDriver {
public:
    // Starts a frame: resets the primitive counter, clears as asked.
    virtual bool beginScene(bool clearBackBuffer = true, bool clearZBuffer = true, ArgbColor color = 0xFF000000) = 0;
    virtual void clearScreen(bool clearZBuffer, ArgbColor color) = 0;
    // Ends the frame: frame rate, 2D flush, primitive count, present.
    virtual bool endScene() = 0;
    virtual bool queryFeature(DriverFeature feature) const = 0;
    virtual void setTransform(TransformState state, const Matrix4& mat) = 0;
    virtual const Matrix4& getTransform(TransformState state) const = 0;
    virtual void setMaterial(const Material& material) = 0;
    // When on, 2D drawing uses the current material instead of the built-in 2D states.
    virtual void setUseMaterialFor2d(bool on) = 0;
    // The next 2D draw flushes the batch and re-applies the 2D states.
    virtual void invalidate2dBatch() = 0;

    // Cached loads: the cache keeps the reference; the caller gets none.
    virtual ITexture* getTexture(io::IReadFile* file) = 0;
    virtual ITexture* getTexture(const stringc& fileName) = 0;
    virtual ITexture* addTexture(const stringc& name, IImage* image) = 0;
    virtual ITexture* addTexture(const Size2i& size, const stringc& name, ColorFormat format = ECF_A8R8G8B8) = 0;
    virtual void removeTexture(const stringc& name) = 0;
    virtual void removeTexture(ITexture* texture) = 0;
    virtual void removeAllTextures() = 0;
    virtual int32_t getTextureCount() const = 0;

    virtual ISpritePackage* getSpritePackage(const stringc& fileName, int option = 0) = 0;
    virtual void removeSpritePackage(const stringc& name) = 0;
    virtual void removeAllSpritePackages() = 0;
    virtual IParticlePackage* getParticlePackage(const stringc& fileName) = 0;
    virtual void removeParticlePackage(const stringc& name) = 0;
    virtual void removeAllParticlePackages() = 0;
    // Removes from the caches every texture, sprite package and particle package loaded from a
    // file that changed on disk since (a restart of the scripts calls it, so new art shows);
    // returns how many. Whoever still holds one keeps the old object.
    virtual int32_t dropChangedFiles() { return 0; }

    virtual void makeColorKeyTexture(ITexture* texture, Pos2i colorKeyPixelPos) = 0;
    virtual void makeColorKeyTexture(ITexture* texture, ArgbColor color) = 0;
    // A render target that survives resets; caller owns the reference.
    virtual ITexture* addRenderTargetTexture(const Size2i& size) = 0;
    // A render target for post-processing surfaces; caller owns the reference.
    virtual ITexture* createScreenTexture(const Size2i& size) = 0;
    // Null restores the back buffer.
    virtual bool setRenderTarget(ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                                 ArgbColor color = 0) = 0;
    virtual void setViewPort(const Rect2i& area) = 0;
    virtual const Rect2i& getViewPort() const = 0;

    virtual void drawIndexedTriangleList2T(const Vertex2T* vertices, int32_t vertexCount, const uint16_t* indexList,
                                           int32_t triangleCount) = 0;
    virtual void drawIndexedTriangleList(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                         int32_t triangleCount) = 0;
    virtual void drawIndexedTriangleFan2T(const Vertex2T* vertices, int32_t vertexCount, const uint16_t* indexList,
                                          int32_t triangleCount) = 0;
    virtual void drawIndexedTriangleFan(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                        int32_t triangleCount) = 0;
    virtual void draw3DLine(const Vec3f& start, const Vec3f& end, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void draw3DTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void draw3DBox(const Box3f& box, ArgbColor color = 0xFFFFFFFF) = 0;

    // Colour arrays hold upper-left, lower-left, lower-right, upper-right; null means white.
    // Free quad; corners upper-left, upper-right, lower-left, lower-right.
    virtual void draw2DImageQuad(ITexture* texture, const Pos2f& ul, const Pos2f& ur, const Pos2f& ll,
                                 const Pos2f& lr, const Rect2i& sourceRect, const ArgbColor* colors = nullptr,
                                 bool useAlphaChannelOfTexture = false) = 0;
    virtual void draw2DImageQuadI(ITexture* texture, const Pos2i& ul, const Pos2i& ur, const Pos2i& ll,
                                  const Pos2i& lr, const Rect2i& sourceRect, const ArgbColor* colors = nullptr,
                                  bool useAlphaChannelOfTexture = false) = 0;
    // Sprites of one source rectangle, in order: each is the quad draw2DImageQuad draws for
    // the rectangle's frame (offset to offset + source size, in pixels from the hotspot) mapped
    // by the sprite's transform, in the sprite's colour. One call for many sprites.
    virtual void draw2DSprites(ITexture* texture, const Rect2i& sourceRect, const Pos2i& offset,
                               const S2DSprite* sprites, int32_t count, bool useAlphaChannelOfTexture = false) = 0;
    // Clipped blit at scale 1.
    virtual void draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect,
                             const Rect2i* clipRect, const ArgbColor* colors,
                             bool useAlphaChannelOfTexture = false) = 0;
    virtual void draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect,
                             const Rect2i* clipRect = nullptr, ArgbColor color = 0xFFFFFFFF,
                             bool useAlphaChannelOfTexture = false) = 0;
    virtual void draw2DImage(ITexture* texture, const Pos2i& destPos) = 0;
    virtual void draw2DImageScaled(ITexture* texture, const Pos2f& destPos, const Rect2i& sourceRect, float scale,
                                   ArgbColor color = 0xFFFFFFFF, bool useAlphaChannelOfTexture = false) = 0;
    virtual void draw2DRectangle(ArgbColor color, const Rect2i& pos, const Rect2i* clip = nullptr) = 0;
    // Indexed 2D triangles into the batch; index entries use their low 16 bits.
    virtual void draw2DTriangles(ITexture* texture, const Pos2f* positions, const Pos2f* texCoords,
                                 const ArgbColor* colors, const uint32_t* indices, int32_t vertexCount,
                                 int32_t indexCount) = 0;
    virtual void draw2DLine(const Pos2i& start, const Pos2i& end, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void draw2DLineF(const Pos2f& start, const Pos2f& end, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void drawBezier(const Pos2f& start, const Pos2f& end, const Pos2f& startTangent,
                            const Pos2f& endTangent, float segments, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void drawHermite(const Pos2f& start, const Pos2f& end, const Pos2f& startTangent,
                             const Pos2f& endTangent, float segments, ArgbColor color = 0xFFFFFFFF) = 0;
    virtual void drawStencilShadowVolume(const Vec3f* triangles, int32_t count, bool zfail) = 0;
    virtual void drawStencilShadow(bool clearStencilBuffer = false, ArgbColor leftUpEdge = 0xFF000000,
                                   ArgbColor rightUpEdge = 0xFF000000, ArgbColor leftDownEdge = 0xFF000000,
                                   ArgbColor rightDownEdge = 0xFF000000) = 0;
    virtual void drawMeshBuffer(const scene::IMeshBuffer* mb) = 0;
    virtual void setFog(ArgbColor color = 0x00FFFFFF, bool linearFog = true, float start = 50.f, float end = 100.f,
                        float density = 0.01f, bool pixelFog = false, bool rangeFog = false) = 0;
    // getRenderScreenSize() is declared by IDeviceVideoDriver.
    virtual Size2i getScreenSize() const = 0;
    virtual int32_t getFPS() const = 0;
    virtual int32_t getPrimitiveCountDrawn() const = 0;
    virtual int32_t getPrimitiveCountInFrame() const = 0;
    virtual void deleteAllDynamicLights() = 0;
    virtual void addDynamicLight(const DynamicLight& light) = 0;
    virtual void setAmbientLight(const FloatColor& color) = 0;
    virtual int32_t getMaximalDynamicLightAmount() const = 0;
    virtual int32_t getDynamicLightCount() const = 0;
    virtual const DynamicLight* getDynamicLight(int32_t index) const = 0;
    virtual stringw getName() const = 0;
    // Appended after the built-in loaders; grabbed.
    virtual void addExternalImageLoader(IImageLoader* loader) = 0;
    virtual int32_t getMaximalPrimitiveCount() const = 0;
    virtual void setTextureCreationFlag(TextureCreationFlag flag, bool enabled) = 0;
    virtual bool getTextureCreationFlag(TextureCreationFlag flag) const = 0;
    // New images with one reference for the caller, or null.
    virtual IImage* createImageFromFile(io::IReadFile* file) = 0;
    virtual IImage* createImageFromFile(const stringc& fileName) = 0;
    virtual IImage* createImageFromData(ColorFormat format, const Size2i& size, const void* data) = 0;
    // onResize(const Size2i&) is declared by IDeviceVideoDriver.
    // Returns the new material type number, or -1 for a null renderer. Grabs the renderer.
    virtual int32_t addMaterialRenderer(IMaterialRenderer* renderer, const char* name = nullptr) = 0;
    virtual void setMaterialRendererName(int32_t index, const char* name) = 0;
    virtual IMaterialRenderer* getMaterialRenderer(int32_t index) = 0;
    virtual SExposedVideoData getExposedVideoData() = 0;
    virtual int getDriverType() const = 0;
    // isFullscreen() and setFullscreen(bool) are declared by IDeviceVideoDriver.
    // Null switches scissoring off.
    virtual void setScissorClip(const Rect2i* rect) = 0;
    // width <= 0 restores the screen size.
    virtual void setRenderScreenSize(int32_t width, int32_t height) = 0;
    virtual void setForcePointSampling(bool on) = 0;
    virtual IGPUProgrammingServices* getGPUProgrammingServices() = 0;
    virtual IPostProcessingServices* getPostProcessingServices() = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
    // Writes the back buffer as a JPEG: folder + (prefix or "Screen-") + date + counter + ".jpg".
    virtual bool writeScreenshot(const char* folder, const char* prefix = nullptr) = 0;
    // A quad with two texture coordinate sets and the post-process corner colours.
    virtual void draw2DPostProcessQuad(const Rect2i& destRect, const Rect2i& sourceRect, const Size2i& textureSize,
                                       const Rect2i* secondRect = nullptr,
                                       const Size2i* secondTextureSize = nullptr) = 0;
    // Whether adding triangleCount triangles of this kind needs the batch flushed first.
    virtual bool needs2dFlush(ITexture* texture, bool useAlpha, int mode, int32_t triangleCount) = 0;
    virtual void flush2dBatch() = 0;
    virtual void set2dOrigin(int32_t x, int32_t y) = 0;
    virtual ISpritePackage* findSpritePackage(const stringc& name) = 0;
    virtual IParticlePackage* findParticlePackage(const stringc& name) = 0;
    // A backend texture from an image; caller owns the reference.
    virtual ITexture* createDeviceDependentTexture(IImage* image) = 0;

    // Not virtual: how many draw calls the backend issued since creation (tests, benchmarks).
    uint64_t getDrawCallCount() const { return m_drawCalls; }

protected:
    uint64_t m_drawCalls = 0;
};

// How the driver makes the 2D content packages it caches. The content layer (above video)
// installs these; without them getSpritePackage/getParticlePackage log and return null.
struct SContentPackageFactories {
    // Creates a package for the driver with the tracking option and loads it from the open file
    // under name. Returns the loaded package with one reference (owned by the cache) or null.
    std::function<ISpritePackage*(IVideoDriver& driver, int option, io::IReadFile& file, const stringc& name)>
        loadSpritePackage;
    std::function<void(ISpritePackage*)> dropSpritePackage;
    std::function<IParticlePackage*(IVideoDriver& driver, io::IReadFile& file, const stringc& name)>
        loadParticlePackage;
    std::function<void(IParticlePackage*)> dropParticlePackage;
};

SContentPackageFactories& contentPackageFactories();

} // namespace kiln::video
