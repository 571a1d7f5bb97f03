/*
 * Tests for brindle::CDeviceSDL, using the recording driver and event log from DeviceFixture.h.
 * The headless fixture builds a device with no SDL window and passes hand-built SDL_Event values
 * straight to handleEvent. It checks the key, character and mouse events that reach the receiver,
 * and the cursor state left behind. The window fixture opens a real window, pumps run(), and
 * checks what reaches the driver and the receiver on resize, minimise, move, close and full-screen
 * switches. Other tests cover empty factories, flags, named network devices, the quit signal and
 * the camera aspect ratio. Factories are global, so each test that changes them puts empty ones
 * back.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>

#include "DeviceFixture.h"
#include "core/CEventSubscriberList.h"
#include "device/CDeviceSDL.h"
#include "device/ICursorControl.h"
#include "device/KeyTranslation.h"

using namespace kiln;
using namespace kiln::event;
using namespace testing_device;

namespace {

// Runs the pump until pred holds, at most 50 times.
template <class Pred>
bool pumpUntil(IBrindleDevice& device, Pred pred) {
    // Each pass lets run() drain the SDL queue, then waits 2 ms for window-system events that
    // arrive asynchronously, so the wait is bounded at about 100 ms. The final pred() also counts
    // a condition that became true on the last pass.
    for (int i = 0; i < 50 && !pred(); ++i) {
        device.run();
        SDL_Delay(2);
    }
    return pred();
}

SDL_Event keyEvent(uint32_t type, SDL_Keycode key, SDL_Scancode scan, uint16_t mod) {
    // Zero-initialising clears every field not set here, such as timestamp and window id, so
    // handleEvent sees no leftover values.
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event mouseButton(uint32_t type, uint8_t button, int x, int y, uint32_t time) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    // The timestamps, in milliseconds, are what the device uses to count repeated clicks.
    e.button.timestamp = time;
    return e;
}

struct HeadlessDevice : ::testing::Test {
    DriverFactoryScope factories;
    brindle::CDeviceSDL* device = nullptr;
    EventLog log;
    void SetUp() override {
        // Type 0 is the headless type: no native window, and SDL video is never started. The
        // recording driver still comes from the factory scope, which is built before SetUp runs.
        device = new brindle::CDeviceSDL("0.7");
        ASSERT_TRUE(device->setDriverType(0));
        ASSERT_TRUE(device->createWindow({800, 600}, 32, false, false, true, 101));
        device->setEventReceiver(&log);
    }
    void TearDown() override { device->drop(); }
    void key(uint32_t type, SDL_Keycode k, SDL_Scancode s, uint16_t mod = 0) {
        device->handleEvent(keyEvent(type, k, s, mod));
    }
    // Reduces each key event to a (kind, key code) pair so a whole sequence can be checked in one
    // assertion.
    std::vector<std::pair<int, int>> keys() const { // (kind, key code)
        std::vector<std::pair<int, int>> out;
        for (const auto& e : log.ofType(EET_KEY))
            out.emplace_back(e.key.kind, e.key.keyCode);
        return out;
    }
};

} // namespace

TEST_F(HeadlessDevice, HasNoWindowButADriverAndRunsUntilClosed) {
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u); // a headless run never starts SDL video
    ASSERT_NE(device->getVideoDriver(), nullptr);
    ASSERT_NE(device->getCursorControl(), nullptr);
    EXPECT_TRUE(device->isWindowActive());
    EXPECT_FALSE(device->setDriverType(4)); // the type is chosen once
    EXPECT_TRUE(device->run());
    // closeDevice makes the next run() return false.
    device->closeDevice();
    EXPECT_FALSE(device->run());
}

TEST_F(HeadlessDevice, KeysBecomeVirtualKeyEvents) {
    // The a key yields key code 65 and raises the shift flag from KMOD_LSHIFT. Its character stays
    // 0 because typed characters come from SDL_TEXTINPUT, tested below.
    key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT);
    key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
    auto events = log.ofType(EET_KEY);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key.kind, EKK_PRESSED);
    EXPECT_EQ(events[0].key.keyCode, 65);
    EXPECT_EQ(events[0].key.character, 0);
    EXPECT_EQ(events[0].key.shift, 1);
    EXPECT_EQ(events[0].key.control, 0);
    EXPECT_EQ(events[1].key.kind, EKK_RELEASED);
}

TEST_F(HeadlessDevice, SpecialKeyCombinations) {
    using P = std::pair<int, int>;
    // CTRL+V: pressed, then the paste request.
    key(SDL_KEYDOWN, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL);
    // CTRL+V gives the normal pressed event followed by a paste event with the same code, 86.
    EXPECT_EQ(keys(), (std::vector<P>{{EKK_PRESSED, 86}, {EKK_PASTE, 86}}));
    log.events.clear();
    // ALT alone gives nothing, ALT+ENTER only the full-screen request, ALT+X nothing.
    key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X, KMOD_RALT);
    key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
    // Only ENTER with ALT held produces anything, and it replaces the pressed event. Releasing ALT
    // adds nothing.
    EXPECT_EQ(keys(), (std::vector<P>{{EKK_FULLSCREEN_TOGGLE, 13}}));
    log.events.clear();
    // ENTER, ESC, BACKSPACE and TAB also type their control characters.
    key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // Each of these keys gives a pressed event and then a character event carrying the same value:
    // 13 for ENTER, 27 for ESC.
    EXPECT_EQ(keys(), (std::vector<P>{{EKK_PRESSED, 13}, {EKK_CHARACTER, 13}, {EKK_PRESSED, 27}, {EKK_CHARACTER, 27}}));
    EXPECT_EQ(log.events[1].key.character, 13);
}

TEST_F(HeadlessDevice, TextBecomesOneCharacterEventPerUtf16Unit) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "a\xC3\xA9\xF0\x9F\x98\x80"); // a, é, U+1F600 (a surrogate pair)
    device->handleEvent(e);
    auto events = log.ofType(EET_KEY);
    // Three code points yield four events, because the one beyond the BMP is split into two UTF-16
    // units. Each event's keyCode equals its character.
    ASSERT_EQ(events.size(), 4u);
    const uint16_t expected[] = {u'a', 0xE9, 0xD83D, 0xDE00};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].key.kind, EKK_CHARACTER);
        EXPECT_EQ(events[i].key.character, expected[i]);
        EXPECT_EQ(events[i].key.keyCode, expected[i]);
    }
}

TEST_F(HeadlessDevice, MouseButtonsCountClicksAndWheelGivesNotches) {
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 1000));
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20, 1050));
    // This press comes 200 ms after the first and two pixels away, so it counts as a second click.
    // Its release carries the same count, while the right press starts again at 1.
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 22, 1200));
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22, 1250));
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 22, 1300));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2.f;
    wheel.wheel.mouseX = 5;
    wheel.wheel.mouseY = 6;
    // A wheel of -2 gives one wheel event worth -2 notches, placed at the wheel's own mouseX and
    // mouseY.
    device->handleEvent(wheel);

    auto m = log.ofType(EET_MOUSE);
    ASSERT_EQ(m.size(), 6u);
    const int kinds[] = {EMK_LEFT_PRESSED, EMK_LEFT_RELEASED, EMK_LEFT_PRESSED, EMK_LEFT_RELEASED, EMK_RIGHT_PRESSED, EMK_WHEEL};
    const int clicks[] = {1, 1, 2, 2, 1, 1};
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].mouse.kind, kinds[i]) << i;
        EXPECT_EQ(m[i].mouse.clicks, clicks[i]) << i;
    }
    EXPECT_EQ(m[2].mouse.x, 12);
    EXPECT_EQ(m[2].mouse.y, 22);
    EXPECT_FLOAT_EQ(m[5].mouse.wheel, -2.f);
    EXPECT_EQ(m[5].mouse.x, 5);
    // Only the right button (index 1) is still held; the left (index 0) was released.
    EXPECT_TRUE(device->getCursorControl()->isButtonDown(1));
    EXPECT_FALSE(device->getCursorControl()->isButtonDown(0));
}

TEST_F(HeadlessDevice, ReleaseOutsideTheWindowArrivesBeforeTheNextMove) {
    device->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 50, 50, 1000));
    // The button came up outside: the next move over the window has no button held.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 7;
    move.motion.y = 8;
    move.motion.state = 0;
    move.motion.timestamp = 3000;
    // The middle button is still recorded as down, but the motion state says none is held. The
    // device therefore emits a middle release at the motion's position, (7, 8), before the move.
    // The repeated motion finds nothing held and gives only a move, for four events in all.
    device->handleEvent(move);
    device->handleEvent(move); // nothing more to release
    auto m = log.ofType(EET_MOUSE);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].mouse.kind, EMK_MIDDLE_PRESSED);
    EXPECT_EQ(m[1].mouse.kind, EMK_MIDDLE_RELEASED);
    EXPECT_EQ(m[1].mouse.x, 7);
    EXPECT_EQ(m[2].mouse.kind, EMK_MOVED);
    EXPECT_EQ(m[3].mouse.kind, EMK_MOVED);
    EXPECT_FALSE(device->getCursorControl()->isButtonDown(2));
}

TEST_F(HeadlessDevice, CursorControlWithoutWindowKeepsWhatWasSet) {
    ICursorControl* cursor = device->getCursorControl();
    EXPECT_TRUE(cursor->isVisible());
    cursor->setVisible(false);
    EXPECT_FALSE(cursor->isVisible());
    // 0.5 × 800 = 400 and 0.25 × 600 = 150. With no window, the stored values are what both
    // position getters return.
    cursor->setPosition(0.5f, 0.25f); // window-relative, on 800 x 600
    EXPECT_EQ(cursor->getPosition(), kiln::Pos2i(400, 150));
    const kiln::Pos2f rel = cursor->getRelativePosition();
    EXPECT_FLOAT_EQ(rel.x, 0.5f);
    EXPECT_FLOAT_EQ(rel.y, 0.25f);
    EXPECT_FALSE(cursor->isButtonDown(3));
}

TEST_F(HeadlessDevice, QuitSignalPostsTheQuitCommand) {
    CEventSubscriberList list;
    CEventSubscriberList::setGlobal(&list);
    EventLog subscriber;
    subscriber.subscribe(&list);
    // The device's signal handler posts EAC_QUIT to the global list rather than stopping. The list
    // must be global before the signal is raised, and it is cleared at the end so no later test
    // reaches this local list.
    std::raise(SIGTERM);
    EXPECT_TRUE(device->run()); // the device keeps running; the game decides
    EXPECT_TRUE(subscriber.events.empty()); // it waits for the end of the frame
    list.flush();
    ASSERT_EQ(subscriber.events.size(), 1u);
    EXPECT_EQ(subscriber.events[0].type, EET_APPLICATION);
    EXPECT_EQ(subscriber.events[0].application.code, EAC_QUIT);
    CEventSubscriberList::setGlobal(nullptr);
}

TEST(Device, UnknownOrMissingSubsystemsAreReportedAsNone) {
    // Empty factories make every getter below return null instead of creating a subsystem.
    kiln::deviceFactories() = kiln::SDeviceFactories{};
    auto* device = new brindle::CDeviceSDL("0.6"); // a different version only warns
    // The device reports its own version, whatever string it was built with.
    EXPECT_EQ(device->getVersion(), u"0.7");
    device->setDriverType(2);
    EXPECT_FALSE(device->createWindow({640, 480}, 32, false, false, false, 0)); // no Direct3D 8
    EXPECT_EQ(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getAudioDriver(), nullptr); // no factory installed
    EXPECT_EQ(device->getNetworkDevice("x", 0), nullptr);
    EXPECT_EQ(device->getThreadPool(), nullptr);
    // Named flags read false until set and are stored by name.
    EXPECT_FALSE(device->getNamedFlag("never set"));
    device->setNamedFlag("debug", true);
    EXPECT_TRUE(device->getNamedFlag("debug"));
    device->setFlag(2, true);
    device->setFlag(3, true); // out of range: ignored
    EXPECT_TRUE(device->getFlag(2));
    EXPECT_FALSE(device->getFlag(3));
    device->drop();
}

namespace {
struct TestNetworkDevice : kiln::net::IDeviceNetworkDevice {
    int* updates;
    explicit TestNetworkDevice(int* u) : updates(u) {}
    void update() override { ++*updates; }
};
} // namespace

TEST(Device, NamedNetworkDevicesAreCreatedOnceAndUpdatedInOrder) {
    int updates = 0;
    std::vector<std::string> made;
    // The factory records each name it is asked to build. "game" requested twice is built once,
    // and the request for "other" with type 7 never reaches the factory, as made shows.
    kiln::deviceFactories().createNetworkDevice = [&](IBrindleDevice&, const std::string& name, int) {
        made.push_back(name);
        return new TestNetworkDevice(&updates);
    };
    auto* device = new brindle::CDeviceSDL("0.7");
    auto* a = device->getNetworkDevice("game", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(device->getNetworkDevice("game", 1), a); // found by name, whatever the type
    EXPECT_EQ(device->getNetworkDevice("other", 7), nullptr);
    EXPECT_NE(device->getNetworkDevice("chat", 1), nullptr);
    // Lookup matches whole names only, so a prefix finds nothing.
    EXPECT_EQ(device->findNetworkDevice("gam"), nullptr);
    device->updateNetworkDevices();
    EXPECT_EQ(updates, 2);
    device->removeNetworkDevice("game");
    EXPECT_EQ(device->findNetworkDevice("game"), nullptr);
    // With "game" removed, only "chat" is updated: 2 + 1 = 3 calls in all.
    device->updateNetworkDevices();
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(made, (std::vector<std::string>{"game", "chat"}));
    device->drop();
    // The factory captures locals of this test, so it is cleared before they go out of scope.
    kiln::deviceFactories() = kiln::SDeviceFactories{};
}

// ---- a real SDL window (offscreen video driver) ------------------------------------------

struct WindowDevice : ::testing::Test {
    DriverFactoryScope factories;
    brindle::CDeviceSDL* device = nullptr;
    EventLog log;
    void SetUp() override {
        device = new brindle::CDeviceSDL("0.7");
        // Type 4 opens a real SDL window, here on the offscreen video driver.
        device->setDriverType(4);
        ASSERT_TRUE(device->createWindow({640, 480}, 32, false, false, true, 101)) << SDL_GetError();
        device->setEventReceiver(&log);
    }
    void TearDown() override { device->drop(); }
    SDL_Window* window() const { return static_cast<SDL_Window*>(device->getNativeWindow()); }
};

TEST_F(WindowDevice, CreatesAWindowOfTheRequestedSize) {
    ASSERT_NE(window(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(SDL_GetWindowFlags(window()) & SDL_WINDOW_OPENGL);
    device->setWindowCaption(u"Marrow \u00e9");
    // The char16_t caption reaches SDL as UTF-8.
    EXPECT_STREQ(SDL_GetWindowTitle(window()), "Marrow \xC3\xA9");
    EXPECT_TRUE(device->isWindowActive());
    EXPECT_TRUE(device->run());
}

TEST_F(WindowDevice, ResizeReachesTheDriverAndSendsTheRenderSize) {
    SDL_SetWindowSize(window(), 320, 200);
    // The resize reaches the device asynchronously, so run() is pumped until a window event
    // appears.
    ASSERT_TRUE(pumpUntil(*device, [&] { return !log.ofType(EET_WINDOW).empty(); }));
    auto w = log.ofType(EET_WINDOW);
    EXPECT_EQ(w[0].window.kind, EWK_RESIZED);
    EXPECT_EQ(w[0].window.width, 400); // the driver's render size, not the client size
    EXPECT_EQ(w[0].window.height, 300);
    ASSERT_FALSE(factories.last->resizes.empty());
    // The driver is told the new client size, 320 x 200, while the receiver gets the render size.
    EXPECT_EQ(factories.last->resizes.back(), kiln::Size2i(320, 200));
}

TEST_F(WindowDevice, MinimisedWindowIgnoresTheSizeButStillReports) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window());
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    // Minimising marks the window inactive. The next run() still sends a window event carrying the
    // render size, but the 0 x 0 client size is not forwarded to the driver.
    device->handleEvent(e);
    EXPECT_FALSE(device->isWindowActive());
    const size_t resizesBefore = factories.last->resizes.size();
    device->run();
    EXPECT_EQ(factories.last->resizes.size(), resizesBefore); // the 0 x 0 client is ignored
    auto w = log.ofType(EET_WINDOW);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].window.width, 400);
}

// (The offscreen display has no window frame, so setResizable shows nothing there.)
TEST_F(WindowDevice, MovableInAWindowOnly) {
    device->moveWindow(30, 40);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window(), &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    factories.last->fullscreen = true; // a full-screen driver does not move
    device->moveWindow(50, 60);
    SDL_GetWindowPosition(window(), &x, &y);
    EXPECT_EQ(x, 30);
    factories.last->fullscreen = false;
}

TEST_F(WindowDevice, ClosingTheWindowEndsRun) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // The close event waits in SDL's queue. run() reads it and returns false, and it keeps
    // returning false afterwards.
    SDL_PushEvent(&e);
    EXPECT_FALSE(device->run());
    EXPECT_FALSE(device->run()); // and stays ended
}

TEST_F(WindowDevice, FullscreenSwitchUsesExactOrClosestModeAndComesBack) {
    // The offscreen display reports no real modes, so the test gives the list its own.
    auto* modes = device->getVideoModeList();
    ASSERT_EQ(modes->getVideoModeCount(), 0);
    modes->addMode({1024, 768}, 32);
    modes->addMode({640, 480}, 32);
    auto& driver = *factories.last;

    // The window is 640 x 480, which matches a listed mode exactly. Both the driver flag and the
    // SDL full-screen flag follow the switch.
    EXPECT_TRUE(device->setFullscreen(true)); // 640 x 480 exists
    EXPECT_TRUE(driver.fullscreen);
    EXPECT_TRUE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(device->setFullscreen(false));
    EXPECT_FALSE(driver.fullscreen);
    EXPECT_FALSE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN);
    // Leaving full screen hands the windowed size, 640 x 480, back to the driver.
    EXPECT_EQ(driver.resizes.back(), kiln::Size2i(640, 480));

    // 800 x 600 has no mode: the closest one by aspect and width is taken for the switch.
    device->setWindowSize({800, 600});
    driver.resizes.clear();
    EXPECT_TRUE(device->setFullscreen(true));
    EXPECT_TRUE(driver.fullscreen);
    ASSERT_FALSE(driver.resizes.empty());
    // Both modes are 4:3. 800 − 640 = 160 is less than 1024 − 800 = 224, so 640 x 480 is the first
    // size the driver gets.
    EXPECT_EQ(driver.resizes.front(), kiln::Size2i(640, 480));
}

namespace {
struct RecordingSceneManager : kiln::scene::IDeviceSceneManager {
    std::vector<float> ratios;
    bool OnEvent(const kiln::event::SEvent&) override { return false; }
    void setActiveCameraAspectRatio(float ratio) override { ratios.push_back(ratio); }
};
} // namespace

TEST(WindowDeviceScene, ResizeGivesTheCameraWidthOverHeight) {
    DriverFactoryScope factories;
    RecordingSceneManager* scene = nullptr;
    // The scene factory is called during createWindow, so the test keeps a pointer to the manager
    // it returns.
    kiln::deviceFactories().createSceneManager = [&scene](kiln::IBrindleDevice&) {
        scene = new RecordingSceneManager();
        return scene;
    };
    auto* device = new brindle::CDeviceSDL("0.7");
    device->setDriverType(4);
    ASSERT_TRUE(device->createWindow({640, 480}, 32, false, false, true, 101)) << SDL_GetError();
    ASSERT_TRUE(scene);
    device->setWindowSize({800, 400});
    ASSERT_EQ(scene->ratios.size(), 1u);
    // Creating the window gives no ratio. The one resize gives 800 / 400 = 2.
    EXPECT_FLOAT_EQ(scene->ratios[0], 2.f);
    device->drop();
}
