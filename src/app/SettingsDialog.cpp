#include "app/SettingsDialog.h"

#include <SDL.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/ILogger.h"
#include "core/SEvent.h"
#include "device/IBrindleDevice.h"
#include "device/KeyTranslation.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIListBox.h"
#include "video/IVideoDriver.h"

namespace marrow {

using namespace kiln;
using namespace kiln::event;

namespace {

std::function<void(int)>& frameHook() {
    static std::function<void(int)> hook;
    return hook;
}

// Control ids.
enum : int32_t { ID_OK = 101, ID_CANCEL = 102, ID_DRIVER = 110, ID_MODE = 111, ID_LANGUAGE = 112, ID_FULLSCREEN = 120 };

constexpr int kWidth = 340;
constexpr int kHeight = 200;

// The display modes the dialog offers: 32 bits per pixel, at least 800 wide, in SDL's order.
std::vector<Size2i> offeredModes() {
    std::vector<Size2i> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && SDL_BYTESPERPIXEL(mode.format) * 8 == 32 && mode.w >= 800) {
            const Size2i size(mode.w, mode.h);
            bool known = false; // SDL lists a size once per refresh rate
            for (const Size2i& m : modes)
                known = known || m == size;
            if (!known)
                modes.push_back(size);
        }
    }
    return modes;
}

class CSettingsDialog : public IEventReceiver {
public:
    CSettingsDialog(SSettingsDialogChoice& choice, std::vector<Size2i> modes) : m_choice(choice), m_modes(std::move(modes)) {}

    // Builds the controls in env's root.
    void build(gui::IGUIEnvironment& env, const std::vector<stringw>& languages) {
        env.addButton(Rect2i(230, 30, 310, 50), nullptr, ID_OK, u"OK");
        env.addButton(Rect2i(230, 60, 310, 80), nullptr, ID_CANCEL, u"Cancel");
        // Short list boxes stand in for drop-down combo boxes: every choice stays visible and
        // is one click away in a window this small.
        gui::IGUIListBox* drivers = env.addListBox(Rect2i(20, 10, 220, 44), nullptr, ID_DRIVER, true);
        drivers->addTextItem(u"Direct3D");
        drivers->addTextItem(u"OpenGL");
        select(drivers, m_choice.driverType == 4 ? 1 : 0);

        gui::IGUIListBox* modes = env.addListBox(Rect2i(20, 50, 220, 94), nullptr, ID_MODE, true);
        int preselected = -1;
        for (size_t i = 0; i < m_modes.size(); ++i) {
            const Size2i& m = m_modes[i];
            modes->addTextItem(narrowToWide(std::to_string(m.width) + "x" + std::to_string(m.height)));
            if (m == m_choice.size)
                preselected = static_cast<int>(i);
        }
        select(modes, preselected);

        env.addCheckBox(m_choice.fullscreen, Rect2i(20, 100, 120, 130), nullptr, ID_FULLSCREEN, u"Fullscreen");

        gui::IGUIListBox* langs = env.addListBox(Rect2i(20, 140, 220, 190), nullptr, ID_LANGUAGE, true);
        for (const stringw& l : languages)
            langs->addTextItem(l);
        select(langs, languages.empty() ? -1 : m_choice.language);
    }

    bool OnEvent(const SEvent& e) override {
        if (e.type != EET_GUI || !e.gui.caller)
            return false;
        auto* caller = static_cast<gui::IGUIElement*>(e.gui.caller);
        const int32_t kind = e.gui.kind;
        switch (caller->getID()) {
        case ID_OK:
            if (kind == gui::EGET_CLICKED)
                m_result = 0;
            return true;
        case ID_CANCEL:
            if (kind == gui::EGET_CLICKED)
                m_result = 1;
            return true;
        case ID_FULLSCREEN:
            if (kind == gui::EGET_CHECKBOX_CHANGED)
                if (auto* box = dynamic_cast<gui::IGUICheckBox*>(caller))
                    m_choice.fullscreen = box->isChecked();
            return true;
        case ID_DRIVER:
        case ID_MODE:
        case ID_LANGUAGE:
            if (kind == gui::EGET_LISTBOX_CHANGED || kind == gui::EGET_REPEAT)
                chosen(caller);
            return true;
        default:
            return false;
        }
    }

