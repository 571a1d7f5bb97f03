// The device settings dialog on SDL's offscreen driver: SDL events pushed while the dialog
// runs are its player's clicks. The frame hook looks at the dialog's controls only to find
// where to click and to check what they show.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DeviceFactories.h"
#include "app/SettingsDialog.h"
#include "device/CDeviceSDL.h"
#include "device/CVideoModeList.h"
#include "gui/CGUIComboBox.h"
#include "gui/CGUIListBox.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIEnvironment.h"
#include "video/CVideoOpenGL.h"

namespace {

using namespace kiln;
using kiln::gui::IGUIEnvironment;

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

void clickAt(const Rect2i& r) { click((r.upperLeft.x + r.lowerRight.x) / 2, (r.upperLeft.y + r.lowerRight.y) / 2); }

brindle::gui::CGUIComboBox* combo(IGUIEnvironment& env, int id) {
    return dynamic_cast<brindle::gui::CGUIComboBox*>(env.getRootGUIElement()->getElementFromId(id, true));
}

std::vector<std::u16string> items(IGUIEnvironment& env, int id) {
    std::vector<std::u16string> out;
    if (brindle::gui::CGUIComboBox* c = combo(env, id))
        for (int i = 0; i < c->getItemCount(); ++i)
            out.push_back(*c->getItem(i));
    return out;
}

// One step per dialog frame: each pushes the SDL events of one player action.
using Step = std::function<void(IGUIEnvironment&)>;

// A click on the field of a combo box (left of its arrow button): the list drops.
Step openCombo(int id) {
    return [id](IGUIEnvironment& env) {
        ASSERT_NE(combo(env, id), nullptr);
        const Rect2i field = combo(env, id)->getAbsolutePosition();
        click(field.upperLeft.x + 20, (field.upperLeft.y + field.lowerRight.y) / 2);
    };
}

// A click on entry `index` of the open list of a combo box.
Step pick(int id, int index) {
    return [id, index](IGUIEnvironment& env) {
        ASSERT_NE(combo(env, id), nullptr);
        brindle::gui::CGUIListBox* list = combo(env, id)->getList();
        ASSERT_NE(list, nullptr) << "the list of combo box " << id << " is not open";
        clickAt(list->getChildren()[1]->getChildren()[static_cast<size_t>(index)]->getAbsolutePosition());
    };
}

Step clickOn(int x, int y) {
    return [x, y](IGUIEnvironment&) { click(x, y); };
}

Step closeWindow() {
    return [](IGUIEnvironment&) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    };
}

const Step kOk = clickOn(270, 40), kCancel = clickOn(270, 70), kFullscreen = clickOn(30, 115);
constexpr int kDriver = 110, kMode = 111, kLanguage = 112;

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
    // Runs the dialog; `first` sees the dialog as drawn in its first frame, then the steps run
    // one per frame.
    bool run(std::vector<Step> steps, std::function<void(IGUIEnvironment&)> first = {}) {
        marrow::setSettingsDialogFrameHook([steps, first](int frame, IGUIEnvironment& env) {
            if (frame == 0 && first)
                first(env);
            if (static_cast<size_t>(frame) < steps.size())
                steps[static_cast<size_t>(frame)](env);
            // A dialog nobody answers would block the test forever.
            ASSERT_LT(frame, 200) << "the dialog did not close";
        });
        return device->showSettingsDialog({u"Deutsch", u"English", u"Fran\u00E7ais"}, 101);
    }
    Size2i windowSize() const {
        int w = 0, h = 0;
        if (auto* window = static_cast<SDL_Window*>(device->getNativeWindow()))
            SDL_GetWindowSize(window, &w, &h);
        return {w, h};
    }
    brindle::CDeviceSDL* device = nullptr;
};

TEST_F(SettingsDialog, OkCreatesTheWindowWithTheDefaults) {
    // The offscreen display lists no mode of 800 pixels or more: the mode field stays empty and
    // OK keeps the starting size.
    std::vector<std::u16string> shown;
    bool checked = false;
    ASSERT_TRUE(run({kFullscreen, kOk}, [&](IGUIEnvironment& env) {
        for (int id : {kDriver, kMode, kLanguage})
            shown.push_back(combo(env, id) ? combo(env, id)->getText() : u"?");
        auto* box = dynamic_cast<gui::IGUICheckBox*>(env.getRootGUIElement()->getElementFromId(120, true));
        checked = box && box->isChecked();
    }));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Direct3D", u"", u"English"}));
    EXPECT_TRUE(checked);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(windowSize(), Size2i(800, 600));
    EXPECT_EQ(device->getSettingsResult(), 1);
    EXPECT_EQ(device->getDriverType(), 3);
}

