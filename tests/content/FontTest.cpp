// Image fonts (marker scan, replacement glyph, alignment, hit testing), unicode fonts (colour
// codes, lazy glyphs, default advance), font selection and the built-in font, on the null
// driver with its draw calls written down.
#include <cstring>

#include <gtest/gtest.h>

#include "MarkerFont.h"
#include "content/ContentTestSupport.h"
#include "content/RecordingDriver.h"
#include "io/LogCapture.h"
#include "io/TempDir.h"
#include "video/content/CGUIFont.h"
#include "video/content/CUnicodeFont.h"
#include "video/content/FontFactory.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::gui::CGUIFont;
using brindle::gui::CUnicodeFont;

namespace {

// Glyph i is 3 + i % 4 pixels wide and 5 high: space 3, '!' 4, '"' 5, '#' 6, '$' 3, ...
std::vector<SImage> glyphCells(int count) {
    // Glyph 0, the space, has colour 0 (fully transparent); every other cell is opaque white, so
    // the space is the only glyph without art.
    std::vector<SImage> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back(SImage(3 + i % 4, 5, i ? 0xFFFFFFFF : 0));
    return cells;
}

// Lays the cells out in a size x size marker image and encodes it as a 24-bit BMP, the form
// CGUIFont loads. Glyph index is code point minus 32, so 96 glyphs reach code point 127.
std::vector<uint8_t> markerFontBmp(int glyphs, int32_t size = 128) {
    SImage image;
    std::string error;
    EXPECT_TRUE(marrow::tools::layoutMarkerFont(glyphCells(glyphs), size, size, {}, image, error)) << error;
    return marrow::tools::encodeBmp24(image);
}

// Every test runs twice, with textures forced to 32-bit and then to 16-bit, so the marker-to-alpha
// conversion is checked in both texture formats.
class Fonts : public ::testing::TestWithParam<TextureCreationFlag> {
protected:
    void SetUp() override {
        brindle::video::registerSpritePackageFactory();
        // The flag is set before any font is made, since a font creates its texture during load.
        driver->setTextureCreationFlag(GetParam(), true);
    }
    void TearDown() override { driver->drop(); }

    // An image font from BMP bytes; null when loading fails.
    CGUIFont* imageFont(const std::vector<uint8_t>& bmp, const std::string& name) {
        // memoryFile gives the file its own copy of the bytes, and the file is dropped right after
        // load.
        io::IReadFile* file = memoryFile(bmp, name);
        auto* font = new CGUIFont(driver);
        const bool ok = font->load(file);
        file->drop();
        if (!ok) {
            font->drop();
            return nullptr;
        }
        return font;
    }

    // A new recording driver is made for each test and dropped in TearDown, after the fonts the
    // test made are dropped.
    CRecordingDriver* driver = new CRecordingDriver();
};

} // namespace

TEST_P(Fonts, MissingGlyphsUseTheSpaceOrGlyph127) {
    // With 96 glyphs the replacement glyph is 0, the space; with 200 glyphs it is glyph 127.
    CGUIFont* small = imageFont(markerFontBmp(96), "small.bmp");
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->getGlyphs().size(), 96u);
    EXPECT_EQ(small->getReplacementGlyph(), 0);
    // The space is 3 wide at the start of the first row; '!' follows at x 3 and ends at 7, 4
    // pixels wide.
    EXPECT_EQ(small->getGlyphs()[0], Rect2i(0, 0, 3, 5));
    EXPECT_EQ(small->getGlyphs()[1], Rect2i(3, 0, 7, 5));
    // 'A' is code point 65; 65 - 32 = 33.
    EXPECT_EQ(small->getGlyphIndex(u'A'), 33);
    // Code point 200 gives index 168, beyond the 96 glyphs, so the replacement glyph 0 is used.
    EXPECT_EQ(small->getGlyphIndex(200), 0);
    EXPECT_EQ(small->getGlyphIndex(10), 0) << "control characters wrap to huge indices";

    // U+00C8 has no glyph, so the single blit copies the space's rectangle from the font texture.
    small->draw(u"\u00C8", Rect2i(10, 20, 100, 100), 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 1u);
    EXPECT_EQ(driver->blits[0].source, small->getGlyphs()[0]);
    EXPECT_EQ(driver->blits[0].texture, small->getTexture());
    small->drop();

    CGUIFont* big = imageFont(markerFontBmp(200, 256), "big.bmp");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->getGlyphs().size(), 200u);
    EXPECT_EQ(big->getReplacementGlyph(), 127);
    // 300 - 32 = 268 is past the last index, 199, so glyph 127 stands in; 231 - 32 = 199 is the
    // last real glyph.
    EXPECT_EQ(big->getGlyphIndex(300), 127);
    EXPECT_EQ(big->getGlyphIndex(231), 199);
    // Clears the recorded blits so that blit 0 belongs to the next draw.
    driver->clear();
    big->draw(u"\u012C", Rect2i(0, 0, 10, 10), 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 1u);
    EXPECT_EQ(driver->blits[0].source, big->getGlyphs()[127]);
    big->drop();
}

