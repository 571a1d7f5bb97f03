// Mixed 2D frames in the OpenGL driver's batch: pictures of several kinds (nine-slice pieces,
// small and large quads, texts, rectangles, clipped pictures) share a draw call while they share
// a texture, and the frame is still the one that drawing them one at a time, in order, gives.

#include <functional>
#include <vector>

#include "video/CImage.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

constexpr uint32_t kBackground = 0xFF000000u;

// Texels that all differ from their neighbours; opaque unless withAlpha.
ITexture* patternTexture(CVideoOpenGL* d, const char* name, int salt, bool withAlpha) {
    CImage image(ECF_A8R8G8B8, Size2i(64, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, ArgbColor(withAlpha ? 64 + (x * 23 + y * 41) % 192 : 0xFF, (x * 37 + salt) % 256,
                                           (y * 53 + salt * 3) % 256, (x * 7 + y * 11) % 256));
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return d->addTexture(name, &image);
}

uint32_t patternTexel(int x, int y, int salt) {
    return ArgbColor(0xFF, (x * 37 + salt) % 256, (y * 53 + salt * 3) % 256, (x * 7 + y * 11) % 256).color;
}

// Six opaque cells of one colour each, 16 x 16: red, green, blue, white, cyan, magenta.
ITexture* cellTexture(CVideoOpenGL* d) {
    CImage image(ECF_A8R8G8B8, Size2i(96, 16));
    const uint32_t colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF00FFFF, 0xFFFF00FF};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 96; ++x)
            image.setPixel(x, y, colors[x / 16]);
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return d->addTexture("cells", &image);
}

Rect2i cell(int i, int size = 16) { return Rect2i(i * 16, 0, i * 16 + size, size); }

// The driver, and whether every draw is flushed at once: the frame drawn one picture at a time,
// in order, is the one the batch must give.
struct Painter {
    CVideoOpenGL* d;
    bool oneByOne = false;
    void done() const {
        if (oneByOne)
            d->flush2dBatch();
    }
};
using Step = std::function<void(const Painter&)>;

// A picture cut in nine: corners 1:1 (small quads), edges and middle stretched (large ones).
void nineSlice(const Painter& p, ITexture* t, const Rect2i& src, const Rect2i& dest, int border) {
    const int sx[4] = {src.upperLeft.x, src.upperLeft.x + border, src.lowerRight.x - border, src.lowerRight.x};
    const int sy[4] = {src.upperLeft.y, src.upperLeft.y + border, src.lowerRight.y - border, src.lowerRight.y};
    const int dx[4] = {dest.upperLeft.x, dest.upperLeft.x + border, dest.lowerRight.x - border, dest.lowerRight.x};
    const int dy[4] = {dest.upperLeft.y, dest.upperLeft.y + border, dest.lowerRight.y - border, dest.lowerRight.y};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const Pos2f ul(float(dx[col]), float(dy[row])), lr(float(dx[col + 1]), float(dy[row + 1]));
            p.d->draw2DImageQuad(t, ul, Pos2f(lr.x, ul.y), Pos2f(ul.x, lr.y), lr,
                                 Rect2i(sx[col], sy[row], sx[col + 1], sy[row + 1]), nullptr, true);
            p.done();
        }
}

// A text as a font draws it: one 1:1 picture per glyph, cut by the clip rectangle.
void text(const Painter& p, ITexture* glyphs, Pos2i pen, int length, const Rect2i* clip) {
    for (int i = 0; i < length; ++i) {
        const Rect2i glyph((i * 7) % 56, (i * 5) % 48, (i * 7) % 56 + 6, (i * 5) % 48 + 11);
        p.d->draw2DImage(glyphs, pen, glyph, clip, ArgbColor(0xFFFFFFFF), true);
        p.done();
        pen.x += 6;
    }
}