    // -1 while open, 0 OK, 1 Cancel or closed.
    int result() const { return m_result; }
    void cancel() { m_result = 1; }

private:
    static void select(gui::IGUIListBox* list, int index) {
        list->setSelectable(true);
        list->setSelected(index);
    }

    void chosen(gui::IGUIElement* caller) {
        // List items carry their list's id; the list is the item's container's parent.
        gui::IGUIListBox* list = nullptr;
        for (gui::IGUIElement* e = caller; e && !list; e = e->getParent())
            list = dynamic_cast<gui::IGUIListBox*>(e);
        if (!list)
            return;
        const int index = list->getSelected();
        if (index < 0)
            return;
        if (list->getID() == ID_DRIVER)
            m_choice.driverType = index == 1 ? 4 : 3;
        else if (list->getID() == ID_MODE && static_cast<size_t>(index) < m_modes.size())
            m_choice.size = m_modes[static_cast<size_t>(index)];
        else if (list->getID() == ID_LANGUAGE)
            m_choice.language = index;
    }

    SSettingsDialogChoice& m_choice;
    std::vector<Size2i> m_modes;
    int m_result = -1;
};

// Turns the window's SDL input into the engine's events for the dialog's GUI.
void deliver(const SDL_Event& s, gui::IGUIEnvironment& env, CSettingsDialog& dialog) {
    SEvent e;
    switch (s.type) {
    case SDL_QUIT:
        dialog.cancel();
        return;
    case SDL_WINDOWEVENT:
        if (s.window.event == SDL_WINDOWEVENT_CLOSE)
            dialog.cancel();
        return;
    case SDL_MOUSEMOTION:
        e = SEvent(EET_MOUSE);
        e.mouse.kind = EMK_MOVED;
        e.mouse.x = s.motion.x;
        e.mouse.y = s.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = s.button.button == SDL_BUTTON_LEFT ? 0 : s.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        e = SEvent(EET_MOUSE);
        e.mouse.kind = (s.type == SDL_MOUSEBUTTONDOWN ? EMK_LEFT_PRESSED : EMK_LEFT_RELEASED) + button;
        e.mouse.x = s.button.x;
        e.mouse.y = s.button.y;
        e.mouse.clicks = s.button.clicks;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e = SEvent(EET_KEY);
        e.key.kind = s.type == SDL_KEYDOWN ? EKK_PRESSED : EKK_RELEASED;
        e.key.keyCode = brindle::translateKey(s.key.keysym.sym, s.key.keysym.scancode);
        break;
    default:
        return;
    }
    env.postEventFromUser(e);
}

} // namespace

void setSettingsDialogFrameHook(std::function<void(int)> hook) { frameHook() = std::move(hook); }

bool runSettingsDialog(IBrindleDevice& device, const std::vector<stringw>& languages, SSettingsDialogChoice& choice) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logFormat(ELL_ERROR, "Could not start SDL video for the settings dialog: %s", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Device Settings", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    video::IVideoDriver* driver = nullptr;
    if (window && deviceFactories().createVideoDriver) {
        SVideoDriverParams params;
        params.driverType = 4;
        params.size = Size2i(kWidth, kHeight);
        params.window = window;
        params.device = &device;
        params.fileSystem = device.getFileSystem();
        params.vsync = true;
        driver = dynamic_cast<video::IVideoDriver*>(deviceFactories().createVideoDriver(params));
    }
    if (!driver) {
        logText("The settings dialog could not open its window.", ELL_ERROR);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    const bool screenSaver = SDL_IsScreenSaverEnabled();
    SDL_DisableScreenSaver();
    int result = 1;
    {
        CSettingsDialog dialog(choice, offeredModes());
        auto* env = new brindle::gui::CGUIEnvironment(device.getFileSystem(), driver, device.getOSOperator(),
                                                      device.getTimer());
        env->setUserEventReceiver(&dialog);
        dialog.build(*env, languages);
        for (int frame = 0; dialog.result() < 0; ++frame) {
            if (frameHook())
                frameHook()(frame);
            SDL_Event e;
            while (dialog.result() < 0 && SDL_PollEvent(&e))
                deliver(e, *env, dialog);
            driver->beginScene(true, true, 0xFFD4D0C8);
            env->drawAll();
            driver->endScene();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result = dialog.result();
        env->setUserEventReceiver(nullptr);
        env->drop();
    }
    driver->drop();
    SDL_DestroyWindow(window);
    if (screenSaver)
        SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result == 0;
}

} // namespace marrow
