// The print console drawn over a real OpenGL frame (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SpritePackageWriter.h"
#include "app/CMarrowMain.h"
#include "app/CPrintConsole.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"
#include "video/ITexture.h"
#include "video/content/CUnicodeFont.h"
#include "video/content/ColourCodedText.h"

using marrow::tools::SFrameDesc;
using marrow::tools::SImage;
using marrow::tools::SPackageDesc;
using marrow::tools::SStateDesc;

namespace {

// Counts pixels that are not black in rows [top, bottom) and columns [left, right).
int litPixels(brindle::video::CVideoOpenGL* d, int left, int top, int right, int bottom) {
    int lit = 0;
    for (uint32_t p : d->readPixels(kiln::Rect2i(left, top, right, bottom)))
        lit += (p & 0x00FFFFFF) != 0;
    return lit;
}

TEST(PrintConsole, NewestLineAtTheBottomOlderAbove) {
    marrow::testing::SGameOptions options;
    options.driver = "OpenGL";
    marrow::testing::CGameHarness game("console", options);
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver())
                                 : nullptr;
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(2));
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    ASSERT_NE(state->getConsoleFont(), nullptr); // the built-in font: the game has none

    const int W = 320, H = 240;
    driver->beginScene(true, true, 0xFF000000);
    state->drawPrintConsole();
    // Newest line from H - 20 down, the older one 15 pixels higher; nothing above them and
    // nothing in the 10-pixel margins.
    EXPECT_GT(litPixels(driver, 10, H - 20, W - 10, H), 20);
    EXPECT_GT(litPixels(driver, 10, H - 35, W - 10, H - 20), 20);
    EXPECT_EQ(litPixels(driver, 0, 0, W, H - 40), 0);
    EXPECT_EQ(litPixels(driver, 0, 0, 10, H), 0);
    driver->endScene();

    // An empty console draws nothing.
    state->getLuaManager()->clearPrintList();
    driver->beginScene(true, true, 0xFF000000);
    state->drawPrintConsole();
    EXPECT_EQ(litPixels(driver, 0, 0, W, H), 0);
    driver->endScene();
}

class ConsoleOnGL : public ::testing::Test {
protected:
    void SetUp() override {
        marrow::testing::SGameOptions options;
        options.driver = "OpenGL";
        game = std::make_unique<marrow::testing::CGameHarness>("console", options);
        driver = game->device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game->device()->getVideoDriver())
                                : nullptr;
        if (!driver)
            GTEST_SKIP() << "no OpenGL 3.3 context available";
        ASSERT_TRUE(game->runFrames(1));
        state = static_cast<marrow::states::CRunLuaState*>(game->game()->getState());
        ASSERT_NE(state->getConsoleFont(), nullptr);
    }
    // The console holding just these lines, drawn on black and read back (colour bits).
    std::vector<uint32_t> consoleOf(const std::vector<std::string>& lines) {
        state->getLuaManager()->clearPrintList();
        for (const std::string& line : lines)
            state->getLuaManager()->addPrintLine(line);
        driver->beginScene(true, true, 0xFF000000);
        state->drawPrintConsole();
        std::vector<uint32_t> pixels = driver->readPixels(kiln::Rect2i(0, 0, W, H));
        driver->endScene();
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        return pixels;
    }
    // Lit rows (y) and columns (x) of the pixels: the bounding box, exclusive ends.
    static kiln::Rect2i litBox(const std::vector<uint32_t>& pixels) {
        kiln::Rect2i box(W, H, 0, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (pixels[size_t(y) * W + x]) {
                    box.upperLeft.x = std::min(box.upperLeft.x, x);
                    box.upperLeft.y = std::min(box.upperLeft.y, y);
                    box.lowerRight.x = std::max(box.lowerRight.x, x + 1);
                    box.lowerRight.y = std::max(box.lowerRight.y, y + 1);
                }
        return box;
    }
    static constexpr int W = 320, H = 240;
    std::unique_ptr<marrow::testing::CGameHarness> game;
    brindle::video::CVideoOpenGL* driver = nullptr;
    marrow::states::CRunLuaState* state = nullptr;
};

TEST_F(ConsoleOnGL, ColourCodesAreColoursWithTheBuiltInFont) {
    // "#4" takes no room and turns the rest of the line 0xD1A744; "#o" goes back to white.
    const std::vector<uint32_t> plain = consoleOf({"CTRL"});
    const std::vector<uint32_t> coded = consoleOf({"#4CTRL"});
    EXPECT_EQ(litBox(coded), litBox(plain));
    ASSERT_EQ(plain.size(), coded.size());
    bool colouredFullTexel = false;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == 0xFFFFFF) // a fully covered texel: white plain, the code's colour coded
            colouredFullTexel |= coded[i] == 0xD1A744;
        EXPECT_EQ(plain[i] != 0, coded[i] != 0) << i;
    }
    EXPECT_TRUE(colouredFullTexel);
    const std::vector<uint32_t> back = consoleOf({"#4CTRL#o"});
    EXPECT_EQ(back, coded);
}

