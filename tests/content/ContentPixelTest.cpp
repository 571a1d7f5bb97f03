// Sprites and text on a real OpenGL context (SDL offscreen driver): the frame is read back and
// compared with the package's own texels.
#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"
#include "io/TempDir.h"
#include "video/VideoTestSupport.h"
#include "video/content/CUnicodeFont.h"
#include "video/content/FontFactory.h"
#include "video/content/ISpriteAnimationState.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CSpritePackage;
using videotest::GLWindow;

namespace {

// Compares the four 8-bit channels one at a time; with tolerance 1, 0xFFDAD578 and 0xFFDBD578
// match because they differ by 1 in one channel only.
bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class ContentPixels : public ::testing::Test {
protected:
    // Registers the package factory before any test asks the driver for a sprite package.
    void SetUp() override { brindle::video::registerSpritePackageFactory(); }

    CSpritePackage* load(const SPackageDesc& desc, const std::string& name) {
        std::string error;
        // The package is built from desc and written into the temporary folder, then loaded back
        // through the driver.
        EXPECT_TRUE(marrow::tools::writeFile(dir / name, buildPackage(desc), error)) << error;
        return static_cast<CSpritePackage*>(window.driver->getSpritePackage(dir / name, 1));
    }

    TempDir dir;
    // A 160×120 window, so every coordinate the tests read lies inside the frame.
    GLWindow window{160, 120};
};

} // namespace

TEST_F(ContentPixels, RotatedAtAngleZeroAndScaleOneDrawsTheSamePixelsAsDraw) {
    REQUIRE_GL(window);
    auto* d = window.driver;
    SPackageDesc desc;
    desc.pageSize = 32;
    desc.frames = {frame(1, patternImage(5, 5, 9)), frame(2, patternImage(13, 9, 3), -4, -3)};
    // A single state showing frame 2 only, the 13×9 image with offset (-4, -3).
    desc.states = {state("s", {2}, {0}, {-1})};
    CSpritePackage* p = load(desc, "rot.spr");
    ASSERT_NE(p, nullptr);
    ISpriteAnimationState* s = p->createStateByName("s");
    ASSERT_NE(s, nullptr);
    const Rect2i area(20, 30, 60, 70);

    d->beginScene(true, true, 0xFF000000);
    s->draw(Pos2i(40, 50), nullptr, 0xFFFFFFFF);
    const std::vector<uint32_t> drawn = d->readPixels(area);
    d->endScene();
    // The frame's own texels at position + offset, nothing around them.
    const SImage& art = desc.frames[1].image;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x) {
            // Drawn at (40, 50) with offset (-4, -3), the frame's texel (0, 0) lands at (36, 47);
            // window pixel (36 + fx, 47 + fy) must equal art.at(fx, fy), and every pixel outside
            // the 13×9 frame must be the black clear colour.
            const int fx = area.upperLeft.x + x - 36, fy = area.upperLeft.y + y - 47;
            const uint32_t want = fx >= 0 && fy >= 0 && fx < 13 && fy < 9 ? art.at(fx, fy) : 0xFF000000u;
            ASSERT_EQ(drawn[size_t(y * area.getWidth() + x)], want) << x << "," << y;
        }

    d->beginScene(true, true, 0xFF000000);
    s->drawRotated(Pos2f(40.f, 50.f), 0.f, 1.f, 0xFFFFFFFF);
    // Angle 0 and scale 1 must give the same pixels, bit for bit, as draw().
    EXPECT_EQ(d->readPixels(area), drawn);
    d->endScene();

    d->beginScene(true, true, 0xFF000000);
    s->drawScaled(Pos2f(40.f, 50.f), 1.f, 0xFFFFFFFF);
    EXPECT_EQ(d->readPixels(area), drawn);
    d->endScene();
    s->release();
}

