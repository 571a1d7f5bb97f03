// The API-independent driver logic: caches, texture creation rules, image loading order,
// primitive limits, material registry, curves, post-processing bookkeeping.
#include "video/CImage.h"
#include "video/IMaterialRenderer.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

// Records what the shared 2D logic hands to a backend.
class CRecordingDriver : public CVideoNull {
public:
    // The 200 x 100 size is the render area that unclipped blits are cut to, which is why x = 190
    // is cut at 200 and y = 90 at 100.
    CRecordingDriver() : CVideoNull(nullptr, Size2i(200, 100)) {}
    struct Blit {
        Rect2i dest, source;
    };
    // Holds the dest and source rectangles after the shared code has clipped them.
    std::vector<Blit> blits;
    std::vector<Rect2i> rectangles;
    std::vector<std::pair<Pos2i, Pos2i>> lines;
    // Records only the end points, so the curve tests can count segments and check where they
    // meet.
    void draw2DLine(const Pos2i& a, const Pos2i& b, ArgbColor) override { lines.emplace_back(a, b); }

protected:
    void drawClipped2DImage(ITexture*, const Rect2i& dest, const Rect2i& src, const ArgbColor*, bool) override {
        blits.push_back({dest, src});
    }
    void drawClipped2DRectangle(ArgbColor, const Rect2i& r) override { rectangles.push_back(r); }
};

// Builds a 24-bit uncompressed BMP: a 14-byte file header plus a 40-byte info header, 54 bytes in
// all, then rows padded to a multiple of 4 bytes. For w = 3: (72 + 31) / 32 * 4 = 12 bytes per
// row, which is 9 pixel bytes and 3 padding bytes.
std::vector<uint8_t> tinyBmp(int w, int h) {
    std::vector<uint8_t> b = {'B', 'M'};
    const int rowBytes = ((w * 24 + 31) / 32) * 4;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    // File size. For 3 x 3 this is 54 + 12 * 3 = 90.
    put32(54 + rowBytes * h);
    put32(0);
    // Offset of the pixel data, which starts right after both headers.
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    // Planes = 1 and bits per pixel = 24, each as a little-endian 16-bit value.
    b.insert(b.end(), {1, 0, 24, 0});
    // Compression, image size, both resolutions and both colour counts are all left at zero.
    for (int i = 0; i < 6; ++i)
        put32(0);
    // Every pixel byte, padding included, is 0x7F.
    b.resize(b.size() + size_t(rowBytes) * h, 0x7F);
    return b;
}

// Adds nothing to the interface; it gives the registry test a reference-counted object to
// register.
class CountingRenderer : public IMaterialRenderer {};

} // namespace

