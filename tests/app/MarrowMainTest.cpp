/*
 * Drives CMarrowMain inside the test process against a temporary game root. Each test builds the
 * folder and settings with GameRoot, the fixture installs the device factories, and the test calls
 * init and then steps frames with runFrames. The checks cover a headless start at the configured
 * size, the order of event subscribers, ending on the quit event or on SIGINT, a missing main
 * script, settings files that do not parse, the script state's input snapshot with its restart and
 * quit requests, and the fullscreen toggle. GameRoot changes the working directory, which is
 * process-wide, so these tests cannot share one process across threads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/CMarrowMain.h"
#include "script/CLuaGuiLibrary.h"
#include "app/CRunLuaState.h"
#include "app/DeviceFactories.h"
#include "app/StartupSettings.h"
#include "core/CEventSubscriberList.h"
#include "device/CDeviceSDL.h"

namespace fs = std::filesystem;
using namespace kiln::event;
using marrow::states::CRunLuaState;

namespace {

// A game root in a temporary folder, made the working directory for the test.
struct GameRoot {
    fs::path path, old;
    // A null cfg writes no settings file, and withMain false leaves out marrow/main.lua, which is
    // init's missing-game path. The working directory changes only after the files are written,
    // and the destructor restores it before removing the folder, so the process never sits in a
    // deleted directory.
    GameRoot(const char* cfg, bool withMain = true) {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/marrow-game-XXXXXX";
        path = mkdtemp(tmpl);
        old = fs::current_path();
        if (cfg)
            std::ofstream(path / "marrow.cfg") << cfg;
        if (withMain) {
            fs::create_directories(path / "marrow");
            std::ofstream(path / "marrow" / "main.lua") << "print('hello')\n";
        }
        fs::current_path(path);
    }
    ~GameRoot() {
        fs::current_path(old);
        fs::remove_all(path);
    }
};

// headlessFrameRate 0 turns off pacing, so runFrames steps without waiting between frames.
constexpr const char* kHeadlessCfg =
    "settings\n{\n\tscreenWidth = 640;\n\tscreenHeight = 480;\n\tdriver = NULL;\n\theadlessFrameRate = 0;\n}\n";

// Runs up to n frames; returns how many ran before the game main stopped.
int runFrames(marrow::CMarrowMain& main, int n) {
    // i counts only the update calls that ran. If the game stops after 2 of 10 frames, the loop
    // ends there and returns 2.
    int i = 0;
    for (; i < n && main.isRunning(); ++i)
        main.update();
    return i;
}

SEvent key(int kind, int code, bool control = false) {
    SEvent e(EET_KEY);
    e.key.kind = kind;
    e.key.keyCode = code;
    e.key.control = control;
    return e;
}

struct MarrowMain : ::testing::Test {
    void SetUp() override { marrow::installDeviceFactories(); }
    void TearDown() override { kiln::deviceFactories() = kiln::SDeviceFactories{}; }
};

} // namespace

TEST_F(MarrowMain, HeadlessGameRunsAndQuitsOnTheQuitCommand) {
    GameRoot root(kHeadlessCfg);
    marrow::CMarrowMain main;
    EXPECT_EQ(main.init(), 0);
    ASSERT_TRUE(main.isRunning());
    auto* device = main.getDevice();
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getRenderScreenSize(), kiln::Size2i(640, 480));
    // The super receiver subscribed first, then the script GUI library, the script state last.
    auto& subs = CEventSubscriberList::getGlobal()->getSubscribers();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[1], static_cast<kiln::event::IEventReceiver*>(kiln::lua::CLuaGuiLibrary::getCurrent()));
    EXPECT_EQ(subs[2], main.getState());

    EXPECT_EQ(runFrames(main, 3), 3);
    SEvent quit(EET_APPLICATION);
    quit.application.code = EAC_QUIT;
    CEventSubscriberList::getGlobal()->postEvent(quit);
    // The quit event is not acted on at once; up to three more updates may run before isRunning
    // turns false.
    EXPECT_LE(runFrames(main, 10), 3);
    EXPECT_FALSE(main.isRunning());
    main.shutdown();
}

TEST_F(MarrowMain, InterruptSignalEndsAHeadlessGame) {
    GameRoot root(kHeadlessCfg);
    marrow::CMarrowMain main;
    main.init();
    ASSERT_TRUE(main.isRunning());
    // raise delivers SIGINT to this process synchronously, so the engine's handler has to catch it
    // or the test process itself would end.
    std::raise(SIGINT);
    EXPECT_LE(runFrames(main, 10), 3);
    EXPECT_FALSE(main.isRunning());
}

TEST_F(MarrowMain, MissingGameFolderEndsCleanly) {
    GameRoot root(kHeadlessCfg, /*withMain=*/false);
    marrow::CMarrowMain main;
    // Without main.lua, init returns 1 and the game never enters the running state.
    EXPECT_EQ(main.init(), 1);
    EXPECT_FALSE(main.isRunning());
    main.shutdown();
}

