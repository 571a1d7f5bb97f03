/*
 * Tests CGameMain's state machine through TestMain, whose createState hands out ScriptedState
 * objects for ids 2 and 3 that log into one shared Journal. Each test builds a TestMain over a
 * headless device or a real SDL window, and may install a ManualTimer so that every frame's time
 * is set by hand. It then calls init and drives frames with update. Finally it checks the
 * journal's lines, dts and renders, isRunning, getState and the global CEventSubscriberList. The
 * fixture clears the global device factories after each test, because headlessDevice and several
 * tests install them process-wide.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>

#include "app/CGameMain.h"
#include "app/DeviceFactories.h"
#include "core/CEventSubscriberList.h"
#include "device/CDeviceSDL.h"

using namespace kiln;
using namespace kiln::event;
using kiln::game::CGameState;

namespace {

// What the states of one test did, in order.
struct Journal {
    // Every create, preInit, init and delete as text, in call order, so a test can compare the
    // whole sequence at once.
    std::vector<std::string> lines;
    // The dt of each update call; its size is the number of updates the main ran.
    std::vector<float> dts;
    int renders = 0;
    // Raised by the ScriptedState constructor and lowered by its destructor, so 0 means every
    // state the main created has been deleted.
    int statesAlive = 0;
};

// A state whose init results are scripted ahead of time and whose update returns the id an
// application event chose.
struct ScriptedState : CGameState {
    Journal& j;
    int id;
    std::deque<int> initResults; // consumed per init call; empty: 0
    int nextId = 0;              // what update returns
    ScriptedState(Journal& journal, int i) : j(journal), id(i) { ++j.statesAlive; }
    ~ScriptedState() override {
        --j.statesAlive;
        j.lines.push_back("delete " + std::to_string(id));
    }
    void preInit() override { j.lines.push_back("preInit"); }
    // Takes the next scripted result, or 0 once the queue is empty. With results 2, 2, 0 the main
    // runs preInit and init three times before it subscribes the state. A result of 1 sets the
    // message that FailuresStopTheGameMain expects.
    int init() override {
        int r = 0;
        if (!initResults.empty()) {
            r = initResults.front();
            initResults.pop_front();
        }
        j.lines.push_back("init " + std::to_string(r));
        if (r == 1)
            m_message = "scripted failure";
        return r;
    }
    int update(float dt) override {
        j.dts.push_back(dt);
        return nextId;
    }
    void render() override { ++j.renders; }
    // A quit command sets the next id to 1 and any other application code sets it to 2, so the
    // following update asks the main for that state. Returning false leaves the event unconsumed.
    bool OnEvent(const SEvent& e) override {
        if (e.type == EET_APPLICATION)
            nextId = e.application.code == EAC_QUIT ? 1 : 2;
        return false;
    }
};

// Time moves only when a test assigns seconds; getTime truncates to milliseconds, so 1.25 s reads
// as 1250.
struct ManualTimer : ITimer {
    double seconds = 0.0;
    uint32_t getTime() const override { return static_cast<uint32_t>(seconds * 1000); }
    double getTimeSeconds() const override { return seconds; }
};

// A game main over a headless device; createState makes scripted states of ids 2 and 3.
struct TestMain : game::CGameMain {
    Journal& j;
    std::deque<int> initResultsForNext;
    // The device goes straight into m_device, and the destructor shuts the main down and then
    // drops it through dropAndNull, so tests never drop the devices they hand in.
    explicit TestMain(Journal& journal, IBrindleDevice* device) : j(journal) { m_device = device; }
    ~TestMain() override {
        shutdown();
        dropAndNull(m_device);
    }
    // Marks the main running and asks for state 2 at once; whether that worked shows afterwards in
    // isRunning and getState.
    int init() override {
        m_running = true;
        setState(2);
        return 0;
    }
    // Logs every request, including unknown ids, and returns nullptr for anything but 2 and 3. The
    // pending init results move to the new state and are cleared, so only the next state created
    // receives them.
    CGameState* createState(int id) override {
        j.lines.push_back("create " + std::to_string(id));
        if (id != 2 && id != 3)
            return nullptr;
        auto* s = new ScriptedState(j, id);
        s->initResults = initResultsForNext;
        initResultsForNext.clear();
        return s;
    }
    // The cast holds because createState never makes any other kind of state.
    ScriptedState* state() const { return static_cast<ScriptedState*>(getState()); }
};

// Clears all device factories first; with withServices false none are installed again, and init
// then fails with "Unable to load Brindle devices!".
IBrindleDevice* headlessDevice(bool withServices = true) {
    kiln::deviceFactories() = SDeviceFactories{};
    if (withServices)
        marrow::installDeviceFactories();
    auto* device = brindle::createDevice("0.7");
    device->setDriverType(0);
    device->createWindow({800, 600}, 32, false, false, true, 101);
    return device;
}

struct StateMachine : ::testing::Test {
    Journal j;
    // Later tests must not inherit factories that this test installed.
    void TearDown() override { kiln::deviceFactories() = SDeviceFactories{}; }
};

} // namespace

TEST_F(StateMachine, InitRetriesUntilDoneThenSubscribes) {
    TestMain main(j, headlessDevice());
    main.initResultsForNext = {2, 2, 0};
    main.init();
    EXPECT_TRUE(main.isRunning());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"create 2", "preInit", "init 2", "preInit", "init 2", "preInit", "init 0"}));
    // After a successful init the state is the list's only subscriber, and the list is the
    // device's event receiver, so device events reach the state.
    auto* list = CEventSubscriberList::getGlobal();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getSubscribers().size(), 1u);
    EXPECT_EQ(list->getSubscribers()[0], main.getState());
    EXPECT_EQ(main.getDevice()->getEventReceiver(), list);
}

TEST_F(StateMachine, FailuresStopTheGameMain) {
    std::vector<std::string> traces;
    // Keeps only traces that begin with the CGameMain error prefix; rfind at position 0 is a
    // prefix test.
    kiln::setTraceSink([&](const std::string& t) {
        if (t.rfind("\nERROR: CGameMain", 0) == 0) // other subsystems trace too
            traces.push_back(t);
    });
    {
        TestMain main(j, headlessDevice());
        main.initResultsForNext = {1};
        main.init();
        EXPECT_FALSE(main.isRunning());
        EXPECT_EQ(main.state()->getMessage(), "scripted failure");
        EXPECT_TRUE(CEventSubscriberList::getGlobal()->getSubscribers().empty()); // never subscribed
    }
    {
        TestMain main(j, headlessDevice());
        main.init();
        main.setState(7); // no state of that id
        EXPECT_FALSE(main.isRunning());
        EXPECT_EQ(main.getState(), nullptr);
    }
    {
        TestMain main(j, headlessDevice(false)); // no video driver, GUI or scene
        main.init();
        EXPECT_FALSE(main.isRunning());
        EXPECT_EQ(main.state()->getMessage(), "Unable to load Brindle devices!");
    }
    {
        // Without any device, init fails with its own message, and a later update leaves the main
        // stopped.
        TestMain main(j, nullptr);
        main.init();
        EXPECT_FALSE(main.isRunning());
        EXPECT_EQ(main.state()->getMessage(), "No Brindle device available!");
        main.update();
        EXPECT_FALSE(main.isRunning());
    }
    kiln::setTraceSink(nullptr);
    // Four traces come from the four blocks; only the first three have their text checked.
    ASSERT_EQ(traces.size(), 4u); // the last: no device
    EXPECT_EQ(traces[0], "\nERROR: CGameMain::setState(), state init failed:\nscripted failure\n");
    EXPECT_EQ(traces[1], "\nERROR: CGameMain::setState(), state factory returned NULL state\n");
    EXPECT_EQ(traces[2], "\nERROR: CGameMain::setState(), state init failed:\nUnable to load Brindle devices!\n");
}

TEST_F(StateMachine, QuitAndRestartIdsFromTheQueue) {
    TestMain main(j, headlessDevice());
    ManualTimer timer;
    main.setTimer(&timer);
    main.init();
    auto* first = main.state();
    // Builds an application event with the given code and posts it through the global list, which
    // hands it to the subscribed state.
    auto post = [](int code) {
        SEvent e(EET_APPLICATION);
        e.application.code = code;
        CEventSubscriberList::getGlobal()->postEvent(e);
    };
    // Restart: the posted command arrives at the end of a frame; the next update asks for
    // state 2 again, which replaces the old state.
    timer.seconds = 1.0;
    post(EAC_RESTART);
    main.update();
    // The first update only delivers the posted command, so the same state is still current.
    EXPECT_EQ(main.state(), first);
    timer.seconds = 1.1;
    // On this update the state returns id 2; statesAlive staying at 1 shows that the old state was
    // deleted when the new one replaced it.
    main.update();
    EXPECT_NE(main.state(), nullptr);
    EXPECT_EQ(j.statesAlive, 1);
    EXPECT_TRUE(main.isRunning());
    // Quit.
    post(EAC_QUIT);
    // Quit follows the same two-frame order: delivery first, then the update that returns id 1
    // stops the main and deletes its state.
    timer.seconds = 1.2;
    main.update();
    timer.seconds = 1.3;
    main.update();
    EXPECT_FALSE(main.isRunning());
    EXPECT_EQ(main.getState(), nullptr);
    EXPECT_EQ(j.statesAlive, 0);
}

TEST_F(StateMachine, FrameTimeRules) {
    TestMain main(j, headlessDevice());
    ManualTimer timer;
    main.setTimer(&timer);
    main.init();
    const struct {
        double time;
        bool updates;
        float dt;
    } frames[] = {
        {5.0, false, 0.f},   // first frame: dt 0, no update or render
        {5.25, true, 0.25f},
        {5.25, false, 0.f},  // no time passed
        {4.0, false, 0.f},   // the timer went back: dt 0, timing resumes from 4.0
        {4.5, true, 0.5f},
    };
    size_t expectedUpdates = 0;
    // Each row sets the clock and runs one frame. Updates and renders must rise only on rows
    // marked as updating, and render counts equal update counts because a headless window counts
    // as active.
    for (const auto& f : frames) {
        timer.seconds = f.time;
        main.update();
        if (f.updates) {
            ++expectedUpdates;
            ASSERT_EQ(j.dts.size(), expectedUpdates) << "at " << f.time;
            EXPECT_FLOAT_EQ(j.dts.back(), f.dt);
        }
        EXPECT_EQ(j.dts.size(), expectedUpdates) << "at " << f.time;
        EXPECT_EQ(j.renders, static_cast<int>(expectedUpdates)); // headless is always active
    }
}

TEST_F(StateMachine, ClosingTheWindowStopsTheGameMain) {
    marrow::installDeviceFactories();
    auto* device = brindle::createDevice("0.7");
    // Uses a real SDL window, so the close request below travels through SDL's own event queue.
    device->setDriverType(4);
    ASSERT_TRUE(device->createWindow({320, 240}, 32, false, false, true, 101)) << SDL_GetError();
    TestMain main(j, device);
    main.init();
    ASSERT_TRUE(main.isRunning());
    main.update();
    EXPECT_TRUE(main.isRunning());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(device->getNativeWindow()));
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    // The update after the push is expected to see the close event and stop the main.
    main.update();
    EXPECT_FALSE(main.isRunning());
}

TEST_F(StateMachine, CheckRequiredFiles) {
    TestMain main(j, headlessDevice());
    // A null list passes, and each list ends at its first nullptr; one missing path is enough to
    // fail.
    EXPECT_TRUE(main.checkRequiredFiles(nullptr));
    const char* present[] = {"/proc/self/exe", nullptr};
    EXPECT_TRUE(main.checkRequiredFiles(present));
    const char* missing[] = {"/proc/self/exe", "/nonexistent/marrow-file", nullptr};
    EXPECT_FALSE(main.checkRequiredFiles(missing));
}

TEST_F(StateMachine, InactiveWindowRendersOnlyWhenWindowed) {
    marrow::installDeviceFactories();
    // Built as CDeviceSDL directly, so the test can call handleEvent and feed focus events without
    // going through SDL's queue.
    auto* device = new brindle::CDeviceSDL("0.7");
    device->setDriverType(4);
    ASSERT_TRUE(device->createWindow({320, 240}, 32, false, false, true, 101)) << SDL_GetError();
    device->getVideoModeList()->addMode({320, 240}, 32); // the offscreen display lists none
    TestMain main(j, device);
    ManualTimer timer;
    main.setTimer(&timer);
    main.init();
    ASSERT_TRUE(main.isRunning());

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(device->getNativeWindow()));
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    device->handleEvent(focus);
    ASSERT_FALSE(device->isWindowActive());

    timer.seconds = 1.0;
    // The first frame after init only sets the time base, so nothing updates or renders.
    main.update(); // first frame: nothing
    timer.seconds = 1.1;
    main.update();
    EXPECT_EQ(j.dts.size(), 1u);
    EXPECT_EQ(j.renders, 1); // windowed: an inactive window is still drawn

    ASSERT_TRUE(device->setFullscreen(true));
    ASSERT_TRUE(device->getVideoDriver()->isFullscreen());
    device->handleEvent(focus); // switching may have brought the focus back
    timer.seconds = 1.2;
    main.update();
    EXPECT_EQ(j.dts.size(), 2u); // the game still updates
    EXPECT_EQ(j.renders, 1);     // but an inactive full-screen window is not drawn

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    device->handleEvent(focus);
    timer.seconds = 1.3;
    main.update();
    EXPECT_EQ(j.renders, 2);
}