// Draws every step (each draw flushed at once when oneByOne); returns the frame and the draw
// calls.
std::vector<uint32_t> drawFrame(GLWindow& window, const std::vector<Step>& steps, bool oneByOne,
                                uint64_t* calls = nullptr) {
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, kBackground);
    const uint64_t before = d->getDrawCallCount();
    const Painter painter{d, oneByOne};
    for (const auto& step : steps) {
        step(painter);
        painter.done();
    }
    d->flush2dBatch();
    if (calls)
        *calls = d->getDrawCallCount() - before;
    const Size2i size = d->getScreenSize();
    std::vector<uint32_t> frame = d->readPixels(Rect2i(0, 0, size.width, size.height));
    d->endScene();
    return frame;
}

int differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

TEST(OpenGLBatchMix, NineSlicePiecesAndTextsAlternatingDrawOneCallPerRun) {
    GLWindow window(200, 120);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* skin = patternTexture(d, "skin", 0, true);
    ITexture* font = patternTexture(d, "font", 101, true);
    ASSERT_TRUE(skin && font);
    // Panels overlapping each other and the texts of the ones before them; each text is cut
    // by its panel's inside, as a GUI cuts a caption by its button.
    std::vector<Step> steps;
    std::vector<Rect2i> clips;
    for (int i = 0; i < 6; ++i)
        clips.push_back(Rect2i(12 + i * 28, 14 + i * 12, 12 + i * 28 + 44, 14 + i * 12 + 30));
    for (int i = 0; i < 6; ++i) {
        const Rect2i panel(10 + i * 28, 12 + i * 12, 10 + i * 28 + 48, 12 + i * 12 + 34);
        steps.push_back([=](const Painter& p) { nineSlice(p, skin, Rect2i(8, 8, 40, 40), panel, 6); });
        steps.push_back([=, &clips](const Painter& p) {
            text(p, font, Pos2i(panel.upperLeft.x + 4, panel.upperLeft.y + 10), 9, &clips[i]);
        });
    }
    uint64_t batchedCalls = 0;
    const auto batched = drawFrame(window, steps, false, &batchedCalls);
    const auto oneByOne = drawFrame(window, steps, true);
    EXPECT_EQ(differingPixels(batched, oneByOne), 0);
    EXPECT_EQ(batchedCalls, 12u); // one per panel, one per text
    // The text is over its own panel, and the next panel over the text before it.
    const Size2i size = d->getScreenSize();
    const auto at = [&](int x, int y) { return batched[size_t(y) * size.width + x]; };
    int lit = 0;
    for (uint32_t p : batched)
        lit += p != kBackground;
    EXPECT_GT(lit, 4000);
    EXPECT_NE(at(16, 24), kBackground);
}

TEST(OpenGLBatchMix, TheLaterPictureIsOnTopWhateverTheKinds) {
    GLWindow window(128, 96);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* cells = cellTexture(d);
    ASSERT_TRUE(cells);
    // Every kind covers the point (40, 40) with one colour of its own.
    struct Kind {
        const char* name;
        uint32_t color;
        Step draw;
    };
    const Rect2i clip(36, 36, 46, 46);
    const float half = 5.f;
    const S2DSprite sprite = {40.f, 40.f, 0.8f, -0.6f, 0.6f, 0.8f, ArgbColor(0xFFFFFFFF)}; // turned, 1:1
    const Kind kinds[] = {
        {"small picture", 0xFFFF0000u, [&](const Painter&) { d->draw2DImage(cells, Pos2i(36, 36), cell(0, 8), nullptr, ArgbColor(0xFFFFFFFF), true); }},
        {"stretched quad", 0xFF00FF00u,
         [&](const Painter&) { d->draw2DImageQuad(cells, Pos2f(20, 20), Pos2f(60, 20), Pos2f(20, 60), Pos2f(60, 60), cell(1, 4), nullptr, true); }},
        {"turned sprite", 0xFF0000FFu, [&](const Painter&) { d->draw2DSprites(cells, Rect2i(34, 2, 42, 10), Pos2i(-4, -4), &sprite, 1, true); }},
        {"rectangle", 0xFFFFFF00u, [&](const Painter&) { d->draw2DRectangle(0xFFFFFF00, Rect2i(30, 30, 50, 50)); }},
        {"clipped picture", 0xFFFFFFFFu, [&](const Painter&) { d->draw2DImage(cells, Pos2i(30, 30), cell(3), &clip, ArgbColor(0xFFFFFFFF), true); }},
        {"small quad", 0xFF00FFFFu,
         [&](const Painter&) { d->draw2DImageQuad(cells, Pos2f(40 - half, 40 - half), Pos2f(40 + half, 40 - half), Pos2f(40 - half, 40 + half),
                                  Pos2f(40 + half, 40 + half), cell(4, 6), nullptr, true); }},
        {"clipped glyph", 0xFFFF00FFu,
         [&](const Painter&) { d->draw2DImage(cells, Pos2i(37, 33), Rect2i(80, 0, 86, 11), &clip, ArgbColor(0xFFFFFFFF), true); }},
    };
    for (const Kind& first : kinds)
        for (const Kind& second : kinds) {
            if (&first == &second)
                continue;
            for (int later : {0, 1}) {
                // first, second, and again the first: whichever came last shows.
                std::vector<Step> steps = {first.draw, second.draw};
                if (later)
                    steps.push_back(first.draw);
                const auto frame = drawFrame(window, steps, false);
                const uint32_t expected = later ? first.color : second.color;
                EXPECT_EQ(frame[size_t(40) * 128 + 40], expected) << first.name << " then " << second.name
                                                                  << (later ? " then " + std::string(first.name) : "");
            }
        }
}

