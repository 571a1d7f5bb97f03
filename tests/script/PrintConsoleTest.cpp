// The print console drawn over a real OpenGL frame (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"
#include "video/ITexture.h"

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

} // namespace