TEST_P(Fonts, MarkersAndBackgroundBecomeTransparent) {
    CGUIFont* font = imageFont(markerFontBmp(96), "clear.bmp");
    ASSERT_NE(font, nullptr);
    ITexture* t = font->getTexture();
    // Locks the texture to read one texel and turns a 16-bit A1R5G5B5 value into 32-bit ARGB, so
    // both formats are compared the same way; transparency is judged by the top alpha byte only.
    auto texel = [&](int x, int y) -> uint32_t {
        auto* bits = static_cast<uint8_t*>(t->lock());
        const uint32_t v = t->getColorFormat() == ECF_A8R8G8B8
                               ? reinterpret_cast<uint32_t*>(bits + y * t->getPitch())[x]
                               : ArgbColor::fromA1R5G5B5(reinterpret_cast<uint16_t*>(bits + y * t->getPitch())[x]).color;
        t->unlock();
        return v;
    };
    EXPECT_EQ(texel(0, 0) >> 24, 0u) << "upper-left marker";
    EXPECT_EQ(texel(1, 0) >> 24, 0u) << "lower-right colour texel";
    EXPECT_EQ(texel(3, 5) >> 24, 0u) << "lower-right marker of the space";
    EXPECT_EQ(texel(1, 3) >> 24, 0u) << "background";
    // In 16-bit, white makes a round trip through A1R5G5B5, so the expected value is that
    // conversion and not 0xFFFFFFFF.
    const uint32_t white = t->getColorFormat() == ECF_A8R8G8B8
                               ? 0xFFFFFFFFu
                               : ArgbColor::fromA1R5G5B5(ArgbColor(0xFFFFFFFF).toA1R5G5B5()).color;
    // Texel (4, 2) lies inside the '!' glyph, whose art is opaque white.
    EXPECT_EQ(texel(4, 2), white) << "glyph art stays";
    font->drop();
}

TEST_P(Fonts, BrokenMarkerImagesFailWithTheirMessages) {
    // LogCapture counts matching log lines for the whole test, so the counts below add up across
    // the three images.
    LogCapture log;
    // Texel 0's colour appears nowhere else: one open glyph, none closed.
    SImage lonely(16, 16, 0xFF000000);
    // The first texel sets the upper-left marker colour and the next one the lower-right colour.
    // Red appears nowhere else, so there are no further upper-left markers.
    lonely.at(0, 0) = 0xFFFF0000;
    lonely.at(1, 0) = 0xFFFFFF00;
    EXPECT_EQ(imageFont(marrow::tools::encodeBmp24(lonely), "lonely.bmp"), nullptr);
    EXPECT_EQ(log.count("The amount of upper corner pixels or lower corner pixels is == 0"), 1);

    // Two glyphs opened, one closed.
    SImage unequal = lonely;
    // Adds a lower-right marker at (4, 4) and a second upper-left marker at (8, 0).
    unequal.at(4, 4) = 0xFFFFFF00;
    unequal.at(8, 0) = 0xFFFF0000;
    EXPECT_EQ(imageFont(marrow::tools::encodeBmp24(unequal), "unequal.bmp"), nullptr);
    EXPECT_EQ(log.count("The amount of upper corner pixels and the lower corner pixels is not equal"), 1);

    // More lower-right markers than glyphs: fails without a message.
    SImage early = lonely;
    // The two earlier failures each logged the corruption note. This one logs none, and no failure
    // mentions the font texture.
    early.at(5, 1) = 0xFFFFFF00;
    early.at(6, 1) = 0xFFFFFF00;
    EXPECT_EQ(imageFont(marrow::tools::encodeBmp24(early), "early.bmp"), nullptr);
    EXPECT_EQ(log.count("font file may be corrupted"), 2);
    EXPECT_EQ(log.count("font texture"), 0);
}