TEST(OpenGLBatchMix, LongRowsOfSmallQuadsKeepTheirPlaceAmongLargeOnes) {
    GLWindow window(128, 96);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* cells = cellTexture(d);
    ASSERT_TRUE(cells);
    // A row of n small quads over the frame's left half, then a large quad over the middle.
    const auto smalls = [&](int n, int colour) {
        return [=](const Painter& p) {
            for (int i = 0; i < n; ++i) {
                const float x = float((i * 13) % 60), y = float((i * 7) % 80);
                d->draw2DImageQuad(cells, Pos2f(x, y), Pos2f(x + 8, y), Pos2f(x, y + 8), Pos2f(x + 8, y + 8),
                                   cell(colour, 8), nullptr, true);
                p.done();
            }
        };
    };
    const auto large = [&](int colour) {
        return [=](const Painter&) {
            d->draw2DImageQuad(cells, Pos2f(20, 20), Pos2f(100, 20), Pos2f(20, 76), Pos2f(100, 76), cell(colour, 4),
                               nullptr, true);
        };
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint64_t calls;
    };
    const Case cases[] = {
        // Short rows ride along with the large quads as triangles: one call.
        {"short row, large, short row", {smalls(30, 0), large(1), smalls(30, 2)}, 1},
        // A long row goes as points of its own call, before and after the large quad.
        {"long row, large", {smalls(100, 0), large(1)}, 2},
        {"large, long row", {large(1), smalls(100, 2)}, 2},
        {"long row, large, long row", {smalls(100, 0), large(1), smalls(100, 2)}, 3},
        // A long row through two batches (1024 triangles each) and past the large quad.
        {"very long row, large", {smalls(700, 0), large(1)}, 3},
    };
    for (const Case& c : cases) {
        uint64_t calls = 0;
        const auto batched = drawFrame(window, c.steps, false, &calls);
        const auto oneByOne = drawFrame(window, c.steps, true);
        EXPECT_EQ(differingPixels(batched, oneByOne), 0) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        // The large quad's middle shows the large quad unless a later row covers it.
        EXPECT_NE(batched[size_t(50) * 128 + 90], kBackground) << c.what;
    }
}

