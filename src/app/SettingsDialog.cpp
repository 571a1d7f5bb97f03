/*
 * Shows a modal settings window before the game window exists. It starts SDL video, makes an
 * OpenGL video driver for a 340x200 window through the device factories, and builds a private GUI
 * environment in the default skin. It then loops: polling SDL events, drawing, and calling the
 * test hook until the dialog has a result. deliver turns SDL input into engine events for the
 * environment. GUI events reach CSettingsDialog::OnEvent, which writes each pick straight into the
 * caller's choice. Teardown releases the environment, then the driver, the window and SDL video.
 */
#include "app/SettingsDialog.h"

#include "app/DefaultSkin.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/ILogger.h"
#include "core/SEvent.h"
#include "device/CVideoModeList.h"
#include "device/IBrindleDevice.h"
#include "device/IOSOperator.h"
#include "device/KeyTranslation.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIComboBox.h"
#include "video/IVideoDriver.h"

namespace marrow {

using namespace kiln;
using namespace kiln::event;

namespace {

// A function-local static, so the hook exists on first use and both the setter and the dialog loop
// see the same object.
SettingsDialogFrameHook& frameHook() {
    static SettingsDialogFrameHook hook;
    return hook;
}

// Control ids.
enum : int32_t { ID_OK = 101, ID_CANCEL = 102, ID_DRIVER = 110, ID_MODE = 111, ID_LANGUAGE = 112, ID_FULLSCREEN = 120 };

constexpr int kWidth = 340;
// Compared with translateKey results to spot Enter and Escape when no control took the key.
constexpr int32_t kKeyReturn = 13, kKeyEscape = 27;
constexpr int kHeight = 200;

// The display modes the dialog offers: the device's mode list (asked of SDL when the device has
// not filled it yet) at 32 bits per pixel and at least 800 wide, in the list's order, each size
// once (SDL lists a size once per refresh rate).
std::vector<Size2i> offeredModes(IBrindleDevice& device) {
    // When the device's list is empty, SDL display 0 is asked instead. The depth is bytes per
    // pixel times 8, so a 4-byte format counts as 32.
    std::vector<SVideoMode> all;
    if (CVideoModeList* list = device.getVideoModeList())
        all = list->getModes();
    if (all.empty()) {
        for (int i = 0, count = SDL_GetNumDisplayModes(0); i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0)
                all.push_back({Size2i(mode.w, mode.h), static_cast<int>(SDL_BYTESPERPIXEL(mode.format) * 8)});
        }
    }
    std::vector<Size2i> modes;
    // Filters the modes by depth, width and size. For example, 1920x1080 at 60 Hz and at 144 Hz
    // gives one entry, and 640x480 is dropped.
    for (const SVideoMode& mode : all)
        if (mode.depth == 32 && mode.size.width >= 800 && std::find(modes.begin(), modes.end(), mode.size) == modes.end())
            modes.push_back(mode.size);
    return modes;
}

class CSettingsDialog : public IEventReceiver {
public:
    // choice is held by reference, so each pick lands in the caller's object as it is made,
    // whichever way the dialog ends.
    CSettingsDialog(SSettingsDialogChoice& choice, std::vector<Size2i> modes) : m_choice(choice), m_modes(std::move(modes)) {}

    // Builds the controls in env's root. Each combo box is a 20 pixel field whose list drops
    // over the dialog when opened.
    void build(gui::IGUIEnvironment& env, const std::vector<stringw>& languages) {
        env.addButton(Rect2i(230, 30, 310, 50), nullptr, ID_OK, u"OK");
        env.addButton(Rect2i(230, 60, 310, 80), nullptr, ID_CANCEL, u"Cancel");
        gui::IGUIComboBox* drivers = env.addComboBox(Rect2i(20, 20, 220, 40), nullptr, ID_DRIVER);
        drivers->addItem(u"Direct3D");
        drivers->addItem(u"OpenGL");
        // A driver type of 4 (OpenGL) selects entry 1; any other type selects Direct3D, entry 0.
        drivers->setSelected(m_choice.driverType == 4 ? 1 : 0);

        gui::IGUIComboBox* modes = env.addComboBox(Rect2i(20, 60, 220, 80), nullptr, ID_MODE);
        bool offered = false;
        for (const Size2i& m : m_modes) {
            // Entries are added in m_modes order, so combo index i is m_modes[i]; chosen relies on
            // this.
            const int index = modes->addItem(narrowToWide(std::to_string(m.width) + "x" + std::to_string(m.height)));
            if (m == m_choice.size) {
                modes->setSelected(index);
                offered = true;
            }
        }
        // The field shows the size OK uses: without the starting size among the entries, the
        // first entry; blank only when the device offers none (OK keeps the starting size).
        if (!offered && !m_modes.empty()) {
            // For example, with a starting size of 1024x768 and offered modes {800x600,
            // 1920x1080}, choice.size becomes 800x600 here, before the player touches anything.
            m_choice.size = m_modes.front();
            modes->setSelected(0);
        } else if (!offered) {
            modes->setText(u"");
        }

        env.addCheckBox(m_choice.fullscreen, Rect2i(20, 100, 120, 130), nullptr, ID_FULLSCREEN, u"Fullscreen");

        gui::IGUIComboBox* langs = env.addComboBox(Rect2i(20, 140, 220, 160), nullptr, ID_LANGUAGE);
        for (const stringw& l : languages)
            langs->addItem(l);
        langs->setSelected(m_choice.language);
    }