TEST(NullDriver, TextureCacheIsCaseInsensitiveAndOwnsItsEntries) {
    TempDir dir;
    dir.write("tex.bmp", tinyBmp(3, 3));
    LogCapture log;
    CVideoNull driver(nullptr, Size2i(64, 64));
    // The first request reads the file from disk and caches the texture under its path.
    ITexture* t = driver.getTexture(dir.path("tex.bmp"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(log.contains("Loaded texture"));
    // The upper-case name does not exist on disk: only the cache can answer it.
    std::string upper = dir.path("TEX.BMP");
    // The count stays 1, so the cached texture was returned and no second one was created.
    EXPECT_EQ(driver.getTexture(upper), t);
    EXPECT_EQ(driver.getTextureCount(), 1);
    EXPECT_EQ(driver.getTexture(dir.path("missing.bmp")), nullptr);
    EXPECT_TRUE(log.contains("Could not open file of texture", ELL_ERROR));
    EXPECT_TRUE(log.contains("Could not load texture", ELL_ERROR));
    // Three bytes are not a valid BMP, so loading fails and nothing is added to the cache.
    dir.write("junk.bmp", {1, 2, 3});
    EXPECT_EQ(driver.getTexture(dir.path("junk.bmp")), nullptr);
    EXPECT_EQ(driver.getTextureCount(), 1);
    // The extra reference stands in for a caller holding the texture: removing it from the cache
    // drops only the cache's reference, which leaves a count of 1.
    t->grab();
    driver.removeTexture(upper);
    EXPECT_EQ(driver.getTextureCount(), 0);
    EXPECT_EQ(t->getReferenceCount(), 1);
    t->drop();
    CImage image(ECF_A8R8G8B8, Size2i(2, 2));
    ITexture* a = driver.addTexture("A", &image);
    driver.addTexture("b", &image);
    // Removing by pointer takes out only "A"; "b" stays.
    driver.removeTexture(a);
    EXPECT_EQ(driver.getTextureCount(), 1);
    // A second texture under a taken name does not free the first, which callers may still use.
    ITexture* first = driver.addTexture("page", &image);
    ITexture* second = driver.addTexture("PAGE", &image);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(driver.getTexture("page"), first);
    driver.removeTexture("page");
    EXPECT_EQ(driver.getTexture("page"), second);
    driver.removeAllTextures();
    EXPECT_EQ(driver.getTextureCount(), 0);
}

TEST(NullDriver, TextureSizeAndFormatFollowTheRules) {
    CVideoNull driver(nullptr, Size2i(64, 64));
    CImage rgb(ECF_R8G8B8, Size2i(100, 50));
    CImage small(ECF_A1R5G5B5, Size2i(1, 1));
    ITexture* t = driver.addTexture("padded", &rgb);
    // A 100 x 50 image is padded up to the next powers of two, 128 x 64, while getImageSize still
    // reports the original size.
    EXPECT_EQ(t->getSize(), Size2i(128, 64));
    EXPECT_EQ(t->getImageSize(), Size2i(100, 50));
    // A 1 x 1 image is already a power of two and keeps its size.
    EXPECT_EQ(driver.addTexture("one", &small)->getSize(), Size2i(1, 1));
    struct Case {
        std::vector<TextureCreationFlag> set;
        IImage* image;
        ColorFormat expected;
    } cases[] = {
        {{}, &rgb, ECF_A1R5G5B5}, // default: optimised for speed
        {{ETCF_ALWAYS_32_BIT}, &rgb, ECF_A8R8G8B8},
        {{ETCF_OPTIMIZED_FOR_QUALITY}, &rgb, ECF_A8R8G8B8},
        {{ETCF_OPTIMIZED_FOR_QUALITY}, &small, ECF_A1R5G5B5},
        {{ETCF_ALWAYS_32_BIT, ETCF_ALWAYS_16_BIT}, &rgb, ECF_A1R5G5B5},
    };
    // Flags are never cleared between cases, so each case also inherits the earlier ones. Because
    // the format flags exclude each other, setting a new one drops the one before, and the last
    // 16-bit case wins over 32-bit.
    int n = 0;
    for (const auto& c : cases) {
        for (auto f : c.set)
            driver.setTextureCreationFlag(f, true);
        EXPECT_EQ(driver.addTexture("t" + std::to_string(n++), c.image)->getColorFormat(), c.expected) << n;
    }
    // The four format bits exclude each other; mip maps do not take part.
    driver.setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, true);
    driver.setTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY, true);
    EXPECT_FALSE(driver.getTextureCreationFlag(ETCF_ALWAYS_16_BIT));
    EXPECT_TRUE(driver.getTextureCreationFlag(ETCF_CREATE_MIP_MAPS));
    // Switching to speed clears quality, so the 24-bit image becomes 16-bit again.
    driver.setTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED, true);
    EXPECT_FALSE(driver.getTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY));
    EXPECT_EQ(driver.addTexture("both", &rgb)->getColorFormat(), ECF_A1R5G5B5);
}

TEST(NullDriver, BlitClippingMovesAndShortensTheSource) {
    CRecordingDriver d;
    ITexture* t = d.addTexture(Size2i(64, 64), "t", ECF_A8R8G8B8);
    const Rect2i clip(10, 10, 30, 40);
    struct Case {
        Pos2i pos;
        Rect2i source;
        const Rect2i* clip;
        bool drawn;
        Rect2i dest, cutSource;
    } cases[] = {
        {{0, 0}, {0, 0, 20, 20}, &clip, true, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{25, 35}, {4, 4, 24, 24}, &clip, true, {25, 35, 30, 40}, {4, 4, 9, 9}},
        {{-5, 90}, {0, 0, 20, 20}, nullptr, true, {0, 90, 15, 100}, {5, 0, 20, 10}},
        {{190, 0}, {0, 0, 20, 20}, nullptr, true, {190, 0, 200, 20}, {0, 0, 10, 20}},
        {{50, 50}, {0, 0, 20, 20}, &clip, false, {}, {}},
        {{0, 0}, {5, 5, 5, 10}, nullptr, false, {}, {}},
        {{200, 0}, {0, 0, 20, 20}, nullptr, false, {}, {}},
    };
    // Case 2 shows the rule: the image at (25, 35) would span 25..45 by 35..55. The clip cuts it
    // to 25..30 by 35..40, and the source is cut by the same amounts, to 4..9 by 4..9. A move of
    // dest to the right or down shifts the source start by the same amount, as in the case at x =
    // -5, where the source starts at 5.
    for (const auto& c : cases) {
        d.blits.clear();
        d.draw2DImage(t, c.pos, c.source, c.clip, ArgbColor(0xFFFFFFFF), false);
        // A zero-width source, or a picture starting at the render edge x = 200, produces no blit
        // at all.
        ASSERT_EQ(d.blits.size(), c.drawn ? 1u : 0u) << c.pos.x << "," << c.pos.y;
        if (c.drawn) {
            EXPECT_EQ(d.blits[0].dest, c.dest);
            EXPECT_EQ(d.blits[0].source, c.cutSource);
        }
    }
    // Rectangles: cut to the clip, not to the render size; a miss draws nothing.
    d.draw2DRectangle(0xFF000000, Rect2i(-10, -10, 500, 20));
    d.draw2DRectangle(0xFF000000, Rect2i(0, 0, 20, 20), &clip);
    const Rect2i far(100, 100, 110, 110);
    d.draw2DRectangle(0xFF000000, Rect2i(0, 0, 20, 20), &far);
    // Neither the rectangle that misses the far clip nor this one reaches the backend.
    d.draw2DRectangle(0xFF000000, Rect2i(0, 0, -5, 5)); // negative area
    ASSERT_EQ(d.rectangles.size(), 2u);
    EXPECT_EQ(d.rectangles[0], Rect2i(-10, -10, 500, 20));
    EXPECT_EQ(d.rectangles[1], Rect2i(10, 10, 20, 20));
}