TEST(OpenGLBatchMix, ClippedPicturesAtTheClipEdgesShareOneCall) {
    GLWindow window(160, 120);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* tex = patternTexture(d, "clip-pattern", 7, false);
    ASSERT_TRUE(tex);
    // Each picture is a 12 x 10 part of the texture at (5, 3), drawn at `at` and cut by `clip`.
    struct Case {
        const char* what;
        Pos2i at;
        Rect2i clip;
    };
    const Case cases[] = {
        {"inside", Pos2i(4, 4), Rect2i(2, 2, 30, 30)},
        {"cut on the left", Pos2i(36, 4), Rect2i(40, 2, 60, 30)},
        {"cut on the right", Pos2i(66, 4), Rect2i(60, 2, 70, 30)},
        {"cut at the top", Pos2i(4, 36), Rect2i(2, 40, 30, 60)},
        {"cut at the bottom", Pos2i(36, 36), Rect2i(30, 30, 60, 41)},
        {"cut on all sides", Pos2i(66, 36), Rect2i(68, 38, 75, 43)},
        {"one pixel wide", Pos2i(96, 4), Rect2i(101, 0, 102, 30)},
        {"one pixel high", Pos2i(96, 36), Rect2i(90, 41, 120, 42)},
        {"one pixel", Pos2i(126, 4), Rect2i(130, 8, 131, 9)},
        {"outside, touching on the left", Pos2i(4, 70), Rect2i(16, 60, 40, 90)},
        {"outside, touching at the top", Pos2i(36, 70), Rect2i(30, 80, 60, 90)},
        {"outside, touching on the right", Pos2i(66, 70), Rect2i(50, 60, 66, 90)},
        {"outside, touching at the bottom", Pos2i(96, 70), Rect2i(90, 60, 120, 70)},
        {"clip of no width", Pos2i(126, 70), Rect2i(130, 60, 130, 90)},
    };
    const Rect2i source(5, 3, 17, 13);
    std::vector<Step> steps;
    for (const Case& c : cases)
        steps.push_back([&, c](const Painter&) { d->draw2DImage(tex, c.at, source, &c.clip, ArgbColor(0xFFFFFFFF), false); });
    // An unclipped picture of the same texture between them changes nothing either.
    steps.insert(steps.begin() + 3, [&](const Painter&) { d->draw2DImage(tex, Pos2i(140, 100), source, nullptr, ArgbColor(0xFFFFFFFF), false); });
    uint64_t calls = 0;
    const auto frame = drawFrame(window, steps, false, &calls);
    EXPECT_EQ(calls, 1u);
    for (const Case& c : cases) {
        // Every pixel around the picture: the texel under it inside the clip, nothing outside.
        for (int y = c.at.y - 2; y < c.at.y + 12; ++y)
            for (int x = c.at.x - 2; x < c.at.x + 14; ++x) {
                const bool inPicture = x >= c.at.x && x < c.at.x + 12 && y >= c.at.y && y < c.at.y + 10;
                const bool inClip = x >= c.clip.upperLeft.x && x < c.clip.lowerRight.x && y >= c.clip.upperLeft.y &&
                                    y < c.clip.lowerRight.y;
                const uint32_t expected =
                    inPicture && inClip ? patternTexel(source.upperLeft.x + x - c.at.x, source.upperLeft.y + y - c.at.y, 7)
                                        : kBackground;
                ASSERT_EQ(frame[size_t(y) * 160 + x], expected) << c.what << " at " << x << "," << y;
            }
    }
}

TEST(OpenGLBatchMix, RunsOfRectanglesAreOneCall) {
    GLWindow window(64, 48);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* cells = cellTexture(d);
    ASSERT_TRUE(cells);
    const auto rectangles = [&](int n) {
        return [=](const Painter& p) {
            for (int i = 0; i < n; ++i) {
                d->draw2DRectangle(ArgbColor(0x80, 30 * i, 255 - 30 * i, 128), Rect2i(i * 5, i * 3, i * 5 + 20, i * 3 + 16));
                p.done();
            }
        };
    };
    const auto picture = [&](const Painter&) { d->draw2DImage(cells, Pos2i(10, 10), cell(0), nullptr, ArgbColor(0xFFFFFFFF), true); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint64_t calls;
    } cases[] = {
        {"eight blended rectangles", {rectangles(8)}, 1},
        {"rectangles, picture, rectangles", {rectangles(3), picture, rectangles(3)}, 3},
    };
    for (const Case& c : cases) {
        uint64_t calls = 0;
        const auto batched = drawFrame(window, c.steps, false, &calls);
        const auto oneByOne = drawFrame(window, c.steps, true);
        EXPECT_EQ(differingPixels(batched, oneByOne), 0) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}