TEST_F(ContentPixels, FivePieceImageInTwoColumnsFillsThreeRows) {
    REQUIRE_GL(window);
    auto* d = window.driver;
    SPackageDesc desc;
    desc.pageSize = 64;
    const uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
    for (int32_t i = 0; i < 5; ++i) {
        SFrameDesc f = frame(i + 1, SImage(10, 6, colours[i]));
        // Hidden frames are used only as pieces of the composite, which is what the state shows.
        f.hidden = true;
        desc.frames.push_back(f);
    }
    SPieceDesc piece;
    piece.id = 100000;
    piece.columns = 2;
    piece.frameIds = {1, 2, 3, 4, 5};
    desc.pieces.push_back(piece);
    desc.states = {state("big", {100000}, {0}, {-1})};
    CSpritePackage* p = load(desc, "pieces.spr");
    ASSERT_NE(p, nullptr);
    ISpriteAnimationState* s = p->createStateByName("big");
    ASSERT_NE(s, nullptr);
    d->beginScene(true, true, 0xFF000000);
    s->draw(Pos2i(10, 10), nullptr, 0xFFFFFFFF);
    // Pieces are 10×6 in two columns from (10, 10), so piece i sits at column i % 2 and row i / 2;
    // its centre is at x = 15 or 25 and y = 13, 19 or 25.
    const Pos2i centres[5] = {{15, 13}, {25, 13}, {15, 19}, {25, 19}, {15, 25}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window.pixel(centres[i].x, centres[i].y), colours[i]) << "piece " << i;
    // Piece 4 is alone in its row, so the right column of the third row is still black.
    EXPECT_EQ(window.pixel(25, 25), 0xFF000000u) << "the last row has one piece";
    // The third row covers y 22 to 27, so y = 29 lies below the image.
    EXPECT_EQ(window.pixel(15, 29), 0xFF000000u) << "three rows only";
    d->endScene();
    s->release();
}

TEST_F(ContentPixels, UnicodeFontColourCodesColourTheGlyphs) {
    REQUIRE_GL(window);
    auto* d = window.driver;
    SPackageDesc desc;
    desc.pageSize = 64;
    desc.pageType = 2; // alpha only: white glyphs
    const std::pair<char16_t, int32_t> glyphs[] = {{u'H', 7}, {u'i', 3}, {u'!', 4}};
    int32_t id = 0;
    for (const auto& [cp, width] : glyphs) {
        // Each glyph is a white frame of its own width, reached through a state named after its
        // code point in decimal.
        desc.frames.push_back(frame(id, SImage(width, 10, 0xFFFFFFFF)));
        desc.states.push_back(state(std::to_string(int(cp)), {id}, {0}, {-1}));
        ++id;
    }
    std::string error;
    ASSERT_TRUE(marrow::tools::writeFile(dir / "colour.fnt", buildPackage(desc), error));
    kiln::gui::IGUIFont* font = brindle::gui::createFontFromName(d, dir / "colour.fnt");
    ASSERT_NE(font, nullptr);
    // The widths 7 + 3 + 4 give 14; the #3 and #7 codes take up no width.
    EXPECT_EQ(font->getDimension(u"#3Hi#7!").width, 14);
    d->beginScene(true, true, 0xFF000000);
    font->draw(u"#3Hi#7!", Rect2i(20, 20, 140, 40), 0xFFFF0000);
    // The text starts at x = 20; inside the #3 run the pixel shows the asserted colour 0xFFDAD578,
    // not the red passed to draw.
    EXPECT_TRUE(near(window.pixel(20, 20), 0xFFDAD578, 1));
    EXPECT_TRUE(near(window.pixel(29, 25), 0xFFDAD578, 1)) << "i";
    // H covers x 20 to 26 and i covers 27 to 29, so x = 30 is the first column of '!', drawn after
    // #7 in white.
    EXPECT_TRUE(near(window.pixel(30, 25), 0xFFFFFFFF, 1)) << "!";
    EXPECT_TRUE(near(window.pixel(33, 29), 0xFFFFFFFF, 1));
    // Glyphs end at x = 33, and nothing is drawn left of x = 20.
    EXPECT_EQ(window.pixel(34, 25), 0xFF000000u) << "three glyphs, 14 pixels";
    EXPECT_EQ(window.pixel(19, 25), 0xFF000000u);
    d->endScene();
    font->drop();
}

TEST_F(ContentPixels, BuiltInFontDrawsGlyphArtOnly) {
    REQUIRE_GL(window);
    auto* d = window.driver;
    kiln::gui::IGUIFont* font = brindle::gui::createBuiltInFont(d);
    ASSERT_NE(font, nullptr);
    const Size2i size = font->getDimension(u"H");
    d->beginScene(true, true, 0xFF000000);
    font->draw(u"H", Rect2i(10, 10, 100, 100), 0xFFFFFFFF);
    int lit = 0;
    for (uint32_t p : d->readPixels(Rect2i(10, 10, 10 + size.width, 10 + size.height)))
        lit += (p & 0xFF) > 0x80;
    // Markers and background are transparent: the corner stays black, the strokes are light.
    EXPECT_EQ(window.pixel(10, 10), 0xFF000000u);
    EXPECT_GT(lit, 10);
    // Fewer than half the cell lit shows that only the strokes were drawn, not the glyph's whole
    // rectangle.
    EXPECT_LT(lit, size.width * size.height / 2);
    d->endScene();
    font->drop();
}
