// The OpenGL driver on a real context (SDL offscreen video driver, Mesa): pixels are read back
// from the frame and compared exactly where the result is exact.

#include <cstdio>
#include <ctime>

#include "video/CImage.h"
#include "io/IFileSystem.h"
#include "video/IPostProcessingServices.h"
#include "video/VideoDriverFactory.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

// A 32-bit texture whose every texel differs from its neighbours.
ITexture* patternTexture(CVideoOpenGL* driver, const char* name, Size2i size, bool withAlpha = false) {
    // The colour channels use the formula that expectedTexel repeats, and x * 37 % 200 groups as
    // (x * 37) % 200. For texel (3, 2) the result is red 16 + 111 = 127, green 16 + 106 = 122 and
    // blue 21 + 22 = 43. Alpha is 0xFF unless withAlpha is set; in that case it rises by 50 per
    // column and wraps at 8 bits.
    CImage image(ECF_A8R8G8B8, size);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.setPixel(x, y, ArgbColor(withAlpha ? (x * 50) & 0xFF : 0xFF, 16 + x * 37 % 200, 16 + y * 53 % 200,
                                           (x * 7 + y * 11) & 0xFF));
    // The flag is set before addTexture so the texture keeps 32-bit texels that can be compared
    // bit for bit. The flag stays set on the driver for every later texture.
    driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return driver->addTexture(name, &image);
}

// This gives the exact colour patternTexture wrote at (x, y), with alpha fixed at 0xFF. It only
// matches textures made without withAlpha, which is how every caller here builds them.
uint32_t expectedTexel(int x, int y) {
    return ArgbColor(0xFF, 16 + x * 37 % 200, 16 + y * 53 % 200, (x * 7 + y * 11) & 0xFF).color;
}

// This compares two packed colours channel by channel. It returns false as soon as any one 8-bit
// channel differs by more than tolerance. So 0xFF80007F against 0xFF7F0080 passes with tolerance
// 1.
bool near(uint32_t a, uint32_t b, int tolerance) {
    // Shifts of 0, 8, 16 and 24 take blue, green, red and alpha in turn from the ARGB word.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

} // namespace

TEST(OpenGLDriver, NameAndTypes) {
    GLWindow window;
    REQUIRE_GL(window);
    EXPECT_EQ(window.driver->getName(), u"OpenGL");
    EXPECT_EQ(window.driver->getDriverType(), 4);
    // Material renderer index 14 exists and index 15 returns null, so the renderer list of this
    // driver stops at 14.
    EXPECT_EQ(window.driver->getMaterialRenderer(14) != nullptr, true);
    EXPECT_EQ(window.driver->getMaterialRenderer(15), nullptr);
    EXPECT_TRUE(window.driver->queryFeature(EVDF_RENDER_TO_TARGET));
}

TEST(OpenGLDriver, OneToOneBlitReproducesTexelsExactly) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // 13x7 pads to a 16x8 texture: the blit must still sample only the image's own texels.
    ITexture* tex = patternTexture(d, "pattern", Size2i(13, 7));
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->getSize(), Size2i(16, 8));
    d->beginScene(true, true, 0xFF000000);
    // Rect2i takes two corners with the right and bottom edges exclusive, so (0, 0, 13, 7) is the
    // whole 13x7 image. The white colour and the false alpha flag leave the texels unchanged.
    d->draw2DImage(tex, Pos2i(21, 9), Rect2i(0, 0, 13, 7), nullptr, ArgbColor(0xFFFFFFFF), false);
    // A sub-rectangle of the source lands with its own texels.
    d->draw2DImage(tex, Pos2i(100, 50), Rect2i(3, 2, 9, 6), nullptr, ArgbColor(0xFFFFFFFF), false);
    // readPixels returns the area row by row, top row first, each row being x2 - x1 wide. That is
    // why texel (x, y) of the 13-wide read sits at index y * 13 + x.
    const auto whole = d->readPixels(Rect2i(21, 9, 34, 16));
    const auto part = d->readPixels(Rect2i(100, 50, 106, 54));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(whole[size_t(y * 13 + x)], expectedTexel(x, y)) << x << "," << y;
    // The source rectangle (3, 2, 9, 6) is 6x4. Pixel (x, y) of the second read must therefore
    // show texel (x + 3, y + 2).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(part[size_t(y * 6 + x)], expectedTexel(x + 3, y + 2)) << x << "," << y;
    // Nothing outside the destination.
    EXPECT_EQ(window.pixel(20, 9), 0xFF000000u);
    // Column 34 is one past the last drawn column, which is 21 + 13 - 1 = 33. In the same way, row
    // 16 is one past the last drawn row, 9 + 7 - 1 = 15.
    EXPECT_EQ(window.pixel(34, 9), 0xFF000000u);
    EXPECT_EQ(window.pixel(21, 16), 0xFF000000u);
    d->endScene();
}

TEST(OpenGLDriver, ScaledQuadSamplesOnlyInsideItsSource) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // A red 2x2 block surrounded by blue texels; drawn magnified, no blue may bleed in.
    CImage image(ECF_A8R8G8B8, Size2i(4, 4));
    // 0xFF0000FF is opaque blue in the ARGB order used throughout this file.
    image.fill(0xFF0000FF);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            image.setPixel(x, y, 0xFFFF0000);
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    ITexture* tex = d->addTexture("block", &image);
    d->beginScene(true, true, 0xFF000000);
    // The 2x2 source scaled by 16 covers 32x32 pixels, from (10, 10) up to (42, 42) exclusive. So
    // every pixel of the read must be pure red, edges included. Filtering that reached past the
    // source rectangle would mix in blue.
    d->draw2DImageScaled(tex, Pos2f(10, 10), Rect2i(1, 1, 3, 3), 16.f, 0xFFFFFFFF, false);
    for (uint32_t p : d->readPixels(Rect2i(10, 10, 42, 42)))
        ASSERT_EQ(p, 0xFFFF0000u);
    d->endScene();
}