TEST(NullDriver, CurvesStepBySegmentsAndEndAtTheEndPoint) {
    CRecordingDriver d;
    d.drawBezier(Pos2f(0, 0), Pos2f(100, 0), Pos2f(0, 0), Pos2f(0, 0), 4.f, 0xFFFFFFFF);
    // Four segments produce one line per step plus a closing line, so the curve always ends
    // exactly on its end point.
    ASSERT_EQ(d.lines.size(), 5u); // t = 0, .25, .5, .75 and the closing line
    EXPECT_EQ(d.lines.front().first, Pos2i(0, 0));
    EXPECT_EQ(d.lines[2].second, Pos2i(50, 0));
    EXPECT_EQ(d.lines.back().second, Pos2i(100, 0));
    d.lines.clear();
    // With both tangents zero, the half-way point of two segments lies midway between the ends, at
    // (5, 5).
    d.drawHermite(Pos2f(0, 0), Pos2f(10, 10), Pos2f(0, 0), Pos2f(0, 0), 2.f, 0xFFFFFFFF);
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[1].second, Pos2i(5, 5));
    EXPECT_EQ(d.lines.back().second, Pos2i(10, 10));
}

TEST(NullDriver, RenderSizeAndMapping) {
    CVideoNull d(nullptr, Size2i(640, 480));
    // X maps 0..width to -1..1. Y is flipped, so row 0 maps to +1.
    EXPECT_FLOAT_EQ(d.toDeviceX(0), -1.f);
    EXPECT_FLOAT_EQ(d.toDeviceX(640), 1.f);
    EXPECT_FLOAT_EQ(d.toDeviceY(0), 1.f);
    EXPECT_FLOAT_EQ(d.toDeviceY(480), -1.f);
    d.setRenderScreenSize(801, 600); // odd width: half is rounded up
    // The half width is 401, not 400.5, so pixel 401 is the centre.
    EXPECT_FLOAT_EQ(d.toDeviceX(401), 0.f);
    // A negative or zero size is ignored and the previous size is kept.
    d.setRenderScreenSize(-1, 0);
    EXPECT_EQ(d.getRenderScreenSize(), Size2i(640, 480));
    d.setRenderScreenSize(320, 240);
    // A window resize replaces the render size set before it and resets the viewport to the whole
    // new screen.
    d.onResize(Size2i(1024, 768));
    EXPECT_EQ(d.getRenderScreenSize(), Size2i(1024, 768));
    EXPECT_EQ(d.getScreenSize(), Size2i(1024, 768));
    EXPECT_EQ(d.getViewPort(), Rect2i(0, 0, 1024, 768));
}

TEST(NullDriver, TriangleLimitAndPrimitiveCounts) {
    LogCapture log;
    CVideoNull d(nullptr, Size2i(64, 64));
    std::vector<Vertex> v(65537);
    const uint16_t idx[3] = {0, 1, 2};
    d.beginScene(true, true, 0);
    // 65536 vertices are accepted without an error.
    d.drawIndexedTriangleList(v.data(), 65536, idx, 1);
    EXPECT_FALSE(log.contains("too many vertices"));
    d.drawIndexedTriangleList(v.data(), 65537, idx, 1);
    EXPECT_TRUE(log.contains("Could not draw triangles, too many vertices(65537), maxium is 65535.", ELL_ERROR));
    // Only the accepted call is counted; the refused one adds no primitives.
    EXPECT_EQ(d.getPrimitiveCountInFrame(), 1);
    d.endScene();
    // endScene moves the frame's count into the drawn total, and the next beginScene resets the
    // frame count to 0.
    EXPECT_EQ(d.getPrimitiveCountDrawn(), 1);
    d.beginScene(true, true, 0);
    EXPECT_EQ(d.getPrimitiveCountInFrame(), 0);
}