TEST_P(Fonts, ImageFontAlignsMeasuresAndHitTests) {
    CGUIFont* font = imageFont(markerFontBmp(96), "align.bmp");
    ASSERT_NE(font, nullptr);
    // Sixteen '#' of 6 pixels and one '"' of 5: 101 pixels.
    const char16_t* text = u"################\"";
    EXPECT_EQ(font->getDimension(text), Size2i(101, 5));
    // Alignment 1, 1 centres the text: (200 - 101) >> 1 = 49 across and (20 - 5) >> 1 = 7 down;
    // blits then step by the 6-pixel width of '#'.
    font->draw(text, Rect2i(10, 20, 210, 40), 0xFF00FF00, 1, 1);
    ASSERT_EQ(driver->blits.size(), 17u);
    EXPECT_EQ(driver->blits[0].position, Pos2i(10 + 49, 20 + 7));
    EXPECT_EQ(driver->blits[1].position, Pos2i(10 + 49 + 6, 20 + 7));
    EXPECT_EQ(driver->blits[0].color, ArgbColor(0xFF00FF00));
    driver->clear();
    // Alignment 2, 2 puts the text at the right and bottom: 200 - 101 = 99 and 20 - 5 = 15.
    font->draw(text, Rect2i(10, 20, 210, 40), 0xFF00FF00, 2, 2);
    EXPECT_EQ(driver->blits[0].position, Pos2i(10 + 99, 20 + 15));
    driver->clear();
    // A text wider than its rectangle moves left (arithmetic shift of a negative difference).
    font->draw(text, Rect2i(0, 0, 100, 5), 0xFFFFFFFF, 1, 0);
    EXPECT_EQ(driver->blits[0].position, Pos2i(-1, 0));

    // Hit test: the first character whose right edge reaches x.
    EXPECT_EQ(font->getCharacterFromPos(u"!\"#", 0), 0);
    EXPECT_EQ(font->getCharacterFromPos(u"!\"#", 4), 0);
    EXPECT_EQ(font->getCharacterFromPos(u"!\"#", 5), 1);
    EXPECT_EQ(font->getCharacterFromPos(u"!\"#", 15), 2);
    EXPECT_EQ(font->getCharacterFromPos(u"!\"#", 16), -1);
    EXPECT_EQ(font->getCharacterFromPos(nullptr, 1), -1);
    // The font keeps the colour of its last draw, the white of the left-shifted text.
    EXPECT_EQ(font->getLastColor(), ArgbColor(0xFFFFFFFF));
    font->drop();
}

// Each Fonts test runs once with ETCF_ALWAYS_32_BIT and once with ETCF_ALWAYS_16_BIT.
INSTANTIATE_TEST_SUITE_P(TextureFormats, Fonts, ::testing::Values(ETCF_ALWAYS_32_BIT, ETCF_ALWAYS_16_BIT));

namespace {

class UnicodeFonts : public ::testing::Test {
protected:
    void SetUp() override { brindle::video::registerSpritePackageFactory(); }
    void TearDown() override { driver->drop(); }

    // Glyphs H (7 wide), i (3), ! (4), # (5) and x (6), all 12 high; offsets 0.
    std::string writeFont() {
        // Each glyph is one frame (ids 0 to 4) and one state named by its decimal code point, with
        // a single step lasting -1; a 64-pixel page holds them all.
        SPackageDesc desc;
        desc.pageSize = 64;
        const std::pair<char16_t, int32_t> glyphs[] = {{u'H', 7}, {u'i', 3}, {u'!', 4}, {u'#', 5}, {u'x', 6}};
        int32_t id = 0;
        for (const auto& [cp, width] : glyphs) {
            desc.frames.push_back(frame(id, SImage(width, 12, 0xFFFFFFFF)));
            desc.states.push_back(state(std::to_string(int(cp)), {id}, {0}, {-1}));
            ++id;
        }
        std::string error;
        EXPECT_TRUE(marrow::tools::writeFile(dir / "test.fnt", buildPackage(desc), error)) << error;
        return dir / "test.fnt";
    }

    TempDir dir;
    CRecordingDriver* driver = new CRecordingDriver();
};

} // namespace