TEST(OpenGLDriver, RectanglesBlendByTheirAlpha) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, 0xFF000000);
    d->draw2DRectangle(0xFF0000FF, Rect2i(0, 0, 100, 100));
    // Alpha 0x80 is about 0.5. Over blue this gives red 0xFF * 0x80 / 0xFF = 0x80 and blue 0xFF *
    // 0x7F / 0xFF = 0x7F. The tolerance of 1 allows for how the GL rounds the blend.
    d->draw2DRectangle(0x80FF0000, Rect2i(50, 0, 150, 100));
    const Rect2i clip(0, 50, 320, 240);
    // The clip keeps only rows 50 to 239 of this rectangle, so the green starts at row 50 even
    // though the rectangle starts at row 0.
    d->draw2DRectangle(0xFF00FF00, Rect2i(200, 0, 250, 100), &clip);
    EXPECT_EQ(window.pixel(10, 10), 0xFF0000FFu);                  // opaque blue
    EXPECT_TRUE(near(window.pixel(75, 10), 0xFF80007F, 1));        // half red over blue
    EXPECT_TRUE(near(window.pixel(125, 10), 0xFF800000, 1));       // half red over black
    EXPECT_EQ(window.pixel(220, 49), 0xFF000000u);                 // above the clip
    EXPECT_EQ(window.pixel(220, 50), 0xFF00FF00u);
    d->endScene();
}

TEST(OpenGLDriver, ClippingMovesTheSource) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* tex = patternTexture(d, "pattern", Size2i(16, 16));
    d->beginScene(true, true, 0xFF000000);
    // Clip cuts 3 on the left and 2 at the top: the first visible pixel shows texel (3, 2).
    const Rect2i clip(43, 22, 50, 30);
    // The image starts at (40, 20) and the clip at (43, 22). The source therefore starts 3 texels
    // in and 2 texels down.
    d->draw2DImage(tex, Pos2i(40, 20), Rect2i(0, 0, 16, 16), &clip, ArgbColor(0xFFFFFFFF), false);
    EXPECT_EQ(window.pixel(43, 22), expectedTexel(3, 2));
    // Pixel (49, 29) is the last one inside the clip, since its right and bottom edges are
    // exclusive. It shows texel (49 - 40, 29 - 20) = (9, 9).
    EXPECT_EQ(window.pixel(49, 29), expectedTexel(9, 9));
    EXPECT_EQ(window.pixel(50, 29), 0xFF000000u);
    EXPECT_EQ(window.pixel(42, 22), 0xFF000000u);
    // The render area cuts too: drawn at (-5, -4), pixel (0, 0) shows texel (5, 4).
    d->draw2DImage(tex, Pos2i(-5, -4), Rect2i(0, 0, 16, 16), nullptr, ArgbColor(0xFFFFFFFF), false);
    EXPECT_EQ(window.pixel(0, 0), expectedTexel(5, 4));
    // Pixel (10, 11) shows texel (10 + 5, 11 + 4) = (15, 15), the last texel of the 16x16 image.
    EXPECT_EQ(window.pixel(10, 11), expectedTexel(15, 15));
    // Fully clipped away: nothing at all is drawn.
    const uint64_t calls = d->getDrawCallCount();
    const Rect2i away(200, 200, 210, 210);
    d->draw2DImage(tex, Pos2i(0, 0), Rect2i(0, 0, 16, 16), &away, ArgbColor(0xFFFFFFFF), false);
    d->draw2DImage(tex, Pos2i(0, 0), Rect2i(5, 5, 5, 9), nullptr, ArgbColor(0xFFFFFFFF), false);
    // flush2dBatch submits whatever is queued. The count the test expects to stay unchanged
    // therefore means neither call added geometry.
    d->flush2dBatch();
    EXPECT_EQ(d->getDrawCallCount(), calls);
    d->endScene();
}

TEST(OpenGLDriver, BatchHoldsTenTwentyFourTrianglesAndFlushesOnTextureChange) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* a = patternTexture(d, "a", Size2i(4, 4));
    ITexture* b = patternTexture(d, "b", Size2i(4, 4));
    // Each image quad adds two triangles to the 2D batch. So the counts below are in triangles:
    // 512 quads fill exactly 1024 triangles.
    auto quads = [&](ITexture* t, int count) {
        for (int i = 0; i < count; ++i)
            d->draw2DImageQuad(t, Pos2f(0, 0), Pos2f(4, 0), Pos2f(0, 4), Pos2f(4, 4), Rect2i(0, 0, 4, 4), nullptr,
                               true);
    };
    // Each case pairs a drawing sequence with the number of draw calls it should cost. The
    // sequence runs inside its own beginScene and endScene.
    struct Case {
        const char* what;
        std::function<void()> draw;
        uint64_t calls;
    } cases[] = {
        {"512 quads = 1024 triangles", [&] { quads(a, 512); }, 1},
        {"the 1025th triangle", [&] { quads(a, 513); }, 2},
        {"two batches full", [&] { quads(a, 1024); }, 2},
        {"texture change", [&] { quads(a, 1); quads(b, 1); }, 2},
        {"back and forth", [&] { quads(a, 1); quads(b, 1); quads(a, 1); }, 3},
    };
    for (const auto& c : cases) {
        d->beginScene(true, true, 0);
        const uint64_t before = d->getDrawCallCount();
        c.draw();
        // endScene submits the last, partly filled batch, so the count is read after it. For 513
        // quads, the first 1024 triangles make one call and the remaining 2 triangles make a
        // second.
        d->endScene();
        EXPECT_EQ(d->getDrawCallCount() - before, c.calls) << c.what;
    }
    // 6 is the triangle count of the last case alone: 3 quads of 2 triangles each. The value
    // therefore covers the last finished frame, not all the frames of the loop.
    EXPECT_EQ(d->getPrimitiveCountDrawn(), 6);
}

