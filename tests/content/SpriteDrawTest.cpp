// What sprite images and states ask the driver to draw, on the null driver with its calls
// written down; packages come from the builder and are loaded through the driver's cache.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"
#include "content/RecordingDriver.h"
#include "io/TempDir.h"
#include "video/content/CSpriteAnimationImage.h"
#include "video/content/CSpriteAnimationState.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CSpritePackage;

namespace {

class SpriteDraw : public ::testing::Test {
protected:
    // Registers the sprite package factory before each test, so that the driver's getSpritePackage
    // can make packages from .spr files.
    void SetUp() override { brindle::video::registerSpritePackageFactory(); }
    // The driver is made fresh for each test and dropped here. Packages loaded through its cache
    // are not dropped by the tests themselves.
    void TearDown() override { driver->drop(); }

    // Writes the package into the temporary folder and loads it through the driver.
    CSpritePackage* load(const SPackageDesc& desc, const std::string& name, int option = 0) {
        std::string error;
        EXPECT_TRUE(marrow::tools::writeFile(dir / name, buildPackage(desc), error)) << error;
        // The cast relies on the factory registered in SetUp having made the package. option is
        // passed to the driver unchanged.
        return static_cast<CSpritePackage*>(driver->getSpritePackage(dir / name, option));
    }

    TempDir dir;
    CRecordingDriver* driver = new CRecordingDriver();
};

} // namespace

TEST_F(SpriteDraw, PageTexturesAreNamedAndCreatedOnceWithTheirFlags) {
    SPackageDesc desc;
    desc.pageSize = 16;
    desc.pageType = 0;
    desc.frames = {frame(1, patternImage(8, 8)), frame(2, patternImage(8, 8))};
    // newPage puts frame 2 on a page of its own, giving two 16 x 16 pages where both frames would
    // otherwise fit on one.
    desc.frames[1].newPage = true;
    desc.states = {state("second", {2}, {0}, {-1})};
    CSpritePackage* p = load(desc, "pages.spr");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getPageCount(), 2);
    // Page textures are named "index#path". Page 1 of this file is "1#" followed by the file's
    // full path in the temporary folder.
    const std::string pageName = "1#" + (dir / "pages.spr");
    EXPECT_EQ(p->getPageNames()[1], pageName);
    const int32_t before = driver->getTextureCount();

    // The quality flag is set before the page is made, so the checks below show that making an RGB
    // page switches the flags over.
    driver->setTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY, true);
    ISpriteAnimationState* s = p->createStateByName("second");
    ASSERT_NE(s, nullptr);
    // Only the page that the "second" state needs is turned into a texture, so exactly one texture
    // is added.
    EXPECT_EQ(driver->getTextureCount(), before + 1);
    EXPECT_TRUE(p->isPageLoaded(1));
    EXPECT_FALSE(p->isPageLoaded(0));
    ITexture* page = driver->getTexture(pageName);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(s->getTexture(0), page);
    EXPECT_EQ(page->getImageSize(), Size2i(16, 16));
    // RGB pages are made with the speed flag, which stays set.
    EXPECT_TRUE(driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED));
    EXPECT_FALSE(driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY));

    // With the file gone, a second state on the page still gets the texture: nothing is reread.
    std::remove((dir / "pages.spr").c_str());
    ISpriteAnimationState* t = p->createStateByName("second");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTexture(0), page);
    EXPECT_EQ(driver->getTextureCount(), before + 1);
    // Page 0 was never needed and cannot be read now: no texture, no crash.
    EXPECT_EQ(p->getPageTexture(0), nullptr);
    s->release();
    t->release();

    // The package takes its page textures with it.
    driver->removeSpritePackage(dir / "pages.spr");
    // Removing the package from the driver's cache brings the texture count back to what it was
    // before the page was made.
    EXPECT_EQ(driver->getTextureCount(), before);
}