TEST_F(MarrowMain, BadOrMissingSettingsStillStartTheGame) {
    const struct {
        const char* name;
        const char* cfg;
    } cases[] = {
        {"no file", nullptr},
        {"garbage", "\x01\x02 {{{ = = }\n}}}\nscreenWidth\n"},
        {"bad numbers", "settings\n{\nscreenWidth = abc;\nscreenHeight = -5;\n}\n"},
        {"unterminated block", "settings\n{\nscreenWidth = 1024;\n"},
        {"binary", "\xFF\xFE\x00\x00\xFF\xFF\x00settings"},
    };
    for (const auto& c : cases) {
        GameRoot root(c.cfg);
        marrow::CMarrowMain main;
        EXPECT_EQ(main.init(), 0) << c.name;
        EXPECT_TRUE(main.isRunning()) << c.name;
        ASSERT_NE(main.getDevice()->getVideoDriver(), nullptr) << c.name;
        EXPECT_EQ(runFrames(main, 2), 2) << c.name;
        main.shutdown();
    }
    // Names are compared exactly: "DX9" gives 3, while "dx9" gives 4, the same value as "OpenGL".
    EXPECT_EQ(marrow::settings::driverTypeFromName("DX9"), 3);
    EXPECT_EQ(marrow::settings::driverTypeFromName("dx9"), 4); // exact comparison
    EXPECT_EQ(marrow::settings::driverTypeFromName("NULL"), 0);
    EXPECT_EQ(marrow::settings::driverTypeFromName("OpenGL"), 4);
}

TEST_F(MarrowMain, ScriptStateInputAndRequests) {
    GameRoot root(kHeadlessCfg);
    marrow::CMarrowMain main;
    main.init();
    auto* state = static_cast<CRunLuaState*>(main.getState());
    ASSERT_NE(state, nullptr);
    // The snapshot is a shared object that the script state writes into, and the reference stays
    // valid across a restart, so the cleared mouse button can still be read through it afterwards.
    auto& snap = marrow::states::inputSnapshot();
    auto* device = main.getDevice();

    // Keys and buttons are tracked for the script; presses are consumed, moves are not.
    EXPECT_FALSE(device->postEventFromUser(key(EKK_PRESSED, 65)));
    // keyDown is indexed by key code: entry 65 is 1 after the press and back to 0 after the
    // release.
    EXPECT_EQ(snap.keyDown[65], 1);
    device->postEventFromUser(key(EKK_RELEASED, 65));
    EXPECT_EQ(snap.keyDown[65], 0);
    SEvent press(EET_MOUSE);
    press.mouse.kind = EMK_RIGHT_PRESSED;
    EXPECT_TRUE(device->postEventFromUser(press));
    EXPECT_EQ(snap.mouseDown[1], 1);
    SEvent move(EET_MOUSE);
    move.mouse.kind = EMK_MOVED;
    EXPECT_FALSE(device->postEventFromUser(move));

    // CTRL+R asks for a restart, which builds a fresh script state with a clean snapshot.
    EXPECT_TRUE(device->postEventFromUser(key(EKK_PRESSED, 82, /*control=*/true)));
    EXPECT_EQ(state->getRequest(), CRunLuaState::ER_RESTART);
    // The restart happens during update, so the new state exists only after frames have run.
    // getState is called again because the earlier pointer refers to the replaced state.
    runFrames(main, 3);
    ASSERT_TRUE(main.isRunning());
    EXPECT_EQ(static_cast<CRunLuaState*>(main.getState())->getRequest(), CRunLuaState::ER_NONE);
    EXPECT_EQ(snap.mouseDown[1], 0);

    // After a quit request the state takes no events at all.
    state = static_cast<CRunLuaState*>(main.getState());
    SEvent quit(EET_APPLICATION);
    quit.application.code = EAC_QUIT;
    EXPECT_TRUE(state->OnEvent(quit));
    EXPECT_FALSE(state->OnEvent(press));
    EXPECT_EQ(snap.mouseDown[1], 0);
    EXPECT_LE(runFrames(main, 5), 2);
    EXPECT_FALSE(main.isRunning());
}

TEST_F(MarrowMain, AltEnterTogglesFullscreenThroughTheSuperReceiver) {
    GameRoot root("settings\n{\n\tscreenWidth = 320;\n\tscreenHeight = 240;\n}\n");
    marrow::CMarrowMain main;
    main.init();
    ASSERT_TRUE(main.isRunning());
    auto* device = main.getDevice();
    ASSERT_NE(device->getNativeWindow(), nullptr);
    auto* driver = device->getVideoDriver();
    EXPECT_FALSE(driver->isFullscreen());
    device->getVideoModeList()->addMode({1024, 768}, 32); // the offscreen display has none
    device->getVideoModeList()->addMode({640, 480}, 32);
    // No display mode is 320 x 240, so the switch takes the closest mode; a second request
    // comes back to the window.
    EXPECT_FALSE(device->postEventFromUser(key(EKK_FULLSCREEN_TOGGLE, 13)));
    EXPECT_TRUE(driver->isFullscreen());
    device->postEventFromUser(key(EKK_FULLSCREEN_TOGGLE, 13));
    EXPECT_FALSE(driver->isFullscreen());
    // Leaving fullscreen restores the configured 320 x 240 render size rather than the size of the
    // closest display mode.
    EXPECT_EQ(driver->getRenderScreenSize(), kiln::Size2i(320, 240));
    EXPECT_TRUE(device->postEventFromUser(key(EKK_RELEASED, 122))); // F11 is consumed
}