TEST(OpenGLDriver, StateChangesFlushTheBatch) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* a = patternTexture(d, "a", Size2i(4, 4));
    // This queues one 4x4 quad of texture a. The alpha flag is part of the batch state, so
    // changing it forces a new batch.
    auto quad = [&](bool alpha = true) {
        d->draw2DImageQuad(a, Pos2f(0, 0), Pos2f(4, 0), Pos2f(0, 4), Pos2f(4, 4), Rect2i(0, 0, 4, 4), nullptr, alpha);
    };
    d->beginScene(true, true, 0);
    uint64_t before = d->getDrawCallCount();
    quad();
    // Changing the point sampling setting submits the queued quad. That is the first call.
    d->setForcePointSampling(true);
    EXPECT_EQ(d->getDrawCallCount() - before, 1u);
    quad();
    // The alpha flag differs from the queued quad, so that quad is submitted, making the second
    // call. This quad starts a new batch.
    quad(false); // alpha flag differs
    EXPECT_EQ(d->getDrawCallCount() - before, 2u);
    quad(false);
    // At this point two quads with alpha off are queued. After the invalidate, the next quad with
    // the same state still costs a third call. So the queued batch is not extended after an
    // invalidate.
    d->invalidate2dBatch();
    quad(false);
    EXPECT_EQ(d->getDrawCallCount() - before, 3u);
    // Point sampling is already on, so the setting does not change. The quad queued by quad(false)
    // just before stays pending.
    d->setForcePointSampling(true); // unchanged: no flush
    EXPECT_EQ(d->getDrawCallCount() - before, 3u);
    d->endScene();
}

TEST(OpenGLDriver, RenderSizeMapsOntoTheWholeBackBuffer) {
    GLWindow window(1600, 1200);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ASSERT_EQ(d->getScreenSize(), Size2i(1600, 1200));
    // The render size is half the back buffer on each axis. Each render unit therefore covers 2x2
    // pixels of the back buffer, which window.pixel reads.
    d->setRenderScreenSize(800, 600);
    EXPECT_EQ(d->getRenderScreenSize(), Size2i(800, 600));
    d->beginScene(true, true, 0xFF000000);
    d->draw2DRectangle(0xFFFFFFFF, Rect2i(0, 0, 400, 300));
    EXPECT_EQ(window.pixel(0, 0), 0xFFFFFFFFu);
    // The rectangle (0, 0, 400, 300) in render units covers back-buffer pixels 0 to 799 and 0 to
    // 599. Pixels 800 and 600 are the first ones outside it.
    EXPECT_EQ(window.pixel(799, 599), 0xFFFFFFFFu);
    EXPECT_EQ(window.pixel(800, 599), 0xFF000000u);
    EXPECT_EQ(window.pixel(799, 600), 0xFF000000u);
    d->endScene();
    // A zero width makes setRenderScreenSize go back to the full screen size, even though the
    // height is nonzero.
    d->setRenderScreenSize(0, 5);
    EXPECT_EQ(d->getRenderScreenSize(), Size2i(1600, 1200));
}

TEST(OpenGLDriver, CaptureScalesFromRenderToScreen) {
    GLWindow window(1280, 960);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->setRenderScreenSize(640, 480);
    IPostProcessingServices* pp = d->getPostProcessingServices();
    pp->allocateSurfaces(1);
    ITexture* surface = pp->getSurface(0);
    ASSERT_TRUE(surface);
    // The surface is as large as the screen, not the 640x480 render size. Capture coordinates are
    // therefore scaled into screen pixels.
    EXPECT_EQ(surface->getImageSize(), Size2i(1280, 960));
    d->beginScene(true, true, 0xFF000000);
    d->draw2DRectangle(0xFF10C020, Rect2i(0, 0, 640, 480));
    // The capture rectangle is given in render units. At scale 2 it fills surface texels (20, 20)
    // up to (220, 120) exclusive. Texels outside that area stay 0, as the checks below show.
    pp->captureScreenBuffer(0, Rect2i(10, 10, 110, 60));
    auto* texels = static_cast<const uint32_t*>(surface->lock());
    ASSERT_TRUE(texels);
    // getPitch is in bytes, and each texel is 4 bytes. Dividing by 4 gives the row stride in
    // texels for the at lambda.
    const int pitch = surface->getPitch() / 4;
    auto at = [&](int x, int y) { return texels[size_t(y) * pitch + x]; };
    EXPECT_EQ(at(20, 20), 0xFF10C020u);
    EXPECT_EQ(at(219, 119), 0xFF10C020u);
    EXPECT_EQ(at(19, 20), 0u);
    EXPECT_EQ(at(20, 19), 0u);
    EXPECT_EQ(at(220, 119), 0u);
    EXPECT_EQ(at(219, 120), 0u);
    surface->unlock();
    d->endScene();
}