TEST_F(UnicodeFonts, ColourCodesSwitchColoursAndTakeNoSpace) {
    auto* font = new CUnicodeFont(driver);
    ASSERT_TRUE(font->load(writeFont()));
    EXPECT_EQ(font->getLineHeight(), 12);
    // The default advance is half the line height: 12 / 2 = 6.
    EXPECT_EQ(font->getDefaultAdvance(), 6);

    // The colour codes "#3" and "#7" take no width: H 7 + i 3 + ! 4 = 14.
    EXPECT_EQ(font->getDimension(u"#3Hi#7!"), Size2i(14, 12));
    font->draw(u"#3Hi#7!", Rect2i(10, 20, 300, 300), 0x80FF0000);
    ASSERT_EQ(driver->blits.size(), 3u);
    EXPECT_EQ(driver->blits[0].position, Pos2i(10, 20));
    // H is 7 wide, so i starts at 10 + 7 = 17 and ! at 17 + 3 = 20.
    EXPECT_EQ(driver->blits[1].position, Pos2i(17, 20));
    EXPECT_EQ(driver->blits[2].position, Pos2i(20, 20));
    // #3 selects entry 3 of the colour table but keeps the draw colour's alpha of 0x80; #7 gives
    // white.
    EXPECT_EQ(driver->blits[0].color, ArgbColor(0x80DAD578));
    EXPECT_EQ(driver->blits[1].color, ArgbColor(0x80DAD578));
    EXPECT_EQ(driver->blits[2].color, ArgbColor(0x80FFFFFF));
    EXPECT_EQ(font->getLastColor(), ArgbColor(0x80FFFFFF));

    // Without a code colour, #o goes back to the colour the text is drawn with.
    driver->clear();
    // No code colour has been set, so #o goes back to the draw colour 0x80102030.
    font->draw(u"#3H#oi", Rect2i(0, 0, 100, 100), 0x80102030);
    ASSERT_EQ(driver->blits.size(), 2u);
    EXPECT_EQ(driver->blits[0].color, ArgbColor(0x80DAD578));
    EXPECT_EQ(driver->blits[1].color, ArgbColor(0x80102030));
    EXPECT_EQ(font->getLastColor(), ArgbColor(0x80102030));

    // '#' before anything but a digit or 'o' is a character; #o takes the code colour whole.
    driver->clear();
    // Once set, the code colour is used whole by #o, including its alpha of 0x11, and not the draw
    // colour's 0xFF.
    font->setCodeColor(0x11223344);
    // "#x" is no code, so '#' (5) and 'x' (6) are drawn as glyphs and '!' starts at 11.
    EXPECT_EQ(font->getDimension(u"#x#o!"), Size2i(5 + 6 + 4, 12));
    font->draw(u"#x#o!", Rect2i(0, 0, 100, 100), 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 3u);
    EXPECT_EQ(driver->blits[0].color, ArgbColor(0xFFFFFFFF));
    EXPECT_EQ(driver->blits[2].color, ArgbColor(0x11223344));
    EXPECT_EQ(driver->blits[2].position, Pos2i(11, 0));

    // Every code colour keeps the draw colour's alpha.
    const uint32_t table[10] = {0x000000, 0xD5887A, 0xBDCD6F, 0xDAD578, 0xD1A744,
                                0xA0809A, 0xB5C7EE, 0xFFFFFF, 0x9F6A5C, 0xF0E7B7};
    for (int d = 0; d < 10; ++d) {
        driver->clear();
        const char16_t text[] = {u'#', char16_t(u'0' + d), u'H', 0};
        font->draw(text, Rect2i(0, 0, 10, 10), 0x40000000);
        ASSERT_EQ(driver->blits.size(), 1u);
        EXPECT_EQ(driver->blits[0].color, ArgbColor(0x40000000 | table[d])) << d;
    }
    font->drop();
}

TEST_F(UnicodeFonts, UnknownCharactersAdvanceByHalfTheLineAndHitTestCountsCharacters) {
    auto* font = new CUnicodeFont(driver);
    ASSERT_TRUE(font->load(writeFont()));
    // 'z' has no glyph: it is not drawn but still advances by the default 6, so the second H is at
    // 7 + 6 = 13.
    EXPECT_EQ(font->getDimension(u"HzH"), Size2i(7 + 6 + 7, 12));
    font->draw(u"HzH", Rect2i(0, 0, 100, 100), 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 2u);
    EXPECT_EQ(driver->blits[1].position, Pos2i(13, 0));

    // Alignment works as for image fonts.
    driver->clear();
    font->draw(u"Hi", Rect2i(0, 0, 100, 100), 0xFFFFFFFF, 1, 2);
    // "Hi" is 10 wide, centred in 100 at 45; vertical alignment 2 puts the 12-pixel line at the
    // bottom, 88.
    EXPECT_EQ(driver->blits[0].position, Pos2i((100 - 10) >> 1, 100 - 12));

    // Hit test: characters passed before x runs out; codes are not counted.
    EXPECT_EQ(font->getCharacterFromPos(u"#3Hi!", 0), 0);
    EXPECT_EQ(font->getCharacterFromPos(u"#3Hi!", 6), 0);
    EXPECT_EQ(font->getCharacterFromPos(u"#3Hi!", 7), 1);
    EXPECT_EQ(font->getCharacterFromPos(u"#3Hi!", 13), 2);
    EXPECT_EQ(font->getCharacterFromPos(u"#3Hi!", 14), -1);

    // Glyph states are made on first use, each once, and tracked by the package.
    EXPECT_EQ(static_cast<brindle::video::CSpritePackage*>(font->getPackage())->getTrackedStateCount(), 3u);
    font->drop();
}

