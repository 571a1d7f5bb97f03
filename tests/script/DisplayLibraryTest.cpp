// The script table `display`: full screen switched from a script, headless and on a real
// window of SDL's offscreen driver, refused while the script draws, and the same state the
// ALT+ENTER toggle switches.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/CVideoModeList.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "io/TempDir.h"
#include "script/CLuaManager.h"
#include "video/IVideoDriver.h"

namespace {

// The script's frameRender and a label's draw report try the switch they are asked for, once,
// and keep the answer.
const char* const kMain = R"lua(
hook.add("frameRender", function()
    if switchInRender ~= nil then
        answerInRender = display.setFullscreen(switchInRender)
        switchInRender = nil
    end
end)
hook.add("gameInit", function()
    local label = gui.createComponent("label", nil, "drawn")
    label:setReportOnDraw(1)
    function label:onDraw()
        if switchInDraw ~= nil then
            answerInDraw = display.setFullscreen(switchInDraw)
            switchInDraw = nil
        end
    end
end)
print("display game ready")
)lua";

marrow::testing::SGameOptions writeGame(const marrow::test::TempDir& dir, const char* driver) {
    std::filesystem::create_directories(dir.path() + "/marrow");
    std::ofstream(dir.path() + "/marrow/main.lua") << kMain;
    marrow::testing::SGameOptions options;
    options.sourceFolder = dir.path();
    options.driver = driver;
    return options;
}

// Runs Lua in the game; its results as strings.
std::vector<std::string> probe(const std::string& code) {
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    const int top = lua_gettop(L);
    std::vector<std::string> out;
    if (luaL_dostring(L, code.c_str()) != 0)
        out.push_back(std::string("error: ") + lua_tostring(L, -1));
    else
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            out.push_back(lua_isnil(L, i) ? "nil" : lua_toboolean(L, i) ? "true" : "false");
    lua_settop(L, top);
    return out;
}

// Draws one frame the way the game loop does: the script's frameRender, then the GUI.
void renderOneFrame(marrow::testing::CGameHarness& game) {
    static_cast<marrow::states::CRunLuaState*>(game.game()->getState())->render();
}

using Results = std::vector<std::string>;

TEST(DisplayLibrary, HeadlessThereIsNoFullScreenAndArgumentsAreChecked) {
    marrow::test::TempDir dir;
    marrow::testing::CGameHarness game("display", writeGame(dir, "NULL"));
    ASSERT_TRUE(game.runFrames(2));
    ASSERT_TRUE(game.printed("display game ready")) << game.transcript();
    EXPECT_EQ(probe("return display.setFullscreen(true), display.isFullscreen(), display.setFullscreen(false), "
                    "display.setFullscreen(nil)"),
              (Results{"false", "false", "true", "true"}));
    const Results missing = probe("return display.setFullscreen()");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("bad argument #1"), std::string::npos) << missing[0];

    // Asked while the frame is drawn (frameRender, a component's onDraw), even the switch to
    // the mode it is in is refused; after the frame it is granted again.
    probe("switchInRender = false; switchInDraw = false");
    renderOneFrame(game);
    EXPECT_EQ(probe("return answerInRender, answerInDraw, display.setFullscreen(false)"),
              (Results{"false", "false", "true"}));
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(DisplayLibrary, SwitchesTheWindowAndSharesTheStateWithAltEnter) {
    marrow::test::TempDir dir;
    marrow::testing::CGameHarness game("display", writeGame(dir, "OpenGL"));
    kiln::IBrindleDevice* device = game.device();
    auto* driver = device ? dynamic_cast<kiln::video::IVideoDriver*>(device->getVideoDriver()) : nullptr;
    if (!driver || !device->getNativeWindow())
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(2));
    auto* window = static_cast<SDL_Window*>(device->getNativeWindow());
    // The offscreen display reports no real modes; the game's window size is made one.
    device->getVideoModeList()->addMode({320, 240}, 32);

    EXPECT_EQ(probe("return display.isFullscreen(), display.setFullscreen(true), display.isFullscreen()"),
              (Results{"false", "true", "true"}));
    EXPECT_TRUE(driver->isFullscreen());
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(probe("return display.setFullscreen(true)"), Results{"true"}) << "already full screen";

    probe("switchInRender = false; switchInDraw = false");
    renderOneFrame(game);
    EXPECT_EQ(probe("return answerInRender, answerInDraw, display.isFullscreen()"),
              (Results{"false", "false", "true"}));

    // ALT+ENTER takes the game back to its window; the script sees it.
    kiln::event::SEvent toggle(kiln::event::EET_KEY);
    toggle.key.kind = kiln::event::EKK_FULLSCREEN_TOGGLE;
    toggle.key.keyCode = 13;
    game.postEvent(toggle);
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_EQ(probe("return display.isFullscreen()"), Results{"false"});
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);

    EXPECT_EQ(probe("return display.setFullscreen(true), display.setFullscreen(false), display.isFullscreen()"),
              (Results{"true", "true", "false"}));
    EXPECT_EQ(driver->getScreenSize(), kiln::Size2i(320, 240));
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

} // namespace
