/*
 * Holds the video driver's shared state: a texture cache keyed by lower-cased name, image loaders,
 * sprite and particle package caches, material renderers, post-processing surfaces, transforms and
 * frame statistics. Textures are made as in-memory CSoftwareTexture objects. 2D and 3D calls are
 * clipped, checked and counted here and then passed to lower-level draw methods such as
 * drawClipped2DImage, draw2DImageQuad, draw2DLine and drawVertexPrimitiveList. Ownership follows
 * grab/drop counting, with each cache holding one reference. Loads record file stamps under a
 * one-letter kind prefix, so dropChangedFiles can evict assets changed on disk.
 */
#include "video/CVideoNull.h"

#include <algorithm>
#include <cmath>

#include "core/ILogger.h"
#include "core/PrintableText.h"
#include "io/IFileSystem.h"
#include "io/IReadFile.h"
#include "video/CImage.h"
#include "video/CImageLoaders.h"
#include "video/CSoftwareTexture.h"
#include "video/IMaterialRenderer.h"
#include "video/IMeshBuffer.h"

namespace brindle::video {

CVideoNull::CVideoNull(io::IFileSystem* fileSystem, const Size2i& screenSize)
    : m_fileSystem(fileSystem), m_viewPort(0, 0, screenSize.width, screenSize.height), m_screenSize(screenSize),
      m_renderSize(screenSize), m_fpsStart(std::chrono::steady_clock::now()) {
    // The file system is grabbed here and dropped in the destructor; without one, openFile opens
    // names directly.
    if (m_fileSystem)
        m_fileSystem->grab();
    // Sets the 2D offsets and scale factors for the starting render size.
    set2dOrigin(0, 0);
    // createImageFromFile tries loaders in this order in both of its passes and takes the first
    // image made, so the order decides which loader wins a file that more than one accepts.
    m_loaders.push_back(createImageLoaderBMP());
    m_loaders.push_back(createImageLoaderJPG());
    m_loaders.push_back(createImageLoaderTGA());
    m_loaders.push_back(createImageLoaderPSD());
    m_loaders.push_back(createImageLoaderPCX());
    // Games made today ship PNG; it comes after the classic formats.
    m_loaders.push_back(createImageLoaderPNG());
}

CVideoNull::~CVideoNull() {
    // Each cache drops the one reference it holds; surfaces and their input textures go through
    // releaseSurfaces.
    removeAllTextures();
    removeAllParticlePackages();
    removeAllSpritePackages();
    for (IImageLoader* loader : m_loaders)
        loader->drop();
    m_loaders.clear();
    releaseSurfaces();
    for (auto& entry : m_materialRenderers)
        entry.second->drop();
    m_materialRenderers.clear();
    if (m_fileSystem)
        m_fileSystem->drop();
}

// ---------------------------------------------------------------------------------------- frame

bool CVideoNull::beginScene(bool, bool, ArgbColor) {
    // The per-frame triangle count starts over here; endScene publishes it.
    m_primitivesInFrame = 0;
    return true;
}

bool CVideoNull::endScene() {
    ++m_framesCounted;
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_fpsStart).count();
    // The rate is measured over windows longer than 2 seconds and truncated: 250 frames in 2500 ms
    // gives 100.
    if (ms > 2000) {
        m_fps = int32_t(double(m_framesCounted) / (double(ms) / 1000.0));
        m_framesCounted = 0;
        m_fpsStart = now;
    }
    // Queued 2D drawing is flushed before the frame's primitive total is copied into
    // m_primitivesDrawn.
    flush2dBatch();
    m_primitivesDrawn = m_primitivesInFrame;
    return true;
}

void CVideoNull::setTransform(TransformState state, const Matrix4& mat) {
    // Out-of-range states are ignored; getTransform answers them with a shared default-constructed
    // matrix.
    if (state >= 0 && state < ETS_COUNT)
        m_transforms[state] = mat;
}

const Matrix4& CVideoNull::getTransform(TransformState state) const {
    static const Matrix4 identity;
    return state >= 0 && state < ETS_COUNT ? m_transforms[state] : identity;
}

void CVideoNull::setUseMaterialFor2d(bool on) {
    // Queued quads are flushed first so they draw under the mode they were queued with;
    // m_batchInvalid marks the batch state for rebuilding.
    if (on != m_useMaterialFor2d) {
        flush2dBatch();
        m_useMaterialFor2d = on;
        m_batchInvalid = true;
    }
}

void CVideoNull::setForcePointSampling(bool on) {
    if (on != m_forcePointSampling) {
        flush2dBatch();
        m_forcePointSampling = on;
        m_batchInvalid = true;
    }
}

void CVideoNull::onResize(const Size2i& size) {
    m_screenSize = size;
    m_renderSize = size;
    m_viewPort = Rect2i(0, 0, size.width, size.height);
    set2dOrigin(0, 0);
    // Surfaces have the screen size: make them again at the new one.
    const int32_t count = m_surfaceCount;
    releaseSurfaces();
    if (count > 0)
        allocateSurfaces(count);
}

void CVideoNull::setRenderScreenSize(int32_t width, int32_t height) {
    // A width of 0 or less returns to the screen size, whatever the height.
    if (width <= 0)
        m_renderSize = m_screenSize;
    else
        m_renderSize = Size2i(width, height);
    set2dOrigin(0, 0);
}

void CVideoNull::set2dOrigin(int32_t x, int32_t y) {
    // Odd sizes round up: a width of 801 gives halfW 401.
    const int32_t halfW = (m_renderSize.width + (m_renderSize.width & 1)) / 2;
    const int32_t halfH = (m_renderSize.height + (m_renderSize.height & 1)) / 2;
    // The origin moves to the centre with y flipped: x = 0 maps to -halfW and y = 0 to +halfH.
    m_offsetX = x - halfW;
    m_offsetY = halfH - y;
    // A zero size leaves the scale at 0 instead of dividing by zero.
    m_invHalfWidth = halfW != 0 ? 1.f / float(halfW) : 0.f;
    m_invHalfHeight = halfH != 0 ? 1.f / float(halfH) : 0.f;
}

// ------------------------------------------------------------------------------------- textures

io::IReadFile* CVideoNull::openFile(const stringc& name) {
    if (m_fileSystem)
        return m_fileSystem->createAndOpenFile(name);
    return io::createReadFile(name);
}

