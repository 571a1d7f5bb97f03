// The content tools' manifest reader and font builder, checked through the engine's loaders.
#include <gtest/gtest.h>

#include "FontRasterizer.h"
#include "WholeNumber.h"
#include "content/ContentTestSupport.h"
#include "content/RecordingDriver.h"
#include "io/TempDir.h"
#include "video/content/CUnicodeFont.h"
#include "video/content/ISpriteAnimationImage.h"
#include "video/content/ISpriteAnimationState.h"

using namespace marrow::test;
using namespace kiln;
using brindle::video::CSpritePackage;

namespace {
// MARROW_SOURCE_DIR is a macro supplied at compile time; the example manifest and its PNG images
// are read relative to it.
const std::string kSource = MARROW_SOURCE_DIR;
// The font builder test rasterizes from this fixed system path, so it needs DejaVu Sans installed
// there.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
} // namespace

TEST(ContentTools, ExampleManifestBuildsEveryPageTypeAndVersion) {
    std::string text, error;
    ASSERT_TRUE(marrow::tools::readTextFile(kSource + "/tools/examples/example.manifest", text, error)) << error;
    SPackageDesc desc;
    // parseManifest calls this loader for each image name in the manifest; names are resolved
    // against the examples folder that holds the manifest.
    auto loader = [](const std::string& name, SImage& image, std::string& why) {
        return marrow::tools::loadPng(kSource + "/tools/examples/" + name, image, why);
    };
    ASSERT_TRUE(marrow::tools::parseManifest(text, loader, desc, error)) << error;
    // Eight frames come from the manifest, but the loaded package shows only four in its frame
    // table.
    ASSERT_EQ(desc.frames.size(), 8u);
    EXPECT_EQ(desc.frames[1].image.width, 16);
    EXPECT_EQ(desc.frames[1].offsetX, -8);
    // Step offsets are relative jumps: three steps of +1, then -3 from the fourth step, which
    // lands back on the first; the once-only state ends on 0 and stays on its last step.
    EXPECT_EQ(desc.states[0].stepOffsets, (std::vector<int32_t>{1, 1, 1, -3})) << "states loop by default";
    EXPECT_EQ(desc.states[1].stepOffsets, (std::vector<int32_t>{1, 1, 1, 0}));
    // The banner state has one step with duration -1, the same form the font tests use for
    // single-image glyph states.
    EXPECT_EQ(desc.states[2].durationsMs, (std::vector<int32_t>{-1}));

    // Sixteen builds are made from one description, one for each format version 0 to 3 and page
    // type 0 to 3. Each must load back with the same state names, frame count and banner size.
    for (int32_t version = 0; version <= 3; ++version)
        for (int32_t type = 0; type <= 3; ++type) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", page type " << type);
            desc.version = version;
            desc.pageType = type;
            CSpritePackage* p = loadPackage(buildPackage(desc));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getStateNames(), (std::vector<stringc>{"spin", "spin_once", "banner"}));
            EXPECT_EQ(p->getFrames().size(), 4u) << "hidden frames stay out of the frame table";
            // The banner is fetched by image id; the image is handed back with release, while the
            // package itself is dropped.
            video::ISpriteAnimationImage* banner = p->getImage(100000);
            ASSERT_NE(banner, nullptr);
            EXPECT_EQ(banner->getSize(), Size2i(40, 24));
            banner->release();
            p->drop();
        }
}

