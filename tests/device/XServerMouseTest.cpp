// The mouse outside the window, on a real X server: the test starts its own Xvfb on a free
// display, opens the device's window there and moves and clicks the pointer through XTest,
// so the events take the same road as a user's (the server's implicit pointer grab, SDL's
// X11 backend, the device). The window does not capture the mouse: a drag that leaves it
// reports nothing until the pointer is back, and a button released outside is reported
// with the first movement over the window, before that movement.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "device/CDeviceSDL.h"
#include "device/ICursorControl.h"

using namespace kiln;
using namespace kiln::event;
using namespace testing_device;

namespace {

// An Xvfb of our own: it picks a free display number itself (-displayfd) and reports it.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            m_problem = "fork failed";
            return;
        }
        // The display number arrives once the server accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            m_problem = "Xvfb did not start (is the package xvfb installed?)";
            stop();
            return;
        }
        m_display = ":" + number;
    }
    ~PrivateXServer() { stop(); }
    const std::string& display() const { return m_display; }
    const std::string& problem() const { return m_problem; }

private:
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_problem;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

struct MouseOnXServer : ::testing::Test {
    PrivateXServer server;
    std::unique_ptr<ScopedEnv> display, videoDriver;
    DriverFactoryScope factories;
    brindle::CDeviceSDL* device = nullptr;
    Display* x = nullptr;
    EventLog log;
    int left = 0, top = 0; // the window's client area on the screen

    void SetUp() override {
        if (!server.problem().empty())
            GTEST_SKIP() << "no X server: " << server.problem();
        display = std::make_unique<ScopedEnv>("DISPLAY", server.display());
        videoDriver = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11");
        x = XOpenDisplay(server.display().c_str());
        if (!x)
            GTEST_SKIP() << "no X server: cannot connect to " << server.display();
        int event, error, major, minor;
        if (!XTestQueryExtension(x, &event, &error, &major, &minor))
            GTEST_SKIP() << "the X server has no XTEST extension";
        device = new brindle::CDeviceSDL("0.7");
        ASSERT_TRUE(device->setDriverType(4));
        ASSERT_TRUE(device->createWindow({200, 150}, 32, false, false, true, 101));
        SDL_Window* window = static_cast<SDL_Window*>(device->getNativeWindow());
        ASSERT_NE(window, nullptr);
        // Mapped, placed and focused before any input, as a user would find it.
        settle();
        SDL_GetWindowPosition(window, &left, &top);
        device->setEventReceiver(&log);
    }
    void TearDown() override {
        if (device)
            device->drop();
        if (x)
            XCloseDisplay(x);
    }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            XSync(x, False);
            device->run();
            SDL_Delay(5);
        }
    }
    // Pointer to window-relative (cx, cy), which may lie outside the window.
    void moveTo(int cx, int cy) {
        XTestFakeMotionEvent(x, 0, left + cx, top + cy, 0);
        settle();
    }
    void button(unsigned int which, bool down) {
        XTestFakeButtonEvent(x, which, down ? True : False, 0);
        settle();
    }
    std::vector<SEvent> mouse() {
        std::vector<SEvent> out = log.ofType(EET_MOUSE);
        log.events.clear();
        return out;
    }
};

std::string describe(const std::vector<SEvent>& events) {
    std::string out;
    for (const SEvent& e : events)
        out += "(kind " + std::to_string(e.mouse.kind) + " at " + std::to_string(e.mouse.x) + "," +
               std::to_string(e.mouse.y) + ") ";
    return out;
}

TEST_F(MouseOnXServer, DragLeavingTheWindowAndReleasedOutside) {
    moveTo(50, 40);
    button(1, true);
    std::vector<SEvent> events = mouse();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().mouse.kind, EMK_LEFT_PRESSED) << describe(events);
    EXPECT_EQ(events.back().mouse.x, 50);
    EXPECT_EQ(events.back().mouse.y, 40);

    // Dragged out to the left and above, released there.
    moveTo(-30, 20);
    moveTo(-40, -10);
    button(1, false);
    events = mouse();
    EXPECT_TRUE(events.empty()) << describe(events);
    EXPECT_TRUE(device->getCursorControl()->isButtonDown(0));

    // Back over the window: the release first, where the pointer came back, then the move.
    moveTo(20, 30);
    events = mouse();
    ASSERT_EQ(events.size(), 2u) << describe(events);
    EXPECT_EQ(events[0].mouse.kind, EMK_LEFT_RELEASED);
    EXPECT_EQ(events[0].mouse.x, 20);
    EXPECT_EQ(events[0].mouse.y, 30);
    EXPECT_EQ(events[1].mouse.kind, EMK_MOVED);
    EXPECT_EQ(events[1].mouse.x, 20);
    EXPECT_FALSE(device->getCursorControl()->isButtonDown(0));
}

TEST_F(MouseOnXServer, DragThatComesBackBeforeTheReleaseEndsInside) {
    moveTo(100, 100);
    mouse();
    button(3, true); // right
    moveTo(250, 100); // out to the right
    moveTo(150, 120); // and back, still held
    button(3, false);
    const std::vector<SEvent> events = mouse();
    ASSERT_GE(events.size(), 3u) << describe(events);
    EXPECT_EQ(events.front().mouse.kind, EMK_RIGHT_PRESSED) << describe(events);
    EXPECT_EQ(events.back().mouse.kind, EMK_RIGHT_RELEASED) << describe(events);
    EXPECT_EQ(events.back().mouse.x, 150);
    EXPECT_EQ(events.back().mouse.y, 120);
    // Nothing reported from outside the window.
    for (const SEvent& e : events) {
        EXPECT_GE(e.mouse.x, 0) << describe(events);
        EXPECT_LT(e.mouse.x, 200) << describe(events);
    }
}

} // namespace
