// The demo game (demo/, assembled by the build in build/games/demo) run through the game
// harness: headless with the null driver (the scripted smoke test of the game) and one frame
// on a real GL context.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/CVideoModeList.h"
#include "device/IBrindleDevice.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIWindow.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"

namespace {

marrow::testing::SGameOptions demoOptions(const char* driver) {
    marrow::testing::SGameOptions options;
    options.sourceFolder = std::string(MARROW_BINARY_DIR) + "/games/demo";
    options.replaceConfig = true;
    options.driver = driver;
    return options;
}

// The ship's position, read from the running game (the demo keeps it in a local table; the
// debug library reaches it through the frameUpdate hook's upvalues).
std::pair<double, double> shipPosition() {
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    const char* probe = R"lua(
        local f = hook.Hooks.frameUpdate[1]
        for i = 1, 50 do
            local name, value = debug.getupvalue(f, i)
            if name == nil then break end
            if name == "ship" then return value.x, value.y end
        end
        return -1, -1
    )lua";
    if (luaL_dostring(L, probe) != 0)
        return {-2, -2};
    std::pair<double, double> p(lua_tonumber(L, -2), lua_tonumber(L, -1));
    lua_pop(L, 2);
    return p;
}

// How many particles the running game has alive.
int particleCount() {
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    if (luaL_dostring(L, "return particles.getCount()") != 0)
        return -1;
    const int n = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return n;
}

void key(marrow::testing::CGameHarness& game, int code, kiln::event::EKeyKind kind) {
    kiln::event::SEvent e(kiln::event::EET_KEY);
    e.key.keyCode = code;
    e.key.kind = kind;
    game.postEvent(e);
}

// Runs Lua in the game and returns its results as strings ("" for nil).
std::vector<std::string> probe(const std::string& code) {
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    const int top = lua_gettop(L);
    std::vector<std::string> out;
    if (luaL_dostring(L, code.c_str()) != 0) {
        out.push_back(std::string("error: ") + lua_tostring(L, -1));
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            out.push_back(lua_isnil(L, i) ? "" : (lua_tostring(L, i) ? lua_tostring(L, i) : "?"));
    }
    lua_settop(L, top);
    return out;
}

kiln::event::SEvent mouse(int32_t kind, int x, int y) {
    kiln::event::SEvent e(kiln::event::EET_MOUSE);
    e.mouse.kind = kind;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.clicks = kind == kiln::event::EMK_MOVED ? 0 : 1;
    return e;
}

// Clicks the middle of a component of the demo's menus (a Lua expression), or the point dx
// pixels right of its left edge.
void clickComponent(marrow::testing::CGameHarness& game, const std::string& component, int dx = -1) {
    const auto r = probe("local x, y, w, h = " + component + ":getAbsolutePosition() return x, y, w, h");
    ASSERT_EQ(r.size(), 4u) << component << ": " << (r.empty() ? "" : r[0]);
    const int x = std::stoi(r[0]) + (dx >= 0 ? dx : std::stoi(r[2]) / 2), y = std::stoi(r[1]) + std::stoi(r[3]) / 2;
    game.postEvent(mouse(kiln::event::EMK_MOVED, x, y));
    game.postEvent(mouse(kiln::event::EMK_LEFT_PRESSED, x, y));
    game.postEvent(mouse(kiln::event::EMK_LEFT_RELEASED, x, y));
}