TEST(OpenGLDriver, CaptureKeepsRowsUprightAndRenderSurfaceDrawsThemBack) {
    GLWindow window(256, 128);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    IPostProcessingServices* pp = d->getPostProcessingServices();
    pp->allocateSurfaces(1);
    d->beginScene(true, true, 0xFF000000);
    d->draw2DRectangle(0xFFFF0000, Rect2i(0, 118, 256, 128)); // red band at the bottom
    pp->captureScreenBuffer(0);
    auto* texels = static_cast<const uint32_t*>(pp->getSurface(0)->lock());
    // Row 120 lies in the red band, which covers rows 118 to 127, and row 0 stays black. So row 0
    // of the surface is the top of the screen, even though GL reads the frame from the bottom up.
    // Indexing by 256 assumes rows of 256 texels with no padding.
    EXPECT_EQ(texels[size_t(120) * 256], 0xFFFF0000u);
    EXPECT_EQ(texels[0], 0xFF000000u);
    pp->getSurface(0)->unlock();
    d->clearScreen(false, 0xFF000000);
    // The quad's corner colours modulate the surface: the lower-left corner is red, so the red
    // band shows there, and nothing shows where the surface was black.
    pp->renderSurface(EMT_SOLID);
    // The red channel is above 200 in the lower-left corner. This shows that the surface was drawn
    // back with its rows the same way up.
    EXPECT_GT((window.pixel(1, 126) >> 16) & 0xFF, 200u);
    EXPECT_EQ(window.pixel(1, 60) & 0x00FFFFFFu, 0u);
    d->endScene();
}

TEST(OpenGLDriver, AllocateSurfacesKeepsAtMostEight) {
    LogCapture log;
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // Twelve is more than the eight surfaces supported. The driver logs a warning and keeps eight
    // instead of failing.
    d->allocateSurfaces(12);
    EXPECT_TRUE(log.contains("Trying to allocate more post processing surfaces than supported", ELL_WARNING));
    EXPECT_EQ(d->getSurfaceCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(d->getSurface(i), nullptr) << i;
    EXPECT_EQ(d->getSurface(8), nullptr);
    // Input texture stage i follows surface i after each allocation. After shrinking to one
    // surface, stage 1 is null again.
    EXPECT_EQ(d->getInputTexture(1), d->getSurface(1));
    d->allocateSurfaces(1);
    EXPECT_EQ(d->getSurfaceCount(), 1);
    EXPECT_EQ(d->getSurface(1), nullptr);
    EXPECT_EQ(d->getInputTexture(1), nullptr);
    EXPECT_EQ(d->getInputTexture(0), d->getSurface(0));
    log.clear();
    // With one surface allocated, stage 2 is rejected with an error. The log names CVideoNull as
    // the place of the check.
    d->setInputTexture(2, nullptr);
    EXPECT_TRUE(log.contains("Invalid texture stage to CVideoNull::setInputTexture", ELL_ERROR));
    // A resize makes the surfaces again at the new size, as many as before.
    d->onResize(Size2i(64, 64));
    EXPECT_EQ(d->getSurfaceCount(), 1);
}

TEST(OpenGLDriver, TwoScreenshotsOnOneDayCountUp) {
    GLWindow window(64, 48);
    REQUIRE_GL(window);
    TempDir dir;
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, 0xFF336699);
    // With a null prefix the file is named "Screen-" plus the local date as yymmdd plus a
    // two-digit counter. The counter starts at 00, so the second shot on the same day becomes 01.
    ASSERT_TRUE(d->writeScreenshot((dir.path() + "/").c_str(), nullptr));
    ASSERT_TRUE(d->writeScreenshot((dir.path() + "/").c_str(), nullptr));
    d->endScene();
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The date is built in the same way as the driver names its files, from local time in %y%m%d
    // form, so the expected names match.
    std::strftime(date, sizeof date, "%y%m%d", &local);
    const std::string first = dir.path("Screen-" + std::string(date) + "-00.jpg");
    const std::string second = dir.path("Screen-" + std::string(date) + "-01.jpg");
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    // The file is a JPEG of the frame (quality 100: colours survive closely).
    IImage* image = d->createImageFromFile(first);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), Size2i(64, 48));
    // JPEG is lossy even at quality 100, so the background is only compared within 2 per channel.
    EXPECT_TRUE(near(image->getPixel(10, 10).color, 0xFF336699, 2));
    image->drop();
    // Between frames the shot is taken from the next frame, before it is shown.
    ASSERT_TRUE(d->writeScreenshot((dir.path() + "/").c_str(), "Shot-"));
    d->beginScene(true, true, 0xFF000000);
    d->endScene();
    EXPECT_TRUE(std::filesystem::exists(dir.path("Shot-" + std::string(date) + "-00.jpg")));
}