    bool OnEvent(const SEvent& e) override {
        // Only GUI events that name their caller are handled. Every event from the dialog's own
        // controls returns true, whatever its kind.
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
            if (kind == gui::EGET_COMBO_CHANGED)
                if (auto* combo = dynamic_cast<gui::IGUIComboBox*>(caller))
                    chosen(*combo);
            return true;
        default:
            return false;
        }
    }

    // -1 while open, 0 OK, 1 Cancel or closed.
    int result() const { return m_result; }
    void cancel() { m_result = 1; }
    void accept() { m_result = 0; }

private:
    void chosen(const gui::IGUIComboBox& combo) {
        const int index = combo.getSelected();
        // A negative index means nothing is selected, so the choice is left unchanged.
        if (index < 0)
            return;
        if (combo.getID() == ID_DRIVER)
            m_choice.driverType = index == 1 ? 4 : 3;
        else if (combo.getID() == ID_MODE && static_cast<size_t>(index) < m_modes.size())
            m_choice.size = m_modes[static_cast<size_t>(index)];
        else if (combo.getID() == ID_LANGUAGE)
            m_choice.language = index;
    }

    SSettingsDialogChoice& m_choice;
    std::vector<Size2i> m_modes;
    // runSettingsDialog's loop ends as soon as this leaves -1.
    int m_result = -1;
};

// Turns the window's SDL input into the engine's events for the dialog's GUI.
void deliver(const SDL_Event& s, gui::IGUIEnvironment& env, CSettingsDialog& dialog) {
    SEvent e;
    switch (s.type) {
    // Quitting or closing the window cancels directly; no engine event is made for either.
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
        // Left maps to 0, right to 1, and every other button to 2. The offset is added to the
        // left-button kinds, so a right release becomes EMK_LEFT_RELEASED + 1.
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
    // Keys the controls leave alone answer the dialog as a whole: ESC cancels, Enter accepts.
    if (!env.postEventFromUser(e) && e.type == EET_KEY && e.key.kind == EKK_PRESSED) {
        if (e.key.keyCode == kKeyEscape)
            dialog.cancel();
        else if (e.key.keyCode == kKeyReturn)
            dialog.accept();
    }
}

} // namespace

// The loop reads the stored hook every frame, so a hook set before the dialog opens runs from
// frame 0.
void setSettingsDialogFrameHook(SettingsDialogFrameHook hook) { frameHook() = std::move(hook); }

bool runSettingsDialog(IBrindleDevice& device, const std::vector<stringw>& languages, SSettingsDialogChoice& choice) {
    // Every return after this point pairs the init with SDL_QuitSubSystem, since SDL counts
    // subsystem starts.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logFormat(ELL_ERROR, "Could not start SDL video for the settings dialog: %s", SDL_GetError());
        return false;
    }
    // These attributes must be set before the window and its context are made, so they request a
    // 3.3 core, double-buffered context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Device Settings", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    video::IVideoDriver* driver = nullptr;
    if (window && deviceFactories().createVideoDriver) {
        SVideoDriverParams params;
        // The dialog always draws with type 4 (OpenGL), to match SDL_WINDOW_OPENGL, whatever
        // driverType the choice holds.
        params.driverType = 4;
        params.size = Size2i(kWidth, kHeight);
        params.window = window;
        params.device = &device;
        params.fileSystem = device.getFileSystem();
        params.vsync = true;
        driver = dynamic_cast<video::IVideoDriver*>(deviceFactories().createVideoDriver(params));
    }
    // A failed window or driver undoes what was made and reports false, the same result as Cancel.
    if (!driver) {
        logText("The settings dialog could not open its window.", ELL_ERROR);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    // The screen saver's state is remembered so it is restored on the way out, not simply switched
    // back on.
    const bool screenSaver = SDL_IsScreenSaverEnabled();
    SDL_DisableScreenSaver();
    // Starts as Cancel, so only an explicit OK makes the function return true.
    int result = 1;
    {
        // The inner block ends the dialog's life before the driver is dropped. The environment is
        // made with new and released by drop.
        CSettingsDialog dialog(choice, offeredModes(device));
        auto* env = new brindle::gui::CGUIEnvironment(device.getFileSystem(), driver, device.getOSOperator(),
                                                      device.getTimer());
        env->setUserEventReceiver(&dialog);
        // Without an OS operator there is no executable path, and the plain skin stays in use.
        if (IOSOperator* os = device.getOSOperator())
            loadDefaultSkin(*env, os->getModuleFileName());
        dialog.build(*env, languages);
        for (int frame = 0; dialog.result() < 0; ++frame) {
            SDL_Event e;
            // Polling stops once a result is set, and any remaining events stay in SDL's queue.
            while (dialog.result() < 0 && SDL_PollEvent(&e))
                deliver(e, *env, dialog);
            driver->beginScene(true, true, 0xFFD4D0C8);
            env->drawAll();
            // The hook runs after drawAll and before endScene, so it sees the finished frame
            // before it is shown.
            if (frameHook())
                frameHook()(frame, *env);
            driver->endScene();
            // The 10 ms sleep, along with vsync, keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result = dialog.result();
        // The receiver is detached before the environment is dropped, because the dialog ends with
        // this block.
        env->setUserEventReceiver(nullptr);
        env->drop();
    }
    // The driver is dropped only after the environment that drew with it.
    driver->drop();
    SDL_DestroyWindow(window);
    if (screenSaver)
        SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result == 0;
}

} // namespace marrow