TEST(DemoGame, TitleScreenPlayPauseAndQuitWithTheMenus) {
    marrow::testing::CGameHarness game("demo", demoOptions("NULL"));
    ASSERT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed("Marrow demo starting")) << game.transcript();
    EXPECT_TRUE(game.printed("Marrow demo ready: ship 0, 8 coins")) << game.transcript();
    EXPECT_TRUE(game.printed("Marrow demo particles: 4 effects")) << game.transcript();
    EXPECT_TRUE(game.printed("Marrow demo: title")) << game.transcript();

    // The ship stays put behind the title screen.
    const auto start = shipPosition();
    key(game, 39, kiln::event::EKK_PRESSED);
    ASSERT_TRUE(game.runFrames(5));
    key(game, 39, kiln::event::EKK_RELEASED);
    EXPECT_DOUBLE_EQ(shipPosition().first, start.first);

    clickComponent(game, "menus.titleButtons.Play");
    ASSERT_TRUE(game.printed("Marrow demo: playing")) << game.transcript();
    key(game, 39, kiln::event::EKK_PRESSED); // right arrow held for 30 frames (half a second)
    ASSERT_TRUE(game.runFrames(30));
    EXPECT_GT(particleCount(), 10) << "the engine trail while the ship flies";
    key(game, 39, kiln::event::EKK_RELEASED);
    ASSERT_TRUE(game.runFrames(2));
    const auto moved = shipPosition();
    EXPECT_GT(moved.first, start.first + 80) << "the ship flies right at 220 pixels per second";
    EXPECT_DOUBLE_EQ(moved.second, start.second);

    game.pressKey(27);
    EXPECT_TRUE(game.printed("Marrow demo: paused")) << game.transcript();
    game.pressKey(27);
    EXPECT_EQ(game.count("Marrow demo: playing"), 2) << "ESC in the pause menu resumes";
    game.pressKey(27);
    ASSERT_TRUE(game.runFrames(1));
    clickComponent(game, "menus.pauseButtons.Quit");
    EXPECT_FALSE(game.runFrames(3)) << "Quit ends the game";
    EXPECT_TRUE(game.printed("Marrow demo closing")) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

// The game's OpenGL driver; null without a GL context.
brindle::video::CVideoOpenGL* openGL(marrow::testing::CGameHarness& game) {
    return game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver()) : nullptr;
}

// One frame of the game's own drawing, with the GUI over it when withGui is set, read back as
// 320 x 240 pixels.
std::vector<uint32_t> renderFrame(marrow::testing::CGameHarness& game, bool withGui) {
    brindle::video::CVideoOpenGL* driver = openGL(game);
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(game.device()->getGUIEnvironment());
    driver->beginScene(true, true, 0xFF000000);
    state->getLuaManager()->frameRender();
    if (withGui && gui)
        gui->drawAll();
    std::vector<uint32_t> pixels = driver->readPixels(kiln::Rect2i(0, 0, 320, 240));
    driver->endScene();
    return pixels;
}