TEST(OpenGLDriver, ScreenshotFolderIsFoundInAnyCase) {
    // A game written on Windows names its folder "SHOTS/"; on disk it is "shots".
    TempDir dir;
    std::filesystem::create_directories(dir.path("shots"));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    io::IFileSystem* fs = io::createFileSystem();
    // The driver is made directly on a hidden SDL window rather than through GLWindow, using the
    // file system from createFileSystem. The checks run only if it initialises. The cleanup below
    // runs either way: the driver is dropped before the file system, and both before the window
    // goes.
    auto* d = new CVideoOpenGL(fs, Size2i(32, 32), w, false, false, false);
    if (d->isInitialized()) {
        d->beginScene(true, true, 0xFF000000);
        EXPECT_TRUE(d->writeScreenshot((dir.path() + "/SHOTS/").c_str(), "Shot-"));
        EXPECT_TRUE(d->writeScreenshot((dir.path() + "/SHOTS/").c_str(), "Shot-"));
        d->endScene();
        int shots = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path("shots")))
            shots += entry.path().filename().string().rfind("Shot-", 0) == 0;
        EXPECT_EQ(shots, 2); // the second counted up past the first, found the same way
    }
    d->drop();
    fs->drop();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(OpenGLDriver, ColorKeysOnBothFormats) {
    GLWindow window;
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    CImage image(ECF_A8R8G8B8, Size2i(2, 2));
    // Texel (0, 0) has the key's RGB but a different alpha. It still counts as the key, because
    // alpha is ignored when comparing.
    image.setPixel(0, 0, 0x00FF00FF); // key colour with alpha 0
    image.setPixel(1, 0, 0x12345678);
    image.setPixel(0, 1, 0xFFFF00FF); // key colour, opaque
    image.setPixel(1, 1, 0xFF00FF00);
    struct Case {
        TextureCreationFlag flag;
        ColorFormat format;
    } cases[] = {{ETCF_ALWAYS_32_BIT, ECF_A8R8G8B8}, {ETCF_ALWAYS_16_BIT, ECF_A1R5G5B5}};
    for (const auto& c : cases) {
        d->setTextureCreationFlag(c.flag, true);
        // Each format gets its own texture name, so the two cases make two separate textures.
        ITexture* tex = d->addTexture(c.format == ECF_A8R8G8B8 ? "k32" : "k16", &image);
        ASSERT_EQ(tex->getColorFormat(), c.format);
        d->makeColorKeyTexture(tex, Pos2i(0, 1)); // the key taken from an opaque texel
        const uint8_t* t = static_cast<const uint8_t*>(tex->lock());
        const int pitch = tex->getPitch();
        if (c.format == ECF_A8R8G8B8) {
            auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(t + y * pitch)[x]; };
            EXPECT_EQ(at(0, 0), 0u); // alpha ignored when comparing
            EXPECT_EQ(at(0, 1), 0u);
            // Texels that do not match the key are forced opaque, so 0x12345678 becomes
            // 0xFF345678.
            EXPECT_EQ(at(1, 0), 0xFF345678u);
            EXPECT_EQ(at(1, 1), 0xFF00FF00u);
        } else {
            auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(t + y * pitch)[x]; };
            EXPECT_EQ(at(0, 0), 0u);
            EXPECT_EQ(at(0, 1), 0u);
            EXPECT_EQ(at(1, 0), ArgbColor(0xFF345678).toA1R5G5B5());
            EXPECT_EQ(at(1, 1), ArgbColor(0xFF00FF00).toA1R5G5B5());
        }
        tex->unlock();
        // Keyed texels are transparent when drawn with the texture's alpha.
        d->beginScene(true, true, 0xFF0000FF);
        // This draws with the texture's alpha over a blue background. Keyed texels have alpha 0,
        // so pixel (0, 0) stays blue.
        d->draw2DImage(tex, Pos2i(0, 0), Rect2i(0, 0, 2, 2), nullptr, ArgbColor(0xFFFFFFFF), true);
        EXPECT_EQ(window.pixel(0, 0), 0xFF0000FFu);
        EXPECT_EQ(window.pixel(1, 1), 0xFF00FF00u);
        d->endScene();
    }
}

