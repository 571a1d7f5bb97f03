// The device settings dialog on SDL's offscreen driver: SDL events pushed while the dialog
// runs are its player's clicks.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/DeviceFactories.h"
#include "app/SettingsDialog.h"
#include "device/CDeviceSDL.h"
#include "video/IVideoDriver.h"

namespace {

using namespace kiln;

void push(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = 1;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
}

void click(int x, int y) {
    push(SDL_MOUSEMOTION, x, y);
    push(SDL_MOUSEBUTTONDOWN, x, y);
    push(SDL_MOUSEBUTTONUP, x, y);
}

// The clicks, one per dialog frame from frame 1 on (frame 0 draws the dialog first).
struct SScript {
    std::vector<std::pair<int, int>> clicks;
    bool close = false;
};

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        marrow::installDeviceFactories();
        device = new brindle::CDeviceSDL("0.7");
    }
    void TearDown() override {
        marrow::setSettingsDialogFrameHook({});
        device->drop();
        deviceFactories() = SDeviceFactories{};
    }
    bool run(const SScript& script) {
        marrow::setSettingsDialogFrameHook([script](int frame) {
            const size_t i = static_cast<size_t>(frame - 1);
            if (frame >= 1 && i < script.clicks.size())
                click(script.clicks[i].first, script.clicks[i].second);
            if (frame >= 1 && i == script.clicks.size() && script.close) {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                SDL_PushEvent(&e);
            }
            // A dialog nobody answers would block the test forever.
            ASSERT_LT(frame, 200) << "the dialog did not close";
        });
        return device->showSettingsDialog({u"Deutsch", u"English", u"Francais"}, 101);
    }
    Size2i windowSize() const {
        int w = 0, h = 0;
        if (auto* window = static_cast<SDL_Window*>(device->getNativeWindow()))
            SDL_GetWindowSize(window, &w, &h);
        return {w, h};
    }
    brindle::CDeviceSDL* device = nullptr;
};

constexpr std::pair<int, int> kOk{270, 40}, kCancel{270, 70}, kFullscreen{30, 115};

TEST_F(SettingsDialog, OkCreatesTheWindowWithTheDefaults) {
    ASSERT_TRUE(run({{kFullscreen, kOk}}));
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(windowSize(), Size2i(800, 600));
    EXPECT_EQ(device->getSettingsResult(), 1); // "English" is preselected
    EXPECT_EQ(device->getDriverType(), 3);
}

TEST_F(SettingsDialog, ChosenDriverModeAndLanguageAreUsed) {
    // Items of the short lists: the second driver entry, the first display mode, the first
    // language.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    Size2i firstMode;
    for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0 && SDL_BYTESPERPIXEL(m.format) == 4 && m.w >= 800) {
            firstMode = {m.w, m.h};
            break;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SScript script;
    script.clicks = {{60, 30}, kFullscreen};
    if (firstMode.width > 0)
        script.clicks.push_back({60, 55});
    script.clicks.push_back({60, 144});
    script.clicks.push_back(kOk);
    ASSERT_TRUE(run(script));
    EXPECT_EQ(device->getDriverType(), 4);
    if (firstMode.width > 0)
        EXPECT_EQ(windowSize(), firstMode);
    EXPECT_EQ(device->getSettingsResult(), 0);
}

TEST_F(SettingsDialog, CancelAndClosingLeaveNoWindow) {
    EXPECT_FALSE(run({{kCancel}}));
    EXPECT_EQ(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    SScript close;
    close.close = true;
    EXPECT_FALSE(run(close));
    EXPECT_EQ(device->getVideoDriver(), nullptr);
}

} // namespace