TEST_F(SpriteDraw, PageTypesDecodeToTheirColours) {
    struct Case {
        int32_t type;
        uint32_t in;
        uint32_t out;
        bool qualityFlag;
    };
    const Case cases[] = {
        {0, 0x80123456, 0xFF123456, false}, // alpha dropped, opaque
        {1, 0x80123456, 0x80123456, true},
        {2, 0x80123456, 0x80FFFFFF, true},  // alpha only, white
        {3, 0x81123456, 0x80FFFFFF, true},  // seven bits of alpha, times 2
        {3, 0x00123456, 0x00000000, true},  // bit 7 clear: all zero
    };
    // n gives every case its own file name, so each case writes and loads a separate package.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SPackageDesc desc;
        desc.pageSize = 4;
        desc.pageType = c.type;
        desc.frames = {frame(1, SImage(2, 2, c.in))};
        CSpritePackage* p = load(desc, "type" + std::to_string(n++) + ".spr");
        ASSERT_NE(p, nullptr);
        ITexture* page = p->getPageTexture(0);
        ASSERT_NE(page, nullptr);
        // Opaque pages may be made 16-bit ("speed"); the texel is then the 16-bit form.
        if (page->getColorFormat() == ECF_A1R5G5B5)
            EXPECT_EQ(static_cast<uint16_t*>(page->lock())[0], ArgbColor(c.out).toA1R5G5B5());
        else
            EXPECT_EQ(static_cast<uint32_t*>(page->lock())[0], c.out);
        page->unlock();
        // After a page is made, the driver's flags show the page type. Type 0 leaves speed set,
        // and types 1 to 3 leave quality set.
        EXPECT_EQ(driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY), c.qualityFlag);
        EXPECT_EQ(driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED), !c.qualityFlag);
    }
}

