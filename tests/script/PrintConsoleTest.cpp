// The print console drawn over a real OpenGL frame (SDL's offscreen driver).
#include <gtest/gtest.h>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"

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

} // namespace
