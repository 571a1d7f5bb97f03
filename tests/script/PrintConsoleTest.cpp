// The print console drawn over a real OpenGL frame (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SpritePackageWriter.h"
#include "app/CMarrowMain.h"
#include "app/CPrintConsole.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"
#include "video/content/CUnicodeFont.h"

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

// A line far longer than the screen draws exactly the pixels the font draws for the whole line.
TEST(PrintConsole, LongLinesDrawWhatTheWholeLineDraws) {
    marrow::testing::SGameOptions options;
    options.driver = "OpenGL";
    marrow::testing::CGameHarness game("console", options);
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver())
                                 : nullptr;
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(1));
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    marrow::lua::CLuaManager* host = state->getLuaManager();
    kiln::gui::IGUIFont* font = state->getConsoleFont();
    ASSERT_NE(font, nullptr);
    std::string line;
    for (int i = 0; line.size() < 20000; ++i)
        line += "word" + std::to_string(i) + " #1 ";
    // Cut to a few hundred characters at most.
    EXPECT_LT(marrow::states::CPrintConsole::layOut(font, line, 640).size(), 400u);

    const int W = 320, H = 240;
    host->clearPrintList();
    host->addPrintLine("above");
    host->addPrintLine(line);
    driver->beginScene(true, true, 0xFF000000);
    state->drawPrintConsole();
    const auto console = driver->readPixels(kiln::Rect2i(0, 0, W, H));
    driver->endScene();
    driver->beginScene(true, true, 0xFF000000);
    font->draw(u"above", kiln::Rect2i(10, H - 35, W - 10, H - 15), 0xFFFFFFFF);
    font->draw(kiln::narrowToWide(line).c_str(), kiln::Rect2i(10, H - 20, W - 10, H), 0xFFFFFFFF);
    const auto whole = driver->readPixels(kiln::Rect2i(0, 0, W, H));
    driver->endScene();
    EXPECT_EQ(console, whole);
    int lit = 0;
    for (uint32_t p : console)
        lit += (p & 0x00FFFFFF) != 0;
    EXPECT_GT(lit, 300);
}

namespace {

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

} // namespace

// Where a line is cut: before the first character that starts at the width or beyond, never
// between a '#' and the character that makes it a colour code.
TEST(PrintConsole, LayOutCutsAfterTheWidthKeepingColourCodesWhole) {
    marrow::testing::SGameOptions options;
    options.driver = "NULL";
    marrow::testing::CGameHarness game("console", options);
    ASSERT_TRUE(game.runFrames(1));
    // 'A' is 4 wide, 'B' 6; '#' is 5 wide where it is no colour code.
    SPackageDesc desc;
    desc.pageSize = 32;
    desc.frames = {blockFrame(1, 4), blockFrame(2, 6), blockFrame(3, 5)};
    desc.states = {glyphState(u'A', 1), glyphState(u'B', 2), glyphState(u'#', 3)};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(marrow::tools::writeSpritePackage(desc, bytes, error)) << error;
    std::ofstream(game.root() + "/blocks.fnt", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(game.device()->getVideoDriver());
    ASSERT_NE(driver, nullptr);
    auto* font = new brindle::gui::CUnicodeFont(driver);
    ASSERT_TRUE(font->load(game.root() + "/blocks.fnt"));

    const std::string many(1000, 'A');
    struct Case {
        std::string line;
        int32_t width;
        std::string kept;
    } cases[] = {
        {"AAAA", 40, "AAAA"},                                       // shorter: whole
        {many, 40, std::string(10, 'A')},                           // 10 x 4 reaches 40
        {many, 41, std::string(11, 'A')},                           // the 11th starts before 41
        {"AAAAAAAAA#1" + many, 40, "AAAAAAAAA#1A"},                 // the code takes no room
        {"AAAAAAAAA##1" + many, 41, "AAAAAAAAA##1"},                // '#' glyph, then the code whole
        {"AAAAAAAA#B" + many, 40, "AAAAAAAA#B"},                    // '#' before 'B' is a glyph
        {"BBBBBBB" + many, 40, "BBBBBBB"},
    };
    for (const Case& c : cases) {
        const kiln::stringw kept = marrow::states::CPrintConsole::layOut(font, c.line, c.width);
        EXPECT_EQ(kept, kiln::narrowToWide(c.kept)) << c.line.substr(0, 16) << " at " << c.width;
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