std::string readConfig(const marrow::testing::CGameHarness& game) {
    std::ifstream cfg(game.root() + "/marrow.cfg");
    return std::string((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
}

// Clicks the close button of the demo's window with that caption.
void clickCloseButton(marrow::testing::CGameHarness& game, const std::u16string& caption) {
    auto* env = dynamic_cast<kiln::gui::IGUIEnvironment*>(game.device()->getGUIEnvironment());
    ASSERT_NE(env, nullptr);
    kiln::gui::IGUIButton* close = nullptr;
    for (kiln::gui::IGUIElement* e : env->getRootGUIElement()->getChildren())
        if (auto* w = dynamic_cast<kiln::gui::IGUIWindow*>(e); w && w->getText() == caption)
            close = w->getCloseButton();
    ASSERT_NE(close, nullptr) << "no window with a close button";
    const kiln::Rect2i r = close->getAbsolutePosition();
    const int x = (r.upperLeft.x + r.lowerRight.x) / 2, y = (r.upperLeft.y + r.lowerRight.y) / 2;
    game.postEvent(mouse(kiln::event::EMK_MOVED, x, y));
    game.postEvent(mouse(kiln::event::EMK_LEFT_PRESSED, x, y));
    game.postEvent(mouse(kiln::event::EMK_LEFT_RELEASED, x, y));
}

TEST(DemoGame, ClosingTheMenuWindowsLeavesNoDeadEnd) {
    marrow::testing::CGameHarness game("demo", demoOptions("NULL"));
    ASSERT_TRUE(game.runFrames(3));
    clickCloseButton(game, u"Marrow demo");
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_EQ(probe("return tostring(menus.title:isVisible()), menus.mode"),
              (std::vector<std::string>{"true", "title"}));
    clickComponent(game, "menus.titleButtons.Play");
    game.pressKey(27);
    ASSERT_EQ(probe("return menus.mode"), std::vector<std::string>{"paused"});
    clickCloseButton(game, u"Paused");
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_EQ(probe("return tostring(menus.pause:isVisible()), menus.mode"),
              (std::vector<std::string>{"false", "playing"}));
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(DemoGame, SettingsAreKeptInTheUsersFolder) {
    marrow::testing::CGameHarness game("demo", demoOptions("NULL"));
    ASSERT_TRUE(game.runFrames(3));
    clickComponent(game, "menus.titleButtons.Settings");
    EXPECT_EQ(probe("return tostring(menus.settingsWindow:isVisible())"), std::vector<std::string>{"true"});

    // Full screen on, volume one page up (a click on the track right of the thumb), a new name
    // with a typed accent, which the settings file keeps and the greeting shows again.
    clickComponent(game, "menus.fullscreenBox", 5);
    clickComponent(game, "menus.volumeBar", 158);
    clickComponent(game, "menus.nameBox");
    game.pressKey(35); // End
    for (int i = 0; i < 5; ++i)
        game.pressKey(8); // Backspace
    for (char16_t c : std::u16string(u"Zo\u00EB")) {
        kiln::event::SEvent e(kiln::event::EET_KEY);
        e.key.kind = kiln::event::EKK_CHARACTER;
        e.key.character = c;
        e.key.keyCode = c;
        game.postEvent(e);
    }
    game.pressKey(13); // Enter clicks Close
    EXPECT_TRUE(game.printed("Marrow demo: settings saved (Zo\xC3\xAB, volume 100)")) << game.transcript();
    EXPECT_EQ(probe("return tostring(menus.settingsWindow:isVisible()), tostring(menus.settings.fullscreen)"),
              (std::vector<std::string>{"false", "true"}));
    // Headless there is no window to switch: full screen applies at the next start, through
    // the settings file.
    EXPECT_TRUE(game.printed("Marrow demo: full screen applies at the next start")) << game.transcript();
    const std::string settings = readConfig(game);
    EXPECT_NE(settings.find("fullscreen = 1;"), std::string::npos) << settings;

    // A restart reads them back.
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(3));
    EXPECT_EQ(probe("return menus.greeting:getText():toString(), menus.settings.volume"),
              (std::vector<std::string>{"Welcome, Zo\xC3\xAB", "100"}));
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

// Typing into the settings window's name box, then leaving the window: the box must not keep
// the keys or the clicks of the hidden window.
void typeName(marrow::testing::CGameHarness& game, const std::u16string& name) {
    for (char16_t c : name) {
        kiln::event::SEvent e(kiln::event::EET_KEY);
        e.key.kind = kiln::event::EKK_CHARACTER;
        e.key.character = c;
        e.key.keyCode = c;
        game.postEvent(e);
    }
}

TEST(DemoGame, SettingsNameBoxLetsGoOfKeysAndClicksOnceClosed) {
    marrow::testing::CGameHarness game("demo", demoOptions("NULL"));
    ASSERT_TRUE(game.runFrames(3));
    // Title, Settings, type a name, Enter: the first click on Play plays.
    clickComponent(game, "menus.titleButtons.Settings");
    clickComponent(game, "menus.nameBox");
    typeName(game, u"Zed");
    game.pressKey(13);
    ASSERT_EQ(probe("return tostring(menus.settingsWindow:isVisible())"), std::vector<std::string>{"false"});
    clickComponent(game, "menus.titleButtons.Play");
    EXPECT_EQ(probe("return menus.mode"), std::vector<std::string>{"playing"}) << game.transcript();

    // Pause, Settings, click the name box, ESC, ESC: the ship flies again.
    game.pressKey(27);
    ASSERT_EQ(probe("return menus.mode"), std::vector<std::string>{"paused"});
    clickComponent(game, "menus.pauseButtons.Settings");
    clickComponent(game, "menus.nameBox");
    game.pressKey(27);
    EXPECT_EQ(probe("return tostring(menus.settingsWindow:isVisible())"), std::vector<std::string>{"false"});
    game.pressKey(27);
    ASSERT_EQ(probe("return menus.mode"), std::vector<std::string>{"playing"}) << game.transcript();
    const auto start = shipPosition();
    key(game, 39, kiln::event::EKK_PRESSED);
    ASSERT_TRUE(game.runFrames(20));
    key(game, 39, kiln::event::EKK_RELEASED);
    EXPECT_GT(shipPosition().first, start.first + 40) << "the ship flies right";
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(DemoGame, FullScreenCheckBoxSwitchesTheWindow) {
    marrow::testing::CGameHarness game("demo", demoOptions("OpenGL"));
    brindle::video::CVideoOpenGL* driver = openGL(game);
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    // The offscreen display reports no real modes; the game's window size is made one.
    game.device()->getVideoModeList()->addMode({320, 240}, 32);
    ASSERT_TRUE(game.runFrames(3));
    clickComponent(game, "menus.titleButtons.Settings");
    clickComponent(game, "menus.fullscreenBox", 5);
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_TRUE(driver->isFullscreen());
    clickComponent(game, "menus.fullscreenBox", 5);
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_FALSE(driver->isFullscreen());
    EXPECT_EQ(game.count("Marrow demo: full screen applies at the next start"), 0) << game.transcript();
    const std::string settings = readConfig(game);
    EXPECT_NE(settings.find("fullscreen = 0;"), std::string::npos) << settings;
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(DemoGame, MenusAreDrawnWithTheDefaultSkin) {
    marrow::testing::CGameHarness game("demo", demoOptions("OpenGL"));
    brindle::video::CVideoOpenGL* driver = openGL(game);
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(3));
    const auto play = probe("local x, y, w, h = menus.titleButtons.Play:getAbsolutePosition() return x, y, w, h");
    ASSERT_EQ(play.size(), 4u) << play[0];
    const std::vector<uint32_t> pixels = renderFrame(game, true);
    const auto at = [&](int x, int y) { return pixels[size_t(y) * 320 + size_t(x)]; };
    const auto near = [](uint32_t a, uint32_t b, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    };
    // The skin's blue button body left of the caption, and its light window body around the
    // buttons; without the skin both would be the black of the screen.
    const int x = std::stoi(play[0]), y = std::stoi(play[1]) + std::stoi(play[3]) / 2;
    EXPECT_TRUE(near(at(x + 6, y), 0xFF3B82F6, 40)) << std::hex << at(x + 6, y);
    EXPECT_TRUE(near(at(x - 10, y), 0xFFF8FAFC, 4)) << std::hex << at(x - 10, y);
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(DemoGame, DrawsItsSpritesAndTextOnOpenGL) {
    marrow::testing::CGameHarness game("demo", demoOptions("OpenGL"));
    brindle::video::CVideoOpenGL* driver = openGL(game);
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(3));
    const std::vector<uint32_t> pixels = renderFrame(game, false);
    // The ship sits in the middle of the screen: some of its light-blue body is there.
    int shipPixels = 0, textPixels = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = pixels[size_t(y) * 320 + x] & 0xFFFFFF;
            const bool centre = std::abs(x - 160) < 14 && std::abs(y - 120) < 14;
            shipPixels += centre && (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 240;
            textPixels += y < 28 && p == 0xFFFFFF;
        }
    EXPECT_GT(shipPixels, 10);
    EXPECT_GT(textPixels, 10) << "the white title text";
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

} // namespace