TEST_F(SpriteDraw, FrameDrawModesBuildTheirQuads) {
    SPackageDesc desc;
    desc.pageSize = 32;
    desc.padding = 0;
    // Frame 1 is 4 wide and padding is 0, so frame 2 (10 x 6, offset (-3, -2)) sits at x = 4. That
    // gives the source rectangle (4, 0, 14, 6) checked below.
    desc.frames = {frame(1, SImage(4, 4, 0xFF000000)), frame(2, patternImage(10, 6), -3, -2)};
    CSpritePackage* p = load(desc, "modes.spr");
    ASSERT_NE(p, nullptr);
    ISpriteAnimationImage* image = p->getImage(2);
    ASSERT_NE(image, nullptr);
    const Rect2i src(4, 0, 14, 6);
    ASSERT_EQ(image->getSourceRect(), src);
    ITexture* tex = image->getTexture();
    ASSERT_NE(tex, nullptr);

    const Rect2i clip(0, 0, 50, 50);
    image->draw(Pos2i(20, 30), &clip, 0x80FFFFFF);
    ASSERT_EQ(driver->blits.size(), 1u);
    // A plain blit lands at position plus offset: (20 - 3, 30 - 2) = (17, 28).
    EXPECT_EQ(driver->blits[0].position, Pos2i(17, 28));
    EXPECT_EQ(driver->blits[0].source, src);
    EXPECT_TRUE(driver->blits[0].clipped);
    EXPECT_EQ(driver->blits[0].color, ArgbColor(0x80FFFFFF));
    EXPECT_TRUE(driver->blits[0].useAlpha);

    auto expectQuad = [&](const SQuad& q, Pos2f ul, Pos2f ur, Pos2f ll, Pos2f lr) {
        const Pos2f want[4] = {ul, ur, ll, lr};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q.corners[i].x, want[i].x, 1e-4) << "corner " << i;
            EXPECT_NEAR(q.corners[i].y, want[i].y, 1e-4) << "corner " << i;
        }
        EXPECT_EQ(q.texture, tex);
        EXPECT_TRUE(q.useAlpha);
    };

    driver->clear();
    image->drawScaled(Pos2f(20, 30), 2.f, 0xFF00FF00);
    ASSERT_EQ(driver->quads.size(), 1u);
    // Scale 2 scales the offset and size: upper-left (20 - 6, 30 - 4) = (14, 26), and lower-right
    // is that plus (20, 12).
    expectQuad(driver->quads[0], {14, 26}, {34, 26}, {14, 38}, {34, 38});
    EXPECT_EQ(driver->quads[0].source, src);
    EXPECT_EQ(driver->quads[0].colors[2], ArgbColor(0xFF00FF00));

    // A quarter turn clockwise: local (x, y) goes to (-y, x).
    driver->clear();
    image->drawRotated(Pos2f(20, 30), float(M_PI / 2), 1.f, 0xFFFFFFFF);
    ASSERT_EQ(driver->quads.size(), 1u);
    // Local corners (-3, -2), (7, -2), (-3, 4) and (7, 4) map to (2, -3), (2, 7), (-4, -3) and
    // (-4, 7), then shift by (20, 30).
    expectQuad(driver->quads[0], {22, 27}, {22, 37}, {16, 27}, {16, 37});

    // Mirrored: left edge at p.x + s (1 - dx - w); right screen corners get the left texels.
    driver->clear();
    image->drawMirrored(Pos2f(20, 30), 1.f, 0xFFFFFFFF);
    ASSERT_EQ(driver->quads.size(), 1u);
    // The left edge is 20 + (1 + 3 - 10) = 14 and the right edge is 24. The upper-left texel
    // therefore goes to screen x 24.
    expectQuad(driver->quads[0], {24, 28}, {14, 28}, {24, 34}, {14, 34});

    driver->clear();
    image->drawFreeShape({1, 2}, {3, 4}, {5, 6}, {7, 8}, 0x11223344);
    ASSERT_EQ(driver->quads.size(), 1u);
    expectQuad(driver->quads[0], {1, 2}, {3, 4}, {5, 6}, {7, 8});
    for (ArgbColor c : driver->quads[0].colors)
        EXPECT_EQ(c, ArgbColor(0x11223344));

    // The grid: one quad with the corner colours, or four quarters with all nine.
    const Pos2f corners[4] = {{0, 0}, {40, 0}, {0, 20}, {40, 20}};
    const ArgbColor g[9] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
    driver->clear();
    // g is read as a 3 x 3 grid, row after row. The single quad takes its four corners g0, g6, g8
    // and g2, in the SQuad colour order upper-left, lower-left, lower-right, upper-right.
    image->drawQuadGrid(corners, g);
    ASSERT_EQ(driver->quads.size(), 1u);
    EXPECT_EQ(driver->quads[0].colors[0], g[0]);
    EXPECT_EQ(driver->quads[0].colors[1], g[6]);
    EXPECT_EQ(driver->quads[0].colors[2], g[8]);
    EXPECT_EQ(driver->quads[0].colors[3], g[2]);

    driver->clear();
    image->drawGradient(corners, g);
    // The gradient splits the quad at its midpoint (20, 10) and the source at (9, 3). Each quarter
    // takes the three-by-three colours that bound it, so the centre colour g4 appears in all four.
    ASSERT_EQ(driver->quads.size(), 4u);
    struct Quarter {
        Pos2f ul, ur, ll, lr;
        Rect2i source;
        int colors[4];
    };
    const Quarter quarters[4] = {
        {{0, 0}, {20, 0}, {0, 10}, {20, 10}, {4, 0, 9, 3}, {0, 3, 4, 1}},
        {{20, 0}, {40, 0}, {20, 10}, {40, 10}, {9, 0, 14, 3}, {1, 4, 5, 2}},
        {{0, 10}, {20, 10}, {0, 20}, {20, 20}, {4, 3, 9, 6}, {3, 6, 7, 4}},
        {{20, 10}, {40, 10}, {20, 20}, {40, 20}, {9, 3, 14, 6}, {4, 7, 8, 5}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectQuad(driver->quads[i], quarters[i].ul, quarters[i].ur, quarters[i].ll, quarters[i].lr);
        EXPECT_EQ(driver->quads[i].source, quarters[i].source);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(driver->quads[i].colors[k], g[quarters[i].colors[k]]);
    }
    image->release();
}