TEST_F(ConsoleOnGL, LongLinesWrapAtTheWindowEdge) {
    const std::string word = "wrapping ";
    std::string longLine;
    while (longLine.size() < 200)
        longLine += word;
    const std::vector<uint32_t> one = consoleOf({word}); // one row of the same letters
    const std::vector<uint32_t> wrapped = consoleOf({longLine});
    const kiln::Rect2i box = litBox(wrapped);
    // Inside the 10-pixel margins, and on several rows of 15 pixels up from the bottom row.
    EXPECT_GE(box.upperLeft.x, 10);
    EXPECT_LE(box.lowerRight.x, W - 10);
    EXPECT_LE(box.upperLeft.y, litBox(one).upperLeft.y - 2 * 15) << "at least three rows";
    EXPECT_EQ(box.lowerRight.y, litBox(one).lowerRight.y);
}

// An error screen on a real driver says a screenshot was saved, and it was: the first frame
// that shows the screen is in the game folder as F11 would have written it.
TEST(ErrorScreen, ScreenshotItMentionsIsWritten) {
    marrow::testing::SGameOptions options;
    options.driver = "OpenGL";
    marrow::testing::CGameHarness game("hook_error", options);
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver())
                                 : nullptr;
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(3));
    EXPECT_EQ(game.count("A screenshot of this error has been saved"), 1) << game.transcript();
    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(game.root()))
        if (entry.path().filename().string().rfind("Screen-", 0) == 0 && entry.path().extension() == ".jpg")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u) << "the error screen's screenshot in " << game.root();
    // The picture is the error screen: the console's text is lit near the bottom left.
    kiln::video::ITexture* shot = driver->getTexture(shots[0].string());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->getImageSize(), kiln::Size2i(320, 240));
    const auto* texels = static_cast<const uint32_t*>(shot->lock());
    ASSERT_NE(texels, nullptr);
    const int pitch = shot->getPitch() / 4;
    int lit = 0;
    for (int y = 200; y < 240; ++y)
        for (int x = 10; x < 200; ++x)
            lit += ((texels[y * pitch + x] >> 16) & 0xFF) > 128;
    shot->unlock();
    EXPECT_GT(lit, 20);
}

// A line far longer than the screen is laid out into the rows that can show: the last rows of
// its whole wrap, drawn exactly as those rows drawn alone.
TEST_F(ConsoleOnGL, LongLinesDrawTheLastRowsOfTheirWrap) {
    marrow::lua::CLuaManager* host = state->getLuaManager();
    kiln::gui::IGUIFont* font = state->getConsoleFont();
    std::string line;
    for (int i = 0; line.size() < 20000; ++i)
        line += "word" + std::to_string(i) + " #1 ";

    const int rowsShown = H / 15;
    const std::vector<kiln::stringw> rows = marrow::states::CPrintConsole::layOut(*font, line, W - 20, rowsShown);
    const std::vector<kiln::stringw> all = brindle::gui::wrapColourCodedText(*font, kiln::textToWide(line), W - 20);
    ASSERT_EQ(rows.size(), size_t(rowsShown));
    ASSERT_GT(all.size(), rows.size());
    EXPECT_TRUE(std::equal(rows.rbegin(), rows.rend(), all.rbegin()));

    host->clearPrintList();
    host->addPrintLine("above"); // pushed off the screen by the long line's rows
    host->addPrintLine(line);
    driver->beginScene(true, true, 0xFF000000);
    state->drawPrintConsole();
    const auto console = driver->readPixels(kiln::Rect2i(0, 0, W, H));
    driver->endScene();
    driver->beginScene(true, true, 0xFF000000);
    int bottom = H;
    for (size_t r = rows.size(); r-- > 0; bottom -= 15)
        brindle::gui::drawColourCodedText(*font, rows[r], kiln::Pos2i(10, bottom - 20), 0xFFFFFFFF);
    const auto alone = driver->readPixels(kiln::Rect2i(0, 0, W, H));
    driver->endScene();
    EXPECT_EQ(console, alone);
    int lit = 0;
    for (uint32_t p : console)
        lit += (p & 0x00FFFFFF) != 0;
    EXPECT_GT(lit, 300);
}