TEST(OpenGLDriver, RenderTargetsAndTheirErrors) {
    LogCapture log;
    GLWindow window(128, 128);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* plain = patternTexture(d, "plain", Size2i(4, 4));
    EXPECT_FALSE(d->setRenderTarget(plain, true, true, 0));
    EXPECT_TRUE(log.contains("Fatal Error: Tried to set a non render target texture as render target.", ELL_ERROR));
    // A CVideoNull driver is used only to make a texture that this driver does not own.
    // setRenderTarget must reject it.
    brindle::video::CVideoNull null(nullptr, Size2i(64, 64));
    CImage small(ECF_A8R8G8B8, Size2i(2, 2));
    ITexture* foreign = null.addTexture("foreign", &small);
    EXPECT_FALSE(d->setRenderTarget(foreign, true, true, 0));
    EXPECT_TRUE(log.contains("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR));

    ITexture* target = d->addRenderTargetTexture(Size2i(64, 64));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getColorFormat(), ECF_A8R8G8B8);
    d->beginScene(true, true, 0xFF000000);
    ASSERT_TRUE(d->setRenderTarget(target, true, true, 0xFF00FF00));
    // Render units map onto the target; a rectangle at the top stays at the top.
    d->draw2DRectangle(0xFFFF0000, Rect2i(0, 0, 128, 16));
    EXPECT_TRUE(d->setRenderTarget(nullptr, false, false, 0));
    auto* texels = static_cast<const uint32_t*>(target->lock());
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    // Index 63 * 64 is the first texel of the bottom row. It keeps the green clear colour given to
    // setRenderTarget, which shows the red band stayed at the top.
    EXPECT_EQ(texels[63 * 64], 0xFF00FF00u);
    target->unlock();
    // Drawn back one to one at the top left, target rows 0 to 7 show red. Row 60 shows the green
    // clear colour, and everything past 64 pixels keeps the black background.
    d->draw2DImage(target, Pos2i(0, 0), Rect2i(0, 0, 64, 64), nullptr, ArgbColor(0xFFFFFFFF), false);
    EXPECT_EQ(window.pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(window.pixel(3, 60), 0xFF00FF00u);
    EXPECT_EQ(window.pixel(100, 100), 0xFF000000u);
    d->endScene();
    target->drop();
}

TEST(OpenGLDriver, ScissorAndViewport) {
    GLWindow window(100, 100);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, 0xFF000000);
    const Rect2i scissor(10, 10, 50, 50);
    // The scissor's right and bottom edges are exclusive. So pixel 49 is inside and pixel 50 is
    // the first outside.
    d->setScissorClip(&scissor);
    d->draw2DRectangle(0xFFFFFFFF, Rect2i(0, 0, 100, 100));
    d->setScissorClip(nullptr);
    EXPECT_EQ(window.pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(window.pixel(49, 49), 0xFFFFFFFFu);
    EXPECT_EQ(window.pixel(9, 10), 0xFF000000u);
    EXPECT_EQ(window.pixel(50, 49), 0xFF000000u);
    // The 2D area maps onto the viewport.
    d->setViewPort(Rect2i(50, 50, 100, 100));
    EXPECT_EQ(d->getViewPort(), Rect2i(50, 50, 100, 100));
    d->draw2DRectangle(0xFF00FF00, Rect2i(0, 0, 100, 100));
    EXPECT_EQ(window.pixel(50, 50), 0xFF00FF00u);
    EXPECT_EQ(window.pixel(99, 99), 0xFF00FF00u);
    EXPECT_EQ(window.pixel(60, 40), 0xFF000000u);
    d->endScene();
}

TEST(OpenGLDriver, LinesAndTriangles) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, 0xFF000000);
    d->draw2DLine(Pos2i(5, 10), Pos2i(40, 10), 0xFFFFFF00);
    EXPECT_EQ(window.pixel(5, 10), 0xFFFFFF00u);
    EXPECT_EQ(window.pixel(30, 10), 0xFFFFFF00u);
    EXPECT_EQ(window.pixel(30, 11), 0xFF000000u);
    // Untextured indexed 2D triangles with per-vertex colours.
    const Pos2f pos[4] = {{20, 20}, {40, 20}, {40, 40}, {20, 40}};
    const ArgbColor colors[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    // The two triangles (0, 1, 2) and (0, 2, 3) share the diagonal and together cover the square
    // from (20, 20) to (40, 40).
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    d->draw2DTriangles(nullptr, pos, nullptr, colors, indices, 4, 6);
    EXPECT_EQ(window.pixel(30, 30), 0xFF0000FFu);
    // An index past the vertices draws nothing.
    const uint32_t bad[3] = {0, 1, 7};
    const ArgbColor red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    d->draw2DTriangles(nullptr, pos, nullptr, red, bad, 4, 3);
    EXPECT_EQ(window.pixel(35, 25), 0xFF0000FFu);
    // A 3D triangle list with identity transforms and lighting off covers the middle.
    Material m;
    m.lighting = false;
    m.backfaceCulling = false;
    d->setMaterial(m);
    // With identity transforms the positions are clip coordinates. This triangle reaches x = 3 and
    // y = 3, so it covers the whole -1 to 1 square and fills the entire viewport.
    const Vertex v[3] = {Vertex({-1, -1, 0.5f}, {}, 0xFFFFFFFF, 0, 0), Vertex({3, -1, 0.5f}, {}, 0xFFFFFFFF, 0, 0),
                         Vertex({-1, 3, 0.5f}, {}, 0xFFFFFFFF, 0, 0)};
    const uint16_t idx[3] = {0, 1, 2};
    d->drawIndexedTriangleList(v, 3, idx, 1);
    EXPECT_EQ(window.pixel(2, 60), 0xFFFFFFFFu);
    // The count is 1 for the line, 2 for the indexed 2D triangles and 1 for the 3D triangle. The
    // rejected call adds nothing.
    EXPECT_EQ(d->getPrimitiveCountInFrame(), 1 + 2 + 1);
    d->endScene();
}

TEST(OpenGLDriver, FactoryMakesTheDriverOfEachType) {
    LogCapture log;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    SVideoDriverParams params;
    params.size = Size2i(64, 64);
    params.window = w;
    // Driver type 3 asks for Direct3D 9. The factory serves it with OpenGL and logs a warning. If
    // no GL context can be made the driver may be null, and then only the log is checked.
    params.driverType = 3;
    auto* dx9 = static_cast<IVideoDriver*>(brindle::video::createVideoDriver(params));
    // "DX9" is served by OpenGL, and the log says so at warning level.
    EXPECT_TRUE(log.contains("Direct3D 9 is not available on this platform", ELL_WARNING));
    if (dx9) {
        EXPECT_EQ(dx9->getName(), u"OpenGL");
        dx9->drop();
    }
    log.clear();
    params.driverType = 0;
    params.window = nullptr;
    // Type 0 builds the null driver, which needs no window.
    auto* null = static_cast<IVideoDriver*>(brindle::video::createVideoDriver(params));
    ASSERT_TRUE(null);
    EXPECT_EQ(null->getName(), u"NullDevice");
    EXPECT_FALSE(log.contains("Direct3D 9"));
    null->drop();
    params.driverType = 7;
    // Type 7 is not a driver the factory knows, so it returns null.
    EXPECT_EQ(brindle::video::createVideoDriver(params), nullptr);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(OpenGLDriver, MipMapsAverageWhenMinified) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // White with a black 2x2 centre: the centre alone is black, the whole averages near white.
    CImage image(ECF_A8R8G8B8, Size2i(8, 8));
    image.fill(0xFFFFFFFF);
    for (int y = 3; y < 5; ++y)
        for (int x = 3; x < 5; ++x)
            image.setPixel(x, y, 0xFF000000);
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    ITexture* flat = d->addTexture("flat", &image);
    d->setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, true);
    ITexture* mipped = d->addTexture("mipped", &image);
    d->beginScene(true, true, 0xFF000000);
    // The 8x8 image is drawn into a single pixel. The pixel centre maps to texel coordinate 4.0,
    // between texels 3 and 4, both black. So the texture without mip maps gives black.
    d->draw2DImageQuad(flat, Pos2f(0, 0), Pos2f(1, 0), Pos2f(0, 1), Pos2f(1, 1), Rect2i(0, 0, 8, 8), nullptr, false);
    d->draw2DImageQuad(mipped, Pos2f(2, 0), Pos2f(3, 0), Pos2f(2, 1), Pos2f(3, 1), Rect2i(0, 0, 8, 8), nullptr,
                       false);
    EXPECT_LT(window.pixel(0, 0) & 0xFF, 0x20u);
    // With mip maps the smallest level averages 60 white texels and 4 black ones. That is about
    // 255 * 60 / 64 = 239, which is well above 0xD0.
    EXPECT_GT(window.pixel(2, 0) & 0xFF, 0xD0u);
    d->endScene();
}