TEST_F(SpriteDraw, Draw3dSetsItsMaterialAndTwoTriangles) {
    SPackageDesc desc;
    desc.pageSize = 32;
    desc.padding = 0;
    desc.frames = {frame(1, patternImage(8, 4), 2, 1)};
    CSpritePackage* p = load(desc, "3d.spr");
    ASSERT_NE(p, nullptr);
    ISpriteAnimationImage* image = p->getImage(1);
    ASSERT_NE(image, nullptr);
    Matrix4 moved;
    moved.setTranslation(Vec3f(5, 5, 5));
    // A moved world transform is set before drawing, so that worldAtDraw can show whether draw3d
    // replaces it.
    driver->setTransform(ETS_WORLD, moved);

    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        image->draw3d(Vec3f(100, 50, 7), 0.f, 1.f, mirror, 0xFF102030);
        ASSERT_EQ(driver->vertices.size(), 4u);
        EXPECT_TRUE(driver->worldAtDraw.isIdentity());
        // The two triangles share vertices 0 and 2 across the quad's diagonal.
        EXPECT_EQ(driver->triangleIndices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
        const Material& m = driver->materialAtDraw;
        EXPECT_EQ(m.materialType, EMT_TRANSPARENT_ALPHA_CHANNEL);
        EXPECT_EQ(m.texture1, image->getTexture());
        EXPECT_FALSE(m.lighting);
        EXPECT_TRUE(m.zBuffer && m.zWriteEnable && m.bilinearFilter);
        EXPECT_FALSE(m.backfaceCulling);
        // Upper-left corner: local x from the offset (or 1 - dx - w mirrored), y turned upwards.
        const Vertex& ul = driver->vertices[0];
        // Unmirrored, x is 100 + offset 2 = 102. Mirrored, it is 100 + (1 - 2 - 8) = 93.
        EXPECT_FLOAT_EQ(ul.pos.x, mirror ? 100 + (1 - 2 - 8) : 102);
        // y turns upwards, so offset 1 gives 50 - 1 = 49, and the lower vertex 2 is 4 below that
        // at 45.
        EXPECT_FLOAT_EQ(ul.pos.y, 49);
        EXPECT_FLOAT_EQ(ul.pos.z, 7);
        // Mirrored, the upper-left vertex takes the right texel edge. The frame starts at x 0 on
        // the 32-wide page, so u = 8 / 32.
        EXPECT_FLOAT_EQ(ul.u, mirror ? 8.f / 32 : 0.f);
        EXPECT_FLOAT_EQ(driver->vertices[2].pos.y, 45);
        EXPECT_EQ(ul.color, ArgbColor(0xFF102030));
    }
    image->release();
}

TEST_F(SpriteDraw, PieceImageDrawsRowAfterRow) {
    SPackageDesc desc;
    desc.pageSize = 64;
    for (int32_t i = 1; i <= 5; ++i) {
        SFrameDesc f = frame(i, patternImage(10, 6, uint32_t(i)));
        f.hidden = true;
        desc.frames.push_back(f);
    }
    SPieceDesc piece;
    piece.id = 100000;
    piece.columns = 2;
    piece.offsetX = -1;
    piece.offsetY = 2;
    piece.frameIds = {1, 2, 3, 4, 5};
    desc.pieces.push_back(piece);
    desc.states = {state("big", {100000}, {0}, {-1})};
    CSpritePackage* p = load(desc, "pieces.spr");
    ASSERT_NE(p, nullptr);
    ISpriteAnimationState* s = p->createStateByName("big");
    ASSERT_NE(s, nullptr);
    s->draw(Pos2i(100, 200), nullptr, 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 5u);
    // Pieces of 10 x 6 go left to right in two columns, then down. x is 100 - 1 + 10 * column and
    // y is 200 + 2 + 6 * row, so the fifth piece starts row 2.
    const Pos2i want[5] = {{99, 202}, {109, 202}, {99, 208}, {109, 208}, {99, 214}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(driver->blits[i].position, want[i]) << i;
        EXPECT_EQ(driver->blits[i].source, p->getPieceImages()[0].pieces[i].source) << i;
    }
    // Two columns of 10 and three rows of 6 give 20 x 18.
    EXPECT_EQ(s->getSize(0), Size2i(20, 18));
    // The transformed draws are for single frames only.
    driver->clear();
    s->drawRotated(Pos2f(0, 0), 1.f, 1.f, 0xFFFFFFFF);
    s->drawScaled(Pos2f(0, 0), 1.f, 0xFFFFFFFF);
    // Both calls are made on a piece image, and neither records any quad.
    EXPECT_TRUE(driver->quads.empty());
    s->release();
}