TEST_F(SettingsDialog, ChosenDriverModeAndLanguageAreUsed) {
    // Modes of 32 bits and at least 800 wide are offered in the list's order, each size once.
    CVideoModeList* modes = device->getVideoModeList();
    modes->addMode({1024, 768}, 32);
    modes->addMode({640, 480}, 32);
    modes->addMode({800, 600}, 32);
    modes->addMode({1280, 720}, 16);
    modes->addMode({1024, 768}, 32);
    modes->addMode({1152, 864}, 32);
    std::vector<std::u16string> offered, languages;
    std::u16string shown;
    ASSERT_TRUE(run({openCombo(kDriver), pick(kDriver, 1), openCombo(kMode), pick(kMode, 2), kFullscreen,
                     openCombo(kLanguage), pick(kLanguage, 0), kOk},
                    [&](IGUIEnvironment& env) {
                        offered = items(env, kMode);
                        shown = combo(env, kMode)->getText();
                        languages = items(env, kLanguage);
                    }));
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"1024x768", u"800x600", u"1152x864"}));
    EXPECT_EQ(languages, (std::vector<std::u16string>{u"Deutsch", u"English", u"Fran\u00E7ais"}));
    EXPECT_EQ(shown, u"800x600");
    EXPECT_EQ(device->getDriverType(), 4);
    EXPECT_EQ(windowSize(), Size2i(1152, 864));
    EXPECT_FALSE(dynamic_cast<video::IVideoDriver*>(device->getVideoDriver())->isFullscreen());
    EXPECT_EQ(device->getSettingsResult(), 0);
}

// A key pressed and released in the dialog's window.
Step pressKey(SDL_Keycode key) {
    return [key](IGUIEnvironment&) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
        }
    };
}

TEST_F(SettingsDialog, WithoutTheStartingModeTheFirstOfferedIsShownAndUsed) {
    CVideoModeList* modes = device->getVideoModeList();
    modes->addMode({1024, 768}, 32);
    modes->addMode({1152, 864}, 32);
    std::u16string shown;
    ASSERT_TRUE(run({kOk}, [&](IGUIEnvironment& env) { shown = combo(env, kMode)->getText(); }));
    EXPECT_EQ(shown, u"1024x768");
    EXPECT_EQ(windowSize(), Size2i(1024, 768));
}

TEST_F(SettingsDialog, KeysEscapeEnterAndSpace) {
    // ESC cancels; Enter accepts; Space toggles the check box that has the focus (a click on it
    // leaves the focus there).
    EXPECT_FALSE(run({pressKey(SDLK_ESCAPE)}));
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    std::vector<bool> states;
    const Step look = [&](IGUIEnvironment& env) {
        auto* box = dynamic_cast<gui::IGUICheckBox*>(env.getRootGUIElement()->getElementFromId(120, true));
        states.push_back(box && box->isChecked());
    };
    ASSERT_TRUE(run({kFullscreen, look, pressKey(SDLK_SPACE), look, pressKey(SDLK_SPACE), look,
                     pressKey(SDLK_RETURN)}));
    // Checked at the start: the click unchecks it, each Space toggles it.
    EXPECT_EQ(states, (std::vector<bool>{false, true, false}));
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_FALSE(dynamic_cast<video::IVideoDriver*>(device->getVideoDriver())->isFullscreen());
}

TEST_F(SettingsDialog, CancelAndClosingLeaveNoWindow) {
    device->getVideoModeList()->addMode({1024, 768}, 32);
    // A choice made before Cancel changes nothing either.
    EXPECT_FALSE(run({openCombo(kMode), pick(kMode, 0), kCancel}));
    EXPECT_EQ(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    EXPECT_EQ(device->getDriverType(), 0);
    EXPECT_FALSE(run({closeWindow()}));
    EXPECT_EQ(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getNativeWindow(), nullptr);
}

TEST_F(SettingsDialog, ControlsAreDrawnWithTheDefaultSkin) {
    // The default skin's buttons are blue; without the skin the OK button would show only its
    // caption over the dialog's grey.
    uint32_t okBody = 0, background = 0;
    ASSERT_TRUE(run({kCancel}, [&](IGUIEnvironment& env) {
        auto* gl = dynamic_cast<brindle::video::CVideoOpenGL*>(env.getVideoDriver());
        ASSERT_NE(gl, nullptr);
        okBody = gl->readPixels(Rect2i(234, 33, 235, 34)).at(0);
        background = gl->readPixels(Rect2i(320, 180, 321, 181)).at(0);
    }) == false);
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24)
                return false;
        return true;
    };
    EXPECT_TRUE(near(okBody, 0xFF3B82F6)) << std::hex << okBody;
    EXPECT_TRUE(near(background, 0xFFD4D0C8)) << std::hex << background;
}

} // namespace