TEST(OpenGLDriver, LockedTexelsReachTheScreenOnUnlock) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->setTextureCreationFlag(ETCF_ALWAYS_16_BIT, true);
    // The 16-bit creation flag takes precedence over the ARGB format asked for, giving A1R5G5B5.
    // The 3x3 size rounds up to 4x4, so a row is 4 texels of 2 bytes, 8 bytes in all.
    ITexture* t = d->addTexture(Size2i(3, 3), "blank", ECF_A8R8G8B8);
    ASSERT_EQ(t->getColorFormat(), ECF_A1R5G5B5);
    EXPECT_EQ(t->getSize(), Size2i(4, 4));
    EXPECT_EQ(t->getPitch(), 8);
    auto* texels = static_cast<uint16_t*>(t->lock());
    // In A1R5G5B5, 0xFC00 sets the alpha bit and all five red bits. Row 1, column 2 is at index 1
    // * 4 + 2, with 4 texels per row.
    texels[1 * 4 + 2] = 0xFC00; // opaque red at (2, 1)
    t->unlock();
    d->beginScene(true, true, 0xFF000000);
    d->draw2DImage(t, Pos2i(10, 10), Rect2i(0, 0, 3, 3), nullptr, ArgbColor(0xFFFFFFFF), false);
    // Pixel (12, 11) is the texture origin (10, 10) plus texel (2, 1). The full 5-bit red expands
    // to 0xFF on screen.
    EXPECT_EQ(window.pixel(12, 11), 0xFFFF0000u);
    EXPECT_EQ(window.pixel(11, 11), 0xFF000000u);
    d->endScene();
}

TEST(OpenGLDriver, FixedMaterialTypesCombineTexturesAndBlend) {
    GLWindow window(16, 16);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    CImage grey(ECF_A8R8G8B8, Size2i(1, 1)), half(ECF_A8R8G8B8, Size2i(1, 1));
    // texture1 is 0x80 grey with alpha 0x40, and texture2 is 0x80 grey and opaque. The expected
    // colours below are worked from these two texels and the vertex colour.
    grey.fill(0x40808080);
    half.fill(0xFF808080);
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    ITexture* t1 = d->addTexture("grey", &grey);
    ITexture* t2 = d->addTexture("half", &half);
    struct Case {
        MaterialType type;
        ArgbColor vertex;
        uint32_t expected; // over a blue background
    } cases[] = {
        {EMT_SOLID, 0xFFFFFFFF, 0xFF808080},
        {EMT_LIGHTMAP, 0xFFFFFFFF, 0xFF404040},             // grey times half
        {EMT_LIGHTMAP_M2, 0xFFFFFFFF, 0xFF808080},          // times two
        {EMT_LIGHTMAP_ADD, 0xFFFFFFFF, 0xFFFFFFFF},         // plus, saturated
        {EMT_TRANSPARENT_VERTEX_ALPHA, 0x80FFFFFF, 0xFF4040BF},
        {EMT_TRANSPARENT_ALPHA_CHANNEL, 0xFFFFFFFF, 0xFF2020DF}, // texture alpha 0x40
    };
    for (const auto& c : cases) {
        d->beginScene(true, true, 0xFF0000FF);
        Material m;
        m.materialType = c.type;
        m.lighting = false;
        m.backfaceCulling = false;
        m.texture1 = t1;
        m.texture2 = t2;
        d->setMaterial(m);
        const Vertex v[3] = {Vertex({-1, -1, 0.5f}, {}, c.vertex, 0, 0), Vertex({3, -1, 0.5f}, {}, c.vertex, 0, 0),
                             Vertex({-1, 3, 0.5f}, {}, c.vertex, 0, 0)};
        const uint16_t idx[3] = {0, 1, 2};
        d->drawIndexedTriangleList(v, 3, idx, 1);
        // The tolerance of 2 allows for how the GL rounds the combining and blending steps.
        EXPECT_TRUE(near(window.pixel(4, 4), c.expected, 2))
            << materialTypeNames[c.type] << " " << std::hex << window.pixel(4, 4);
        d->endScene();
    }
}