TEST_F(UnicodeFonts, FontKindFollowsTheFileNameAndTheBuiltInFontLoads) {
    LogCapture log;
    const std::string fnt = writeFont();
    // The file extension picks the kind: .fnt gives a CUnicodeFont and .bmp gives a CGUIFont; a
    // missing file of either kind gives null.
    kiln::gui::IGUIFont* f = brindle::gui::createFontFromName(driver, fnt);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(dynamic_cast<CUnicodeFont*>(f), nullptr);
    f->drop();

    std::string error;
    SImage image;
    ASSERT_TRUE(marrow::tools::layoutMarkerFont(glyphCells(96), 128, 128, {}, image, error));
    ASSERT_TRUE(marrow::tools::writeFile(dir / "font.bmp", marrow::tools::encodeBmp24(image), error));
    f = brindle::gui::createFontFromName(driver, dir / "font.bmp");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(dynamic_cast<CGUIFont*>(f), nullptr);
    f->drop();
    EXPECT_EQ(brindle::gui::createFontFromName(driver, dir / "missing.fnt"), nullptr);
    EXPECT_EQ(brindle::gui::createFontFromName(driver, dir / "missing.bmp"), nullptr);

    // The built-in font: a 256 x 256 16-colour BMP of 32886 bytes with code points 32 to 383
    // (printable ASCII, Latin-1 Supplement, Latin Extended-A).
    ASSERT_EQ(brindle::gui::BUILT_IN_FONT_BMP_SIZE, 32886u);
    const uint8_t* bmp = brindle::gui::BUILT_IN_FONT_BMP;
    // Reads a little-endian 32-bit value at the given offset.
    auto le32 = [&](size_t at) { return uint32_t(bmp[at]) | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(2), 32886u);
    EXPECT_EQ(le32(18), 256u);
    EXPECT_EQ(le32(22), 256u);
    EXPECT_EQ(bmp[28], 4) << "bits per pixel";
    EXPECT_EQ(le32(30), 0u) << "uncompressed";
    kiln::gui::IGUIFont* builtIn = brindle::gui::createBuiltInFont(driver);
    ASSERT_NE(builtIn, nullptr);
    auto* builtInImage = dynamic_cast<CGUIFont*>(builtIn);
    ASSERT_NE(builtInImage, nullptr);
    // Code points 32 to 383 make 352 glyphs.
    EXPECT_EQ(builtInImage->getGlyphs().size(), 352u);
    // The built-in font's texture is registered with the driver under "#defaultfont".
    EXPECT_EQ(driver->getTexture(std::string("#defaultfont")), builtInImage->getTexture());
    const Size2i a = builtIn->getDimension(u"A"), w = builtIn->getDimension(u"W"), dot = builtIn->getDimension(u".");
    EXPECT_GT(a.width, 0);
    EXPECT_GT(w.width, dot.width) << "a proportional font";
    EXPECT_GT(a.height, 8);
    // Accented letters have glyphs of their own: each is drawn from its own rectangle, not from
    // the replacement glyph (code point 159, a box) that stands in for characters the font lacks.
    const auto& glyphs = builtInImage->getGlyphs();
    for (char16_t c : {u'\u00E7', u'\u00E9', u'\u00EB', u'\u00C9', u'\u0151', u'\u0153', u'\u017E'}) {
        // The index is code point minus 32, as for every image font; glyph 127 is the replacement.
        const size_t index = size_t(c) - 32;
        ASSERT_LT(index, glyphs.size()) << int(c);
        EXPECT_NE(glyphs[index], glyphs[127]) << int(c);
        EXPECT_GT(glyphs[index].getWidth(), 1) << int(c);
    }
    builtIn->drop();
    EXPECT_EQ(log.count("Could not load built-in Font"), 0);

    // Without a driver the built-in font is not created, and the error is logged exactly once.
    EXPECT_EQ(brindle::gui::createBuiltInFont(nullptr), nullptr);
    EXPECT_EQ(log.count("Error: Could not load built-in Font."), 1);
}
