// A restart of the scripts (CTRL+R) keeps the loaded content but drops what changed on disk
// since it was loaded: a sprite package rewritten while the game runs draws its new pixels
// after the restart (real GL context, SDL's offscreen driver), an unchanged one stays the
// same object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SpritePackageWriter.h"
#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "io/ZipBuilder.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"

namespace {

namespace fs = std::filesystem;
using namespace marrow::tools;

// An 8 x 8 package of one state "pix", every pixel of the colour (0xAARRGGBB).
std::string solidPackage(uint32_t color) {
    SPackageDesc desc;
    desc.pageSize = 16;
    SFrameDesc frame;
    frame.id = 1;
    frame.image.width = frame.image.height = 8;
    frame.image.pixels.assign(64, color);
    desc.frames.push_back(frame);
    desc.states.push_back(SStateDesc{"pix", {1}, {1}, {-1}});
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writeSpritePackage(desc, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// Pixels of the colour (RGB) in one frame of the game's own drawing.
int countColor(marrow::testing::CGameHarness& game, uint32_t rgb) {
    auto* driver = dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver());
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    driver->beginScene(true, true, 0xFF000000);
    state->getLuaManager()->frameRender();
    int count = 0;
    for (uint32_t p : driver->readPixels(kiln::Rect2i(0, 0, 320, 240)))
        count += (p & 0xFFFFFF) == rgb;
    driver->endScene();
    return count;
}

TEST(ReloadOnReset, AChangedSpritePackageDrawsItsNewPixelsAfterARestart) {
    const fs::path source = fs::path(MARROW_BINARY_DIR) / "reload-on-reset-source";
    fs::remove_all(source);
    fs::create_directories(source / "marrow");
    ASSERT_TRUE(marrow::test::writeBytes((source / "marrow/pix.spr").string(), solidPackage(0xFFFF0000)));
    ASSERT_TRUE(marrow::test::writeBytes((source / "marrow/still.spr").string(), solidPackage(0xFF00FF00)));
    ASSERT_TRUE(marrow::test::writeBytes((source / "marrow/main.lua").string(),
                                         "local pix = video.createSpriteState('pix', 'pix.spr')\n"
                                         "local still = video.createSpriteState('pix', 'still.spr')\n"
                                         "hook.add('frameRender', function()\n"
                                         "  video.renderSpriteState(pix, 100, 100)\n"
                                         "  video.renderSpriteState(still, 200, 100)\n"
                                         "end)\n"));
    marrow::testing::SGameOptions options;
    options.driver = "OpenGL";
    options.sourceFolder = source.string();
    marrow::testing::CGameHarness game("reload-on-reset", options);
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver())
                                 : nullptr;
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    EXPECT_EQ(countColor(game, 0xFF0000), 64);
    EXPECT_EQ(countColor(game, 0x00FF00), 64);
    // The working directory is the game root while the game runs.
    kiln::video::ISpritePackage* stillBefore = static_cast<kiln::video::IVideoDriver*>(driver)->getSpritePackage("marrow/still.spr", 0);
    ASSERT_NE(stillBefore, nullptr);

    // A restart with nothing changed keeps the picture.
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    EXPECT_EQ(countColor(game, 0xFF0000), 64);

    // The package rewritten on disk (same size, other pixels): a restart shows them; the
    // unchanged package is still the one loaded at the start.
    ASSERT_TRUE(marrow::test::writeBytes(game.root() + "/marrow/pix.spr", solidPackage(0xFF0000FF)));
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    EXPECT_EQ(countColor(game, 0x0000FF), 64);
    EXPECT_EQ(countColor(game, 0xFF0000), 0);
    EXPECT_EQ(countColor(game, 0x00FF00), 64);
    EXPECT_EQ(static_cast<kiln::video::IVideoDriver*>(driver)->getSpritePackage("marrow/still.spr", 0), stillBefore);
}

} // namespace