SFrameDesc blockFrame(int32_t id, int32_t width) {
    SFrameDesc f;
    f.id = id;
    f.image = SImage(width, 8, 0xFFFFFFFFu);
    return f;
}

SStateDesc glyphState(char16_t codePoint, int32_t image) {
    SStateDesc s;
    s.name = std::to_string(int(codePoint));
    s.imageIds = {image};
    s.stepOffsets = {0};
    s.durationsMs = {-1};
    return s;
}

// What a line becomes: widened (UTF-8, else Latin-1), tabs as spaces, wrapped with its colour
// codes carried over, and cut to the last rows that can show.
TEST(PrintConsole, LayOutWrapsAndKeepsTheRowsThatShow) {
    marrow::testing::SGameOptions options;
    options.driver = "NULL";
    marrow::testing::CGameHarness game("console", options);
    ASSERT_TRUE(game.runFrames(1));
    // 'A' is 4 wide, 'B' 6, ' ' 2, the accented letter 5; '#' is 5 wide where it is no colour code.
    SPackageDesc desc;
    desc.pageSize = 32;
    desc.frames = {blockFrame(1, 4), blockFrame(2, 6), blockFrame(3, 5), blockFrame(4, 2)};
    desc.states = {glyphState(u'A', 1), glyphState(u'B', 2), glyphState(u'#', 3), glyphState(u' ', 4),
                   glyphState(u'\u00E9', 3)};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(marrow::tools::writeSpritePackage(desc, bytes, error)) << error;
    std::ofstream(game.root() + "/blocks.fnt", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(game.device()->getVideoDriver());
    ASSERT_NE(driver, nullptr);
    auto* font = new brindle::gui::CUnicodeFont(driver);
    ASSERT_TRUE(font->load(game.root() + "/blocks.fnt"));

    const std::string ten(10, 'A');
    struct Case {
        std::string line;
        int32_t width;
        size_t maxRows;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"AAAA", 40, 16, {u"AAAA"}},                                               // shorter: whole
        {ten + ten + "AAAAA", 40, 16, {u"AAAAAAAAAA", u"AAAAAAAAAA", u"AAAAA"}},   // 10 x 4 fill 40
        {ten + ten + "AAAAA", 40, 2, {u"AAAAAAAAAA", u"AAAAA"}},                   // the last rows only
        {"AAAAAAAAA#1AAA", 40, 16, {u"AAAAAAAAA#1A", u"#1AA"}},                    // the code goes on
        {"A\tB", 100, 16, {u"A    B"}},                                            // a tab is four spaces
        {"A\xC3\xA9" "A", 100, 16, {u"A\u00E9A"}},                                 // UTF-8
        {"A\xE9" "A", 100, 16, {u"A\u00E9A"}},                                     // else Latin-1
    };
    for (const Case& c : cases) {
        const std::vector<kiln::stringw> rows = marrow::states::CPrintConsole::layOut(*font, c.line, c.width, c.maxRows);
        EXPECT_EQ(rows, c.rows) << c.line.substr(0, 16) << " at " << c.width;
    }
    font->drop();
}

// A line is laid out when it first shows, again only when the screen size or the list changes.
TEST(PrintConsole, LinesAreLaidOutOnce) {
    marrow::testing::SGameOptions options;
    options.driver = "NULL";
    marrow::testing::CGameHarness game("console", options);
    ASSERT_TRUE(game.runFrames(3));
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    marrow::lua::CLuaManager* host = state->getLuaManager();
    const auto& console = state->getConsole();
    EXPECT_EQ(console.layOutCount(), 2u); // the game's two lines, over three frames
    host->addPrintLine(std::string(5000, 'x'));
    ASSERT_TRUE(game.runFrames(3));
    EXPECT_EQ(console.layOutCount(), 3u);
    // 240 pixels show 16 lines: of 40 new ones only the newest 16 are laid out.
    for (int i = 0; i < 40; ++i)
        host->addPrintLine("line " + std::to_string(i));
    ASSERT_TRUE(game.runFrames(2));
    EXPECT_EQ(console.layOutCount(), 19u);
    // A cleared list starts again, whatever it held.
    host->clearPrintList();
    host->addPrintLine("after");
    ASSERT_TRUE(game.runFrames(2));
    EXPECT_EQ(console.layOutCount(), 20u);
    // A new render size lays the shown lines out again.
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(game.device()->getVideoDriver());
    ASSERT_NE(driver, nullptr);
    driver->setRenderScreenSize(200, 100);
    ASSERT_TRUE(game.runFrames(2));
    EXPECT_EQ(console.layOutCount(), 21u);
}


} // namespace