TEST(OpenGLDriver, CornerColoursGoToTheirCorners) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    CImage white(ECF_A8R8G8B8, Size2i(1, 1));
    white.fill(0xFFFFFFFF);
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    ITexture* t = d->addTexture("white", &white);
    // Order of the array: upper-left, lower-left, lower-right, upper-right.
    const ArgbColor colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    d->beginScene(true, true, 0xFF000000);
    // A 1x1 white texture leaves only the corner colours to show. They are interpolated across the
    // 64-pixel quad.
    d->draw2DImageQuad(t, Pos2f(0, 0), Pos2f(64, 0), Pos2f(0, 64), Pos2f(64, 64), Rect2i(0, 0, 1, 1), colors, false);
    // Interpolation changes a channel by about 4 per pixel, and pixel centres sit half a pixel in
    // from the corners. So the corner pixels are close to their colours but not exact, hence the
    // tolerance of 8.
    EXPECT_TRUE(near(window.pixel(0, 0), 0xFFFF0000, 8));
    EXPECT_TRUE(near(window.pixel(0, 63), 0xFF00FF00, 8));
    EXPECT_TRUE(near(window.pixel(63, 63), 0xFF0000FF, 8));
    EXPECT_TRUE(near(window.pixel(63, 0), 0xFFFFFFFF, 8));
    d->endScene();
}

TEST(OpenGLDriver, TexturesLoadThroughTheFileSystemAndItsAliases) {
    TempDir dir;
    // A 2x1 24-bit BMP: blue, red.
    std::vector<uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                1, 0, 24, 0};
    bmp.resize(54, 0);
    bmp.insert(bmp.end(), {0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
    std::filesystem::create_directories(dir.path("gfx"));
    dir.write("gfx/tiles.bmp", bmp);
    io::IFileSystem* fs = io::createFileSystem();
    // The alias lets texture paths start with "$GAME_RESOURCES$" and resolve to the temporary
    // directory.
    fs->setAlias("$GAME_RESOURCES$", dir.path());
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(w);
    {
        auto* d = new CVideoOpenGL(fs, Size2i(32, 32), w, false, false, false);
        if (d->isInitialized()) {
            d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
            ITexture* t = d->getTexture("$GAME_RESOURCES$/gfx/tiles.bmp");
            ASSERT_TRUE(t);
            EXPECT_EQ(t->getImageSize(), Size2i(2, 1));
            // The same file under different letter case resolves to the texture already loaded,
            // not to a new one.
            EXPECT_EQ(d->getTexture("$GAME_RESOURCES$/GFX/TILES.BMP"), t);
            d->beginScene(true, true, 0xFF000000);
            d->draw2DImage(t, Pos2i(5, 5));
            EXPECT_EQ(d->readPixels(Rect2i(5, 5, 7, 6)), (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));
            d->endScene();
        }
        // The test's own reference plus the one the driver keeps while it lives make 2. Dropping
        // the driver brings the count back to 1.
        EXPECT_EQ(fs->getReferenceCount(), 2); // the driver holds one
        d->drop();
    }
    EXPECT_EQ(fs->getReferenceCount(), 1);
    fs->drop();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(OpenGLDriver, TexturesOutlivingTheirDriverAreHarmless) {
    ITexture* target = nullptr;
    {
        GLWindow window(32, 32);
        REQUIRE_GL(window);
        target = window.driver->addRenderTargetTexture(Size2i(16, 16));
        ASSERT_TRUE(target);
    }
    // The context is gone: nothing to lock, and dropping it must not call into GL.
    EXPECT_EQ(target->lock(), nullptr);
    target->drop();
}

TEST(OpenGLDriver, ResizeIsTheResetPath) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->setRenderScreenSize(32, 32);
    d->allocateSurfaces(2);
    ITexture* target = d->addRenderTargetTexture(Size2i(16, 16));
    // The window is resized first, then onResize is called. The driver then takes the drawable
    // size that SDL reports as its screen size.
    SDL_SetWindowSize(window.sdlWindow(), 128, 96);
    d->onResize(Size2i(128, 96));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window.sdlWindow(), &w, &h);
    ASSERT_EQ(d->getScreenSize(), Size2i(w, h));
    // Resizing throws away the 32x32 render size set earlier. The render size becomes the new
    // screen size again.
    EXPECT_EQ(d->getRenderScreenSize(), d->getScreenSize());
    EXPECT_EQ(d->getSurfaceCount(), 2);
    // Both surfaces are made again at the new screen size, and the input stages are bound to them
    // again.
    EXPECT_EQ(d->getSurface(1)->getImageSize(), d->getScreenSize());
    EXPECT_EQ(d->getInputTexture(1), d->getSurface(1));
    // Render targets survive the reset and still take drawing. (The offscreen video driver
    // keeps its surface at the first size, so the back buffer itself is not read here.)
    ASSERT_TRUE(d->setRenderTarget(target, true, true, 0xFF00FF00));
    // The rectangle covers the top half of the render area. On the 16x16 target that is rows 0 to
    // 7. Row 15, at index 15 * 16, keeps the green clear colour.
    d->draw2DRectangle(0xFFFF0000, Rect2i(0, 0, w, h / 2));
    EXPECT_TRUE(d->setRenderTarget(nullptr, false, false, 0));
    auto* texels = static_cast<const uint32_t*>(target->lock());
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[15 * 16], 0xFF00FF00u);
    target->unlock();
    target->drop();
}