TEST(NullDriver, ColorKeyErrorsAndSoftwareTextures) {
    LogCapture log;
    CVideoNull d(nullptr, Size2i(64, 64));
    CImage image(ECF_A8R8G8B8, Size2i(2, 1));
    image.setPixel(0, 0, 0x11223344);
    image.setPixel(1, 0, 0x55667788);
    // The 32-bit flag keeps the texels in A8R8G8B8, so they can be read as uint32_t below.
    d.setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    ITexture* t = d.addTexture("k", &image);
    // The key 0xFF223344 matches the texel 0x11223344 even though their alpha differs, so only RGB
    // is compared. A matching texel becomes 0, and every other texel gets alpha 0xFF.
    d.makeColorKeyTexture(t, ArgbColor(0xFF223344));
    auto* texels = static_cast<uint32_t*>(t->lock());
    EXPECT_EQ(texels[0], 0u);
    EXPECT_EQ(texels[1], 0xFF667788u);
    // A null texture is ignored without logging anything that contains "Error".
    d.makeColorKeyTexture(nullptr, ArgbColor(0));
    EXPECT_FALSE(log.contains("Error"));
}

TEST(NullDriver, MaterialRendererRegistry) {
    CVideoNull d(nullptr, Size2i(64, 64));
    auto* r = new CountingRenderer();
    // The first EMT_COUNT registrations fill the built-in slots 0 to 14 in order, so the named one
    // after them gets 15.
    for (int i = 0; i < EMT_COUNT; ++i)
        EXPECT_EQ(d.addMaterialRenderer(r, nullptr), i);
    EXPECT_EQ(d.addMaterialRenderer(r, "shader"), 15);
    // A null renderer is refused with -1 and uses up no index.
    EXPECT_EQ(d.addMaterialRenderer(nullptr, "none"), -1);
    // 17 = the reference from new plus one for each of the 16 successful registrations.
    EXPECT_EQ(r->getReferenceCount(), 17);
    EXPECT_EQ(d.getMaterialRenderer(14), r);
    // 16 is past the last index in use, so nothing is returned.
    EXPECT_EQ(d.getMaterialRenderer(16), nullptr);
    r->drop();
}

TEST(NullDriver, PostProcessingWithoutABackendLogs) {
    LogCapture log;
    CVideoNull d(nullptr, Size2i(64, 64));
    // Allocating surfaces needs createScreenTexture, which the null driver only logs, so every
    // surface stays null.
    d.allocateSurfaces(2);
    EXPECT_TRUE(log.contains("CVideoNull::createScreenTexture() should not be called", ELL_ERROR));
    EXPECT_EQ(d.getSurface(0), nullptr);
    d.captureScreenBuffer(0);
    EXPECT_TRUE(log.contains("A method that should be overridden wasn't", ELL_ERROR));
    EXPECT_EQ(d.getName(), u"NullDevice");
    EXPECT_EQ(d.getGPUProgrammingServices(), nullptr);
    EXPECT_EQ(d.addShaderMaterial("", "", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Shader materials not implemented yet in this driver, sorry."));
}

TEST(NullDriver, SpritePackagesComeThroughTheInstalledFactory) {
    TempDir dir;
    dir.write("pack.spr", {1, 2, 3, 4});
    LogCapture log;
    auto& f = contentPackageFactories();
    // The factories are shared by all drivers, so the hooks are saved here and restored at the
    // end.
    auto saved = f;
    int loads = 0, drops = 0;
    // Its address gives a non-null package pointer that is only compared, never used.
    static int token;
    f.loadSpritePackage = [&](IVideoDriver&, int, io::IReadFile& file, const stringc&) -> ISpritePackage* {
        ++loads;
        return file.getSize() == 4 ? reinterpret_cast<ISpritePackage*>(&token) : nullptr;
    };
    f.dropSpritePackage = [&](ISpritePackage*) { ++drops; };
    {
        CVideoNull d(nullptr, Size2i(64, 64));
        ISpritePackage* p = d.getSpritePackage(dir.path("pack.spr"), 1);
        EXPECT_NE(p, nullptr);
        EXPECT_TRUE(log.contains("Loaded sprite package"));
        // Other spellings of the path hit the cache, which is why the loader ran only once.
        EXPECT_EQ(d.getSpritePackage(dir.path("PACK.SPR"), 1), p);
        EXPECT_EQ(d.findSpritePackage(dir.path("Pack.spr")), p);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(d.getSpritePackage(dir.path("none.spr"), 0), nullptr);
        EXPECT_TRUE(log.contains("Could not open file of sprite package", ELL_ERROR));
        EXPECT_TRUE(log.contains("Could not load sprite package", ELL_ERROR));
    }
    // Destroying the driver released its single cached package through the drop hook.
    EXPECT_EQ(drops, 1); // the driver's cache released it
    f = saved;
}