ITexture* CVideoNull::getTexture(const stringc& fileName) {
    // Names are cached lower-cased, so lookups ignore case; lower_bound plus the equality test is
    // an exact find.
    const stringc key = toLower(fileName);
    if (auto it = m_textures.lower_bound(key); it != m_textures.end() && it->first == key)
        return it->second;
    io::IReadFile* file = openFile(fileName);
    if (!file) {
        // A file that cannot be opened logs both the open failure and the load failure.
        logText("Could not open file of texture", fileName.c_str(), ELL_ERROR);
        logText("Could not load texture", fileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    ITexture* texture = nullptr;
    if (IImage* image = createImageFromFile(file)) {
        texture = createDeviceDependentTexture(image);
        logText("Loaded texture", file->getFileName(), ELL_INFORMATION);
        // The stamp key is "t" plus the lower-cased name, which dropChangedFiles splits back
        // apart. It is recorded only when a texture was made.
        if (texture)
            m_loadedFiles.remember("t" + std::string(key.c_str()), file->getFileName());
        image->drop();
    }
    file->drop();
    if (!texture) {
        logText("Could not load texture", fileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    // The cache keeps the reference the texture was created with; removeTexture and
    // removeAllTextures drop it.
    m_textures.emplace(key, texture);
    return texture;
}

// The caller keeps ownership of file, which is not dropped here. No stamp is recorded, so
// dropChangedFiles never evicts textures loaded this way.
ITexture* CVideoNull::getTexture(io::IReadFile* file) {
    if (!file)
        return nullptr;
    const stringc name = file->getFileName();
    const stringc key = toLower(name);
    if (auto it = m_textures.lower_bound(key); it != m_textures.end() && it->first == key)
        return it->second;
    ITexture* texture = nullptr;
    if (IImage* image = createImageFromFile(file)) {
        texture = createDeviceDependentTexture(image);
        logText("Loaded texture", name.c_str(), ELL_INFORMATION);
        image->drop();
    }
    if (!texture) {
        logText("Could not load texture", name.c_str(), ELL_ERROR);
        return nullptr;
    }
    m_textures.emplace(key, texture);
    return texture;
}

ITexture* CVideoNull::addTexture(const stringc& name, IImage* image) {
    if (!image)
        return nullptr;
    ITexture* texture = createDeviceDependentTexture(image);
    if (!texture)
        return nullptr;
    // Stored under the lower-cased name, the key that getTexture and removeTexture look up.
    m_textures.emplace(toLower(name), texture);
    return texture;
}

ITexture* CVideoNull::addTexture(const Size2i& size, const stringc& name, ColorFormat format) {
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    // The blank image lives on the stack only while createDeviceDependentTexture copies it into a
    // texture.
    CImage image(format, size);
    if (!image.isValid())
        return nullptr;
    return addTexture(name, &image);
}

void CVideoNull::removeTexture(const stringc& name) {
    const stringc key = toLower(name);
    if (auto it = m_textures.lower_bound(key); it != m_textures.end() && it->first == key) {
        it->second->drop();
        m_textures.erase(it);
    }
}

void CVideoNull::removeTexture(ITexture* texture) {
    // A linear scan that drops and removes only the first entry holding this pointer.
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it)
        if (it->second == texture) {
            it->second->drop();
            m_textures.erase(it);
            return;
        }
}

void CVideoNull::removeAllTextures() {
    for (auto& entry : m_textures)
        entry.second->drop();
    m_textures.clear();
}

ITexture* CVideoNull::createDeviceDependentTexture(IImage* image) {
    if (!image)
        return nullptr;
    const bool quality32 = image->getColorFormat() == ECF_R8G8B8 || image->getColorFormat() == ECF_A8R8G8B8;
    // With no format flag set the texture is A1R5G5B5. The speed and 16-bit flags give A1R5G5B5
    // and the 32-bit flag gives A8R8G8B8. The quality flag gives A8R8G8B8 only for R8G8B8 or
    // A8R8G8B8 sources, so an A1R5G5B5 source stays 16-bit.
    ColorFormat format = ECF_A1R5G5B5;
    if (getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED) || getTextureCreationFlag(ETCF_ALWAYS_16_BIT))
        format = ECF_A1R5G5B5;
    else if (getTextureCreationFlag(ETCF_ALWAYS_32_BIT))
        format = ECF_A8R8G8B8;
    else if (getTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY))
        format = quality32 ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
    auto* texture = new CSoftwareTexture(image, format);
    // A texture whose rounded size was refused has no texels and cannot be locked; it is dropped
    // and null is returned.
    if (!texture->lock()) {
        texture->drop();
        return nullptr;
    }
    return texture;
}

void CVideoNull::setTextureCreationFlag(TextureCreationFlag flag, bool enabled) {
    constexpr uint32_t formatBits =
        ETCF_ALWAYS_16_BIT | ETCF_ALWAYS_32_BIT | ETCF_OPTIMIZED_FOR_QUALITY | ETCF_OPTIMIZED_FOR_SPEED;
    // Enabling any of the four format flags first clears all four, so at most one format choice is
    // on; disabling clears just that bit.
    if (enabled && (flag & formatBits))
        m_textureFlags &= ~formatBits;
    if (enabled)
        m_textureFlags |= flag;
    else
        m_textureFlags &= ~uint32_t(flag);
}

void CVideoNull::makeColorKeyTexture(ITexture* texture, ArgbColor color) {
    if (!texture)
        return;
    const ColorFormat format = texture->getColorFormat();
    if (format != ECF_A1R5G5B5 && format != ECF_A8R8G8B8) {
        logText("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return;
    }
    void* texels = texture->lock();
    if (!texels) {
        logText("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    // The loops cover the whole rounded size, padding texels included.
    const Size2i size = texture->getSize();
    const int32_t pitch = texture->getPitch();
    if (format == ECF_A1R5G5B5) {
        // Only the 15 colour bits are compared. Matching texels become 0, fully transparent; all
        // others get the alpha bit set and become opaque.
        const uint16_t key = color.toA1R5G5B5() & 0x7FFF;
        for (int32_t y = 0; y < size.height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(texels) + size_t(y) * pitch);
            for (int32_t x = 0; x < size.width; ++x)
                row[x] = (row[x] & 0x7FFF) == key ? 0 : uint16_t(row[x] | 0x8000);
        }
    } else {
        // As above with the 24 colour bits: matches become 0 and the rest get alpha 0xFF.
        const uint32_t key = color.color & 0x00FFFFFF;
        for (int32_t y = 0; y < size.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + size_t(y) * pitch);
            for (int32_t x = 0; x < size.width; ++x)
                row[x] = (row[x] & 0x00FFFFFF) == key ? 0 : (row[x] | 0xFF000000);
        }
    }
    // Unlock sends the changed copy back; for COpenGLTexture that re-uploads it and rebuilds mip
    // levels.
    texture->unlock();
}

void CVideoNull::makeColorKeyTexture(ITexture* texture, Pos2i pos) {
    if (!texture)
        return;
    const ColorFormat format = texture->getColorFormat();
    if (format != ECF_A1R5G5B5 && format != ECF_A8R8G8B8) {
        logText("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return;
    }
    const Size2i size = texture->getSize();
    if (pos.x < 0 || pos.y < 0 || pos.x >= size.width || pos.y >= size.height)
        return; // no texel there to take the key from
    void* texels = texture->lock();
    if (!texels) {
        logText("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    ArgbColor key;
    // The index uses the width as the row length, which matches the pitch of both texture classes
    // here, whose rows have no extra bytes.
    const size_t index = size_t(pos.y) * size.width + pos.x;
    if (format == ECF_A1R5G5B5)
        key = ArgbColor::fromA1R5G5B5(static_cast<uint16_t*>(texels)[index]);
    else
        key = ArgbColor(static_cast<uint32_t*>(texels)[index]);
    // Unlocked before the colour overload locks it again, so each lock stays paired with one
    // unlock.
    texture->unlock();
    makeColorKeyTexture(texture, key);
}

ITexture* CVideoNull::createScreenTexture(const Size2i&) {
    // The base answer is null, so allocateSurfaces in this class leaves every surface empty.
    logText("CVideoNull::createScreenTexture() should not be called", ELL_ERROR);
    return nullptr;
}

// ------------------------------------------------------------------------------ content packages

namespace {
template <class Map>
typename Map::mapped_type findPackage(Map& cache, const stringc& name) {
    // Lookups lower-case the name, matching the keys that loadAndCache stores.
    auto it = cache.find(toLower(name));
    return it != cache.end() ? it->second : nullptr;
}
} // namespace

ISpritePackage* CVideoNull::findSpritePackage(const stringc& name) { return findPackage(m_spritePackages, name); }
IParticlePackage* CVideoNull::findParticlePackage(const stringc& name) {
    return findPackage(m_particlePackages, name);
}

namespace {
// Loads a package from the opened file (null when it could not be opened) and caches it under
// its lower-case name. Particle packages log the name the file was opened under when loaded.
template <class Package, class Load>
Package* loadAndCache(std::map<stringc, Package*>& cache, io::IReadFile* file, const stringc& fileName,
                      const stringc& kind, bool logOpenedName, io::CFileStamps& stamps, const char* stampKind,
                      const Load& load) {
    // A null file logs the open failure and then falls through to log the load failure too.
    if (!file) {
        logText(("Could not open file of " + kind).c_str(), fileName.c_str(), ELL_ERROR);
    } else {
        Package* package = load(*file);
        const stringc openedName = file->getFileName();
        // The file is dropped whether or not loading succeeded, after its opened name is copied.
        file->drop();
        if (package) {
            cache.emplace(toLower(fileName), package);
            // The key is the kind letter plus the lower-cased requested name, recorded against the
            // name the file was opened under.
            stamps.remember(stampKind + toLower(fileName), openedName.c_str());
            logText(("Loaded " + kind).c_str(), (logOpenedName ? openedName : fileName).c_str(),
                    ELL_INFORMATION);
            return package;
        }
    }
    logText(("Could not load " + kind).c_str(), fileName.c_str(), ELL_ERROR);
    return nullptr;
}

template <class Package, class Drop>
void removeCached(std::map<stringc, Package*>& cache, const stringc& name, const Drop& drop) {
    if (auto it = cache.find(toLower(name)); it != cache.end()) {
        Package* package = it->second;
        // The entry is erased before the drop, so any call back into the driver during the drop no
        // longer finds it.
        cache.erase(it);
        drop(package);
    }
}

// Dropping a package removes its page textures through the driver; take the list first.
template <class Package, class Drop>
void removeAllCached(std::map<stringc, Package*>& cache, const Drop& drop) {
    // A moved-from map is valid but not guaranteed empty, hence the clear.
    auto packages = std::move(cache);
    cache.clear();
    for (auto& entry : packages)
        drop(entry.second);
}
} // namespace

ISpritePackage* CVideoNull::getSpritePackage(const stringc& fileName, int option) {
    if (ISpritePackage* found = findSpritePackage(fileName))
        return found;
    // If the factories have no sprite loader, the result is null, which logs a load failure.
    // option is passed through unchanged.
    return loadAndCache(m_spritePackages, openFile(fileName), fileName, "sprite package", false, m_loadedFiles, "s",
                        [&](io::IReadFile& file) -> ISpritePackage* {
                            auto& factories = contentPackageFactories();
                            return factories.loadSpritePackage
                                       ? factories.loadSpritePackage(*this, option, file, fileName)
                                       : nullptr;
                        });
}

IParticlePackage* CVideoNull::getParticlePackage(const stringc& fileName) {
    if (IParticlePackage* found = findParticlePackage(fileName))
        return found;
    // As for sprites, but the success line names the file as opened and the stamp prefix is "p".
    return loadAndCache(m_particlePackages, openFile(fileName), fileName, "particle package", true, m_loadedFiles,
                        "p",
                        [&](io::IReadFile& file) -> IParticlePackage* {
                            auto& factories = contentPackageFactories();
                            return factories.loadParticlePackage
                                       ? factories.loadParticlePackage(*this, file, fileName)
                                       : nullptr;
                        });
}

int32_t CVideoNull::dropChangedFiles() {
    int32_t dropped = 0;
    for (const std::string& key : m_loadedFiles.takeChanged()) {
        // The first letter is the kind and the rest the lower-cased name; "sfont.spr" removes
        // sprite package font.spr.
        const stringc name = key.substr(1).c_str();
        switch (key[0]) {
        case 't':
            removeTexture(name);
            break;
        case 's':
            removeSpritePackage(name);
            break;
        case 'p':
            removeParticlePackage(name);
            break;
        }
        logText("Changed on disk, loaded afresh when next used", name.c_str(), ELL_INFORMATION);
        // Every changed key is counted, even one whose letter matches no kind.
        ++dropped;
    }
    return dropped;
}

void CVideoNull::removeSpritePackage(const stringc& name) {
    removeCached(m_spritePackages, name, contentPackageFactories().dropSpritePackage);
}

void CVideoNull::removeAllSpritePackages() {
    removeAllCached(m_spritePackages, contentPackageFactories().dropSpritePackage);
}

void CVideoNull::removeParticlePackage(const stringc& name) {
    removeCached(m_particlePackages, name, contentPackageFactories().dropParticlePackage);
}

void CVideoNull::removeAllParticlePackages() {
    removeAllCached(m_particlePackages, contentPackageFactories().dropParticlePackage);
}

// ------------------------------------------------------------------------------------------ images

void CVideoNull::addExternalImageLoader(IImageLoader* loader) {
    if (!loader)
        return;
    // Grabbed and dropped in the destructor; appended after the built-in loaders, it is tried last
    // in each pass.
    loader->grab();
    m_loaders.push_back(loader);
}

IImage* CVideoNull::createImageFromFile(io::IReadFile* file) {
    if (!file)
        return nullptr;
    const char* name = file->getFileName();
    // The first pass tries loaders that claim the file's extension; the second lets every loader
    // sniff the content, so a PNG named .bmp still loads after the BMP loader fails. Each try
    // starts from seek(0) because earlier tries moved the read position.
    for (IImageLoader* loader : m_loaders) {
        if (loader->isALoadableFileExtension(name)) {
            file->seek(0);
            if (IImage* image = loader->loadImage(file))
                return image;
        }
    }
    for (IImageLoader* loader : m_loaders) {
        file->seek(0);
        if (loader->isALoadableFileFormat(file)) {
            file->seek(0);
            if (IImage* image = loader->loadImage(file))
                return image;
        }
    }
    return nullptr;
}

IImage* CVideoNull::createImageFromFile(const stringc& fileName) {
    io::IReadFile* file = openFile(fileName);
    if (!file) {
        logText("Could not open file of image", fileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    IImage* image = createImageFromFile(file);
    // The caller owns the returned image.
    file->drop();
    return image;
}

IImage* CVideoNull::createImageFromData(ColorFormat format, const Size2i& size, const void* data) {
    auto* image = new CImage(format, size, data);
    // An image the constructor could not make valid is dropped and null is returned.
    if (!image->isValid()) {
        image->drop();
        return nullptr;
    }
    return image;
}

// -------------------------------------------------------------------------------------------- 2D

void CVideoNull::draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect,
                             const Rect2i* clipRect, const ArgbColor* colors, bool useAlpha) {
    if (!texture)
        return;
    Rect2i src = sourceRect;
    // An empty or inverted source draws nothing.
    if (src.upperLeft.x >= src.lowerRight.x || src.upperLeft.y >= src.lowerRight.y)
        return;
    Rect2i dest(destPos, src.getSize());
    // Every cut on the left or top moves the source's corner along; cuts on the right or bottom
    // shorten the source.
    auto cut = [&](const Rect2i& bound) {
        if (dest.upperLeft.x < bound.upperLeft.x) {
            src.upperLeft.x += bound.upperLeft.x - dest.upperLeft.x;
            dest.upperLeft.x = bound.upperLeft.x;
        }
        if (dest.upperLeft.y < bound.upperLeft.y) {
            src.upperLeft.y += bound.upperLeft.y - dest.upperLeft.y;
            dest.upperLeft.y = bound.upperLeft.y;
        }
        if (dest.lowerRight.x > bound.lowerRight.x) {
            src.lowerRight.x -= dest.lowerRight.x - bound.lowerRight.x;
            dest.lowerRight.x = bound.lowerRight.x;
        }
        if (dest.lowerRight.y > bound.lowerRight.y) {
            src.lowerRight.y -= dest.lowerRight.y - bound.lowerRight.y;
            dest.lowerRight.y = bound.lowerRight.y;
        }
        return dest.getWidth() > 0 && dest.getHeight() > 0;
    };
    // Clipped first to clipRect, then to the render size. With destPos (-10,5) and source
    // (0,0)-(64,64), dest starts as (-10,5)-(54,69); the left cut moves the source start to x 10
    // and the dest start to x 0.
    if (clipRect && !cut(*clipRect))
        return;
    if (!cut(Rect2i(0, 0, m_renderSize.width, m_renderSize.height)))
        return;
    // Without per-corner colours the image is drawn in opaque white.
    static const ArgbColor white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    drawClipped2DImage(texture, dest, src, colors ? colors : white, useAlpha);
}

void CVideoNull::draw2DImage(ITexture* texture, const Pos2i& destPos, const Rect2i& sourceRect,
                             const Rect2i* clipRect, ArgbColor color, bool useAlpha) {
    const ArgbColor colors[4] = {color, color, color, color};
    draw2DImage(texture, destPos, sourceRect, clipRect, colors, useAlpha);
}

void CVideoNull::draw2DImage(ITexture* texture, const Pos2i& destPos) {
    if (!texture)
        return;
    // The image size, not the rounded texture size, so padding is not drawn.
    const Size2i size = texture->getImageSize();
    draw2DImage(texture, destPos, Rect2i(0, 0, size.width, size.height), nullptr, ArgbColor(0xFFFFFFFF), false);
}

void CVideoNull::draw2DImageScaled(ITexture* texture, const Pos2f& pos, const Rect2i& sourceRect, float scale,
                                   ArgbColor color, bool useAlpha) {
    // A 32x16 source at scale 2 gives a 64x32 quad; the corners are passed upper-left,
    // upper-right, lower-left, lower-right.
    const float w = float(sourceRect.getWidth()) * scale, h = float(sourceRect.getHeight()) * scale;
    const ArgbColor colors[4] = {color, color, color, color};
    draw2DImageQuad(texture, pos, Pos2f(pos.x + w, pos.y), Pos2f(pos.x, pos.y + h), Pos2f(pos.x + w, pos.y + h),
                    sourceRect, colors, useAlpha);
}

void CVideoNull::draw2DSprites(ITexture* texture, const Rect2i& sourceRect, const Pos2i& offset,
                               const S2DSprite* sprites, int32_t count, bool useAlpha) {
    const float x0 = float(offset.x), y0 = float(offset.y);
    const float x1 = x0 + float(sourceRect.getWidth()), y1 = y0 + float(sourceRect.getHeight());
    for (int32_t i = 0; i < count; ++i) {
        const S2DSprite& s = sprites[i];
        // Each sprite maps a point through its own affine transform: x' = originX + xx*x + xy*y,
        // y' = originY + yx*x + yy*y. With xx = yy = 1, xy = yx = 0, origin (100,50), offset
        // (-8,-8) and a 16x16 source, the quad spans (92,42) to (108,58).
        auto map = [&](float x, float y) { return Pos2f(s.originX + s.xx * x + s.xy * y, s.originY + s.yx * x + s.yy * y); };
        const ArgbColor colors[4] = {s.color, s.color, s.color, s.color};
        draw2DImageQuad(texture, map(x0, y0), map(x1, y0), map(x0, y1), map(x1, y1), sourceRect, colors, useAlpha);
    }
}

void CVideoNull::draw2DRectangle(ArgbColor color, const Rect2i& pos, const Rect2i* clip) {
    Rect2i r = pos;
    if (clip) {
        // Cut the rectangle (taken corner-ordered) to the clip; nothing remains when they miss.
        Rect2i n(std::min(r.upperLeft.x, r.lowerRight.x), std::min(r.upperLeft.y, r.lowerRight.y),
                 std::max(r.upperLeft.x, r.lowerRight.x), std::max(r.upperLeft.y, r.lowerRight.y));
        // The corners are put in order first, so a reversed rectangle still clips; the result is
        // then intersected with the clip.
        r = Rect2i(std::max(n.upperLeft.x, clip->upperLeft.x), std::max(n.upperLeft.y, clip->upperLeft.y),
                   std::min(n.lowerRight.x, clip->lowerRight.x), std::min(n.lowerRight.y, clip->lowerRight.y));
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            return;
    }
    // Skips a rectangle inverted on one axis only, whose width and height have opposite signs,
    // such as width -5 with height 3.
    if (int64_t(r.getWidth()) * r.getHeight() < 0)
        return;
    drawClipped2DRectangle(color, r);
}

void CVideoNull::drawBezier(const Pos2f& p0, const Pos2f& p1, const Pos2f& t0, const Pos2f& t1, float segments,
                            ArgbColor color) {
    // The negated test also rejects a NaN count.
    if (!(segments > 0))
        return;
    const float step = 1.f / segments;
    Pos2f last = p0;
    // The tangents are offsets from the end points: the Bezier control points are p0 + t0 and p1 +
    // t1.
    const Pos2f c0 = p0 + t0, c1 = p1 + t1;
    // With segments 4, t steps through 0, 0.25, 0.5 and 0.75, and the line after the loop closes
    // on p1. Points are truncated toward zero.
    for (float t = 0; t < 1.f; t += step) {
        const float u = 1.f - t;
        const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
        const Pos2f p(a * p0.x + b * c0.x + c * c1.x + d * p1.x, a * p0.y + b * c0.y + c * c1.y + d * p1.y);
        draw2DLine(Pos2i(int32_t(last.x), int32_t(last.y)), Pos2i(int32_t(p.x), int32_t(p.y)), color);
        last = p;
    }
    draw2DLine(Pos2i(int32_t(last.x), int32_t(last.y)), Pos2i(int32_t(p1.x), int32_t(p1.y)), color);
}

void CVideoNull::drawHermite(const Pos2f& p0, const Pos2f& p1, const Pos2f& t0, const Pos2f& t1, float segments,
                             ArgbColor color) {
    if (!(segments > 0))
        return;
    const float step = 1.f / segments;
    Pos2f last = p0;
    for (float t = 0; t < 1.f; t += step) {
        const float t2 = t * t, t3 = t2 * t;
        // Hermite basis: t0 and t1 are used directly as end tangents, unlike drawBezier.
        const float h1 = 2 * t3 - 3 * t2 + 1, h2 = t3 - 2 * t2 + t, h3 = -2 * t3 + 3 * t2, h4 = t3 - t2;
        const Pos2f p(h1 * p0.x + h2 * t0.x + h3 * p1.x + h4 * t1.x, h1 * p0.y + h2 * t0.y + h3 * p1.y + h4 * t1.y);
        draw2DLine(Pos2i(int32_t(last.x), int32_t(last.y)), Pos2i(int32_t(p.x), int32_t(p.y)), color);
        last = p;
    }
    draw2DLine(Pos2i(int32_t(last.x), int32_t(last.y)), Pos2i(int32_t(p1.x), int32_t(p1.y)), color);
}

// -------------------------------------------------------------------------------------------- 3D

bool CVideoNull::checkPrimitiveCount(int32_t vertexCount) {
    const int32_t max = getMaximalPrimitiveCount();
    // One vertex past the maximum primitive count is still accepted: with a maximum of 100, 101
    // vertices draw and 102 are refused.
    if (vertexCount > max + 1) {
        logFormat(ELL_ERROR, "Could not draw triangles, too many vertices(%d), maxium is %d.", vertexCount, max);
        return false;
    }
    return true;
}

void CVideoNull::drawCheckedPrimitives(const void* vertices, int32_t vertexCount, const uint16_t* indexList,
                                       int32_t triangleCount, bool twoTCoords, bool fan) {
    if (!checkPrimitiveCount(vertexCount))
        return;
    // Triangles are counted only when the check passes.
    m_primitivesInFrame += triangleCount;
    drawVertexPrimitiveList(vertices, vertexCount, indexList, triangleCount, twoTCoords, fan);
}

void CVideoNull::drawIndexedTriangleList(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                         int32_t triangleCount) {
    drawCheckedPrimitives(vertices, vertexCount, indexList, triangleCount, false, false);
}

void CVideoNull::drawIndexedTriangleList2T(const Vertex2T* vertices, int32_t vertexCount,
                                           const uint16_t* indexList, int32_t triangleCount) {
    drawCheckedPrimitives(vertices, vertexCount, indexList, triangleCount, true, false);
}

void CVideoNull::drawIndexedTriangleFan(const Vertex* vertices, int32_t vertexCount, const uint16_t* indexList,
                                        int32_t triangleCount) {
    drawCheckedPrimitives(vertices, vertexCount, indexList, triangleCount, false, true);
}

void CVideoNull::drawIndexedTriangleFan2T(const Vertex2T* vertices, int32_t vertexCount, const uint16_t* indexList,
                                          int32_t triangleCount) {
    drawCheckedPrimitives(vertices, vertexCount, indexList, triangleCount, true, true);
}

void CVideoNull::draw3DTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, ArgbColor color) {
    draw3DLine(a, b, color);
    draw3DLine(b, c, color);
    draw3DLine(c, a, color);
}

void CVideoNull::draw3DBox(const Box3f& box, ArgbColor color) {
    const Vec3f& n = box.minEdge;
    const Vec3f& x = box.maxEdge;
    // Corners 0-3 are the ring at minimum z and 4-7 the same ring at maximum z; the edges are both
    // rings plus the four verticals.
    const Vec3f e[8] = {{n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z},
                        {n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : edges)
        draw3DLine(e[edge[0]], e[edge[1]], color);
}

void CVideoNull::drawMeshBuffer(const kiln::scene::IMeshBuffer* mb) {
    if (!mb)
        return;
    // The index count divided by 3 is the triangle count; other vertex types draw nothing.
    if (mb->getVertexType() == kiln::scene::IMeshBuffer::STANDARD)
        drawIndexedTriangleList(static_cast<const Vertex*>(mb->getVertices()), mb->getVertexCount(),
                                mb->getIndices(), mb->getIndexCount() / 3);
    else if (mb->getVertexType() == kiln::scene::IMeshBuffer::TWO_TCOORDS)
        drawIndexedTriangleList2T(static_cast<const Vertex2T*>(mb->getVertices()), mb->getVertexCount(),
                                  mb->getIndices(), mb->getIndexCount() / 3);
}

void CVideoNull::setFog(ArgbColor color, bool linearFog, float start, float end, float density, bool pixelFog,
                        bool rangeFog) {
    m_fog = Fog{color, linearFog, start, end, density, pixelFog, rangeFog};
}

const DynamicLight* CVideoNull::getDynamicLight(int32_t index) const {
    // Out-of-range indices give null.
    return index >= 0 && index < int32_t(m_lights.size()) ? &m_lights[size_t(index)] : nullptr;
}

// ----------------------------------------------------------------------------- material renderers

int32_t CVideoNull::addMaterialRenderer(IMaterialRenderer* renderer, const char* name) {
    if (!renderer)
        return -1;
    // The index is the renderer's position in the list. An unnamed renderer inside the built-in
    // range takes that material type's name; beyond it, an empty name.
    const int32_t index = int32_t(m_materialRenderers.size());
    stringc rendererName = name ? name : "";
    if (!name && index < EMT_COUNT)
        rendererName = materialTypeNames[index];
    // Grabbed here, dropped in the destructor.
    renderer->grab();
    m_materialRenderers.emplace_back(rendererName, renderer);
    return index;
}

void CVideoNull::setMaterialRendererName(int32_t index, const char* name) {
    // Built-in indices below EMT_COUNT keep their names.
    if (index < EMT_COUNT || index >= int32_t(m_materialRenderers.size()) || !name)
        return;
    m_materialRenderers[size_t(index)].first = name;
}

IMaterialRenderer* CVideoNull::getMaterialRenderer(int32_t index) {
    return index >= 0 && index < int32_t(m_materialRenderers.size()) ? m_materialRenderers[size_t(index)].second
                                                                      : nullptr;
}

// ------------------------------------------------------------------------------- post-processing

void CVideoNull::allocateSurfaces(int32_t count) {
    // The count is clamped to 0..kMaxSurfaces; surfaces that already exist below it are kept.
    if (count > kMaxSurfaces) {
        logText("Trying to allocate more post processing surfaces than supported", ELL_WARNING);
        count = kMaxSurfaces;
    }
    if (count < 0)
        count = 0;
    for (int32_t i = m_surfaceCount; i < count; ++i) {
        m_surfaces[i] = createScreenTexture(m_screenSize);
        // The first two surfaces become the default inputs of stages 0 and 1, each input holding
        // its own reference.
        if (i < 2 && m_surfaces[i]) {
            if (m_inputTextures[i])
                m_inputTextures[i]->drop();
            m_inputTextures[i] = m_surfaces[i];
            m_inputTextures[i]->grab();
        }
    }
    // Shrinking drops the surfaces past the new count, together with the matching default input.
    for (int32_t i = count; i < m_surfaceCount; ++i) {
        if (i < 2 && m_inputTextures[i]) {
            m_inputTextures[i]->drop();
            m_inputTextures[i] = nullptr;
        }
        if (m_surfaces[i]) {
            m_surfaces[i]->drop();
            m_surfaces[i] = nullptr;
        }
    }
    m_surfaceCount = count;
}

void CVideoNull::releaseSurfaces() {
    for (auto& surface : m_surfaces)
        if (surface) {
            surface->drop();
            surface = nullptr;
        }
    // Inputs set through setInputTexture are released too.
    for (auto& input : m_inputTextures)
        if (input) {
            input->drop();
            input = nullptr;
        }
    m_surfaceCount = 0;
}

void CVideoNull::captureScreenBuffer(int32_t, const Rect2i&) {
    logText("A method that should be overridden wasn't", ELL_ERROR);
}

void CVideoNull::captureScreenBuffer(int32_t surfaceIndex) {
    captureScreenBuffer(surfaceIndex, Rect2i(0, 0, m_renderSize.width, m_renderSize.height));
}

ITexture* CVideoNull::getSurface(int32_t index) {
    // Only surfaces below the allocated count are returned.
    return index >= 0 && index < m_surfaceCount ? m_surfaces[index] : nullptr;
}

void CVideoNull::setInputTexture(int32_t stage, ITexture* texture) {
    if (stage < 0 || stage > 1) {
        logText("Invalid texture stage to CVideoNull::setInputTexture", ELL_ERROR);
        return;
    }
    // A null texture restores the stage's own surface, which may itself be null.
    ITexture* next = texture ? texture : m_surfaces[stage];
    // Grabbed before the old texture is dropped, so setting the same texture again cannot free it
    // in between.
    if (next)
        next->grab();
    if (m_inputTextures[stage])
        m_inputTextures[stage]->drop();
    m_inputTextures[stage] = next;
}

void CVideoNull::renderSurface(int32_t materialType, const Rect2i& destRect, const Rect2i* sourceRect,
                               const Rect2i* secondRect, int32_t inputIndex) {
    Material material;
    material.materialType = materialType;
    material.texture1 = m_inputTextures[0];
    material.texture2 = m_inputTextures[1];
    material.zBuffer = false;
    material.zWriteEnable = false;
    // No depth test, no depth writes and no filtering: the surface is drawn as a plain quad.
    material.bilinearFilter = false;

    Rect2i source = sourceRect ? *sourceRect : destRect;
    // When rendering below screen size, the source moves to screen coordinates: render 400x300 on
    // an 800x600 screen gives sx = sy = 2, so (0,0)-(400,300) becomes (0,0)-(800,600).
    if (!(m_renderSize == m_screenSize) && m_renderSize.width > 0 && m_renderSize.height > 0) {
        const float sx = float(m_screenSize.width) / float(m_renderSize.width);
        const float sy = float(m_screenSize.height) / float(m_renderSize.height);
        source = Rect2i(int32_t(source.upperLeft.x * sx), int32_t(source.upperLeft.y * sy),
                        int32_t(source.lowerRight.x * sx), int32_t(source.lowerRight.y * sy));
    }
    Size2i secondSize(0, 0);
    // The second size comes from the chosen input only when a second rectangle is given and that
    // input exists; otherwise it stays 0x0.
    if (secondRect && inputIndex >= 0 && inputIndex < 2 && m_inputTextures[inputIndex])
        secondSize = m_inputTextures[inputIndex]->getSize();
    const Size2i firstSize = m_surfaces[0] ? m_surfaces[0]->getSize() : Size2i(0, 0);

    // The 2D material mode is forced on for the quad and then restored; each real switch flushes
    // the batch.
    const bool saved = m_useMaterialFor2d;
    setUseMaterialFor2d(true);
    setMaterial(material);
    draw2DPostProcessQuad(destRect, source, firstSize, secondRect, secondRect ? &secondSize : nullptr);
    setUseMaterialFor2d(saved);
}

void CVideoNull::renderSurface(int32_t materialType) {
    // Covers the whole render area with no source or second rectangle.
    renderSurface(materialType, Rect2i(0, 0, m_renderSize.width, m_renderSize.height), nullptr, nullptr, 0);
}

// ------------------------------------------------------------------------------ shader materials

int32_t CVideoNull::addHighLevelShaderMaterial(const char*, const char*, int, const char*, const char*, int,
                                               IShaderConstantSetCallBack*, int32_t, int32_t) {
    // All three base shader entry points log and return -1, which the FromFiles wrappers pass on.
    logText("High level shader materials not available (yet) in this driver, sorry", ELL_ERROR);
    return -1;
}

int32_t CVideoNull::addShaderMaterial(const char*, const char*, IShaderConstantSetCallBack*, int32_t, int32_t) {
    logText("Shader materials not implemented yet in this driver, sorry.", ELL_ERROR);
    return -1;
}

int32_t CVideoNull::addCgShaderMaterial(const char*, const char*, const char*, const char*,
                                        IShaderConstantSetCallBack*, int32_t, int32_t) {
    logText("CG Shaders not available yet", ELL_ERROR);
    return -1;
}

// ------------------------------------------------------------------- shader programs from files

namespace {

// The whole file as text; an absent file gives an empty optional-like false.
bool readWhole(io::IReadFile* file, std::string& text) {
    text.clear();
    // Any non-null file counts as read, even an empty one; a failed read leaves the text empty
    // because got is clamped at 0.
    if (!file)
        return false;
    const int32_t size = file->getSize();
    if (size > 0) {
        text.resize(size_t(size));
        file->seek(0);
        const int32_t got = file->read(text.data(), size);
        text.resize(size_t(std::max(got, 0)));
    }
    return true;
}

} // namespace

namespace {

// The line each kind of material logs when a stage fails, vertex first.
const char* const kAssemblyFailed[2] = {"Vertex shader compilation failed:", "Pixel shader compilation failed:"};
const char* const kHLSLFailed[2] = {"HLSL vertex shader compilation failed:", "HLSL pixel shader compilation failed:"};
const char* const kCgFailed[2] = {"Error creating CG vertex program", "Error creating CG pixel program"};

// A zero byte means a binary file (a compiled program, say): refused before its text is cut
// at the zero, and without quoting it.
bool isProgramText(const std::string& text, const char* failed, const char* name) {
    // The whole text is searched, so a zero byte anywhere refuses it; the name goes through
    // printableText before it is quoted.
    if (text.find('\0') == std::string::npos)
        return true;
    logText(failed, ELL_ERROR);
    logText(("'" + kiln::core::printableText(name ? name : "") +
             "' holds binary data (a compiled program?), not program text")
                .c_str(),
            ELL_ERROR);
    return false;
}

} // namespace

bool CVideoNull::readShaderFiles(const char* vertexFileName, const char* pixelFileName, std::string& vertexText,
                                 std::string& pixelText, const char* const failed[2]) {
    // A null name leaves the program out; a name that does not open fails the material.
    const char* names[2] = {vertexFileName, pixelFileName};
    std::string* texts[2] = {&vertexText, &pixelText};
    const char* messages[2] = {"Could not open vertex shader program file", "Could not open pixel shader program file"};
    for (int i = 0; i < 2; ++i) {
        // A null name skips that stage; an open failure stops at once, before the other stage is
        // read.
        if (!names[i])
            continue;
        io::IReadFile* file = openFile(names[i]);
        if (!file) {
            logText(messages[i], names[i], ELL_WARNING);
            return false;
        }
        readWhole(file, *texts[i]);
        file->drop();
        if (!isProgramText(*texts[i], failed[i], names[i]))
            return false;
    }
    return true;
}

bool CVideoNull::readShaderFiles(io::IReadFile* vertexFile, io::IReadFile* pixelFile, std::string& vertexText,
                                 std::string& pixelText, bool has[2], const char* const failed[2]) {
    io::IReadFile* files[2] = {vertexFile, pixelFile};
    std::string* texts[2] = {&vertexText, &pixelText};
    for (int i = 0; i < 2; ++i) {
        // A null file gives has false and an empty text; the callers then pass null for that
        // stage.
        has[i] = readWhole(files[i], *texts[i]);
        if (has[i] && !isProgramText(*texts[i], failed[i], files[i]->getFileName()))
            return false;
    }
    return true;
}

bool CVideoNull::readProgramInclude(bool pixel, const std::string& name, std::string& text, std::string& error) {
    const int stage = pixel ? 1 : 0;
    // Includes resolve only while addShaderMaterialFromFiles by name is making a material and has
    // set this stage's flag.
    if (!m_programFromFile[stage]) {
        error = "the program was not read from a file";
        return false;
    }
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Rejects empty paths, absolute ones, any containing ':' such as drive letters or schemes, and
    // ones starting with '$'.
    bool inside = !path.empty() && path[0] != '/' && path.find(':') == std::string::npos && path[0] != '$';
    // Each '/'-separated segment is then checked, and only a segment that is exactly ".." fails,
    // so "a..b/x" passes and "sub/../x" does not. Looping to begin <= size also checks the last
    // segment.
    for (size_t begin = 0; inside && begin <= path.size();) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        inside = path.compare(begin, end - begin, "..") != 0 || end - begin != 2;
        begin = end + 1;
    }
    if (!inside) {
        error = "only files in the program's own folder or below can be included";
        return false;
    }
    // Opened relative to the folder of the program file that holds the include.
    io::IReadFile* file = openFile((m_programFolder[stage] + path).c_str());
    if (!file) {
        error = "no such file";
        return false;
    }
    readWhole(file, text);
    file->drop();
    // Includes refuse binary data as the programs do, but report it through error rather than the
    // log.
    if (text.find('\0') != std::string::npos) {
        error = "it holds binary data, not program text";
        return false;
    }
    return true;
}

namespace {

// The folder part of a file name, with its last slash ("" for none).
std::string folderOf(const char* name) {
    std::string path = name ? name : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const size_t slash = path.rfind('/');
    // "shaders\water.vsh" gives "shaders/", and a bare name gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

int32_t CVideoNull::addHighLevelShaderMaterialFromFiles(io::IReadFile* vertexFile, const char* vertexEntry,
                                                        int vertexTarget, io::IReadFile* pixelFile,
                                                        const char* pixelEntry, int pixelTarget,
                                                        IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                                        int32_t userData) {
    std::string vs, ps;
    bool has[2];
    if (!readShaderFiles(vertexFile, pixelFile, vs, ps, has, kHLSLFailed))
        return -1;
    // A stage whose file was null reaches the material call as null.
    return addHighLevelShaderMaterial(has[0] ? vs.c_str() : nullptr, vertexEntry, vertexTarget,
                                      has[1] ? ps.c_str() : nullptr, pixelEntry, pixelTarget, callback, baseMaterial,
                                      userData);
}

int32_t CVideoNull::addHighLevelShaderMaterialFromFiles(const char* vertexFileName, const char* vertexEntry,
                                                        int vertexTarget, const char* pixelFileName,
                                                        const char* pixelEntry, int pixelTarget,
                                                        IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                                        int32_t userData) {
    std::string vs, ps;
    if (!readShaderFiles(vertexFileName, pixelFileName, vs, ps, kHLSLFailed))
        return -1;
    return addHighLevelShaderMaterial(vertexFileName ? vs.c_str() : nullptr, vertexEntry, vertexTarget,
                                      pixelFileName ? ps.c_str() : nullptr, pixelEntry, pixelTarget, callback,
                                      baseMaterial, userData);
}

int32_t CVideoNull::addShaderMaterialFromFiles(const char* vertexFileName, const char* pixelFileName,
                                               IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                               int32_t userData) {
    std::string vs, ps;
    if (!readShaderFiles(vertexFileName, pixelFileName, vs, ps, kAssemblyFailed))
        return -1;
    // #include lines of the programs read beside their files while the material is made.
    const char* names[2] = {vertexFileName, pixelFileName};
    for (int i = 0; i < 2; ++i) {
        // Set before addShaderMaterial so that readProgramInclude can resolve includes while the
        // programs are built; cleared afterwards, whether or not the material was made.
        m_programFromFile[i] = names[i] != nullptr;
        m_programFolder[i] = folderOf(names[i]);
    }
    const int32_t type = addShaderMaterial(vertexFileName ? vs.c_str() : nullptr,
                                           pixelFileName ? ps.c_str() : nullptr, callback, baseMaterial, userData);
    m_programFromFile[0] = m_programFromFile[1] = false;
    return type;
}

int32_t CVideoNull::addShaderMaterialFromFiles(io::IReadFile* vertexFile, io::IReadFile* pixelFile,
                                               IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                               int32_t userData) {
    std::string vs, ps;
    bool has[2];
    if (!readShaderFiles(vertexFile, pixelFile, vs, ps, has, kAssemblyFailed))
        return -1;
    return addShaderMaterial(has[0] ? vs.c_str() : nullptr, has[1] ? ps.c_str() : nullptr, callback, baseMaterial,
                             userData);
}

int32_t CVideoNull::addCgShaderMaterialFromFiles(io::IReadFile* vertexFile, const char* vertexEntry,
                                                 io::IReadFile* pixelFile, const char* pixelEntry,
                                                 IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                                 int32_t userData) {
    std::string vs, ps;
    bool has[2];
    if (!readShaderFiles(vertexFile, pixelFile, vs, ps, has, kCgFailed))
        return -1;
    return addCgShaderMaterial(has[0] ? vs.c_str() : nullptr, vertexEntry, has[1] ? ps.c_str() : nullptr, pixelEntry,
                               callback, baseMaterial, userData);
}

int32_t CVideoNull::addCgShaderMaterialFromFiles(const char* vertexFileName, const char* vertexEntry,
                                                 const char* pixelFileName, const char* pixelEntry,
                                                 IShaderConstantSetCallBack* callback, int32_t baseMaterial,
                                                 int32_t userData) {
    std::string vs, ps;
    if (!readShaderFiles(vertexFileName, pixelFileName, vs, ps, kCgFailed))
        return -1;
    return addCgShaderMaterial(vertexFileName ? vs.c_str() : nullptr, vertexEntry,
                               pixelFileName ? ps.c_str() : nullptr, pixelEntry, callback, baseMaterial, userData);
}

} // namespace brindle::video