// Each case must fail with an error that starts with the given text; rfind(prefix, 0) == 0 is a
// starts-with test.
TEST(ContentTools, ManifestErrorsNameTheirLine) {
    // The loader ignores the name and gives every image as 4 x 4 opaque white, so only manifest
    // syntax can cause a failure.
    auto loader = [](const std::string&, SImage& image, std::string&) {
        image = SImage(4, 4, 0xFFFFFFFF);
        return true;
    };
    struct Case {
        const char* text;
        const char* error;
    };
    // The last three rect cases keep two checks apart. 2147483648 does not fit 32 bits and fails
    // as a malformed rect. 2147483647 parses but breaks the 8192 size limit. A huge x with width
    // 8193 is refused for its width.
    const Case cases[] = {
        {"version 3\nsprite 1 a.png\n", "line 2: unknown command sprite"},
        {"frame x a.png\n", "line 1: frame <id>"},
        {"frame 1 a.png rect 0 0 2\n", "line 1: rect needs"},
        {"state s 1:100:2:3\n", "line 1: bad step"},
        {"pagesize\n", "line 1: pagesize needs one number"},
        {"padding 2147483647\n", "line 1: padding must be 0 to 8192"},
        {"padding -1\n", "line 1: padding must be 0 to 8192"},
        {"frame 1 a.png rect 0 0 2147483647 1\n", "line 1: rect width and height must be 0 to 8192"},
        {"frame 1 a.png rect 0 0 1 2147483648\n", "line 1: rect needs"},
        {"frame 1 a.png rect 2147483647 0 8193 1\n", "line 1: rect width and height must be 0 to 8192"},
    };
    for (const Case& c : cases) {
        SPackageDesc desc;
        std::string error;
        EXPECT_FALSE(marrow::tools::parseManifest(c.text, loader, desc, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // A rect reaching past the image (even past the largest position) is transparent there.
    SPackageDesc far;
    std::string farError;
    // x 2147483646 plus width 3 would overflow int32 if added. The parser still accepts it and
    // crops a 3 x 2 frame whose texels outside the 4 x 4 image are 0.
    ASSERT_TRUE(marrow::tools::parseManifest("frame 1 a.png rect 2147483646 3 3 2\n", loader, far, farError)) << farError;
    ASSERT_EQ(far.frames.size(), 1u);
    EXPECT_EQ(far.frames[0].image.width, 3);
    EXPECT_EQ(far.frames[0].image.at(2, 1), 0u);
    // The writer refuses what the format cannot hold.
    SPackageDesc desc;
    // A frame 9 pixels wide cannot fit on an 8-pixel page.
    desc.pageSize = 8;
    desc.frames = {frame(1, SImage(9, 2))};
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(marrow::tools::writeSpritePackage(desc, bytes, error));
    // Two frames with the same id are refused as well, with an error naming the duplicate.
    desc.frames = {frame(1, SImage(2, 2)), frame(1, SImage(2, 2))};
    EXPECT_FALSE(marrow::tools::writeSpritePackage(desc, bytes, error));
    EXPECT_NE(error.find("used twice"), std::string::npos);
}

TEST(ContentTools, FontBuilderMakesAUnicodeFontOfTheCodePoints) {
    marrow::tools::CodePointRanges ranges;
    std::string error;
    // 32-126 is the 95 printable ASCII code points and 0x410-0x44F is 64 more, so 159 glyphs are
    // expected.
    ASSERT_TRUE(marrow::tools::parseRanges("32-126,0x410-0x44F", ranges, error)) << error;
    marrow::tools::SRasterFont raster;
    ASSERT_TRUE(marrow::tools::rasterizeFont(kDejaVu, 14, ranges, raster, error)) << error;
    EXPECT_EQ(raster.glyphs.size(), 95u + 64u);
    TempDir dir;
    // The glyphs are written to disk as a sprite package because CUnicodeFont::load takes a path.
    ASSERT_TRUE(marrow::tools::writeFile(dir / "dejavu.fnt",
                                         buildPackage(marrow::tools::fontPackageDesc(raster, 256, 2, 3)), error));

    brindle::video::registerSpritePackageFactory();
    auto* driver = new CRecordingDriver();
    auto* font = new brindle::gui::CUnicodeFont(driver);
    ASSERT_TRUE(font->load(dir / "dejavu.fnt"));
    EXPECT_EQ(font->getLineHeight(), raster.lineHeight);
    // There is one state per glyph, named by its decimal code point, so the first is the space,
    // "32".
    EXPECT_EQ(font->getPackage()->getStateNames().size(), 159u);
    EXPECT_EQ(font->getPackage()->getStateNames().front(), "32");
    const int32_t w = font->getAdvance(u'W'), dot = font->getAdvance(u'.');
    EXPECT_GT(w, dot) << "advances follow the font";
    EXPECT_GT(font->getAdvance(u'\u0416'), 0) << "Cyrillic zhe";
    // U+4E00 lies outside both ranges; a code point without a glyph advances by half the line
    // height.
    EXPECT_EQ(font->getAdvance(u'\u4E00'), raster.lineHeight / 2) << "not in the font";
    font->draw(u"Wa\u0416", Rect2i(0, 0, 200, 50), 0xFFFFFFFF);
    ASSERT_EQ(driver->blits.size(), 3u);
    // The second glyph starts exactly one advance of 'W' to the right of x 0.
    EXPECT_EQ(driver->blits[1].position.x, w);
    font->drop();
    driver->drop();
}

// parseInt32 must use up the whole text and fit int32. Base 0 accepts a 0x prefix; base 10 refuses
// it.
TEST(ContentTools, WholeNumbersAreReadWholeAndWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        int base;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0", 10, true, 0},
        {"-2147483648", 10, true, INT32_MIN},
        {"2147483647", 10, true, INT32_MAX},
        {"2147483648", 10, false, 0},          // one past the top
        {"4294967552", 10, false, 0},          // would wrap to 256
        {"99999999999999999999", 10, false, 0}, // beyond 64 bits as well
        {"12abc", 10, false, 0},
        {"1.5", 10, false, 0},
        {"", 10, false, 0},
        {" 5", 10, false, 0},
        {"5 ", 10, false, 0},
        {"0x20", 10, false, 0},
        {"0x20", 0, true, 32}, // manifests take hexadecimal
        {"-0x10", 0, true, -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        // The value starts at 7 so that a refused parse can be seen to leave it untouched.
        int32_t value = 7;
        EXPECT_EQ(marrow::tools::parseInt32(c.text, value, c.base), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 7) << "a refused text leaves the value alone";
    }
}
