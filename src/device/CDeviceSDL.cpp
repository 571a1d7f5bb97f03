#include "device/CDeviceSDL.h"

#include <SDL.h>

#include <csignal>

#include "core/CEventSubscriberList.h"
#include "core/ILogger.h"
#include "device/CCursorControl.h"
#include "device/COSOperator.h"
#include "device/CSDLJoystickDriver.h"
#include "device/GLDriverModules.h"
#include "device/KeyTranslation.h"
#include "io/IFileSystem.h"

namespace brindle {

using namespace kiln;
using event::SEvent;

namespace {

volatile std::sig_atomic_t g_quitSignal = 0;
volatile std::sig_atomic_t g_quitSignalCount = 0;
struct sigaction g_oldInt, g_oldTerm;

// The first signal asks the game to quit (its gameClose runs). A second one changes nothing:
// GNU timeout sends TERM to the child and then to its whole group, so two arrive together and
// the closing must not be cut short. The third ends the process the usual way, in case the
// game does not stop.
extern "C" void onQuitSignal(int sig) {
    g_quitSignal = 1;
    g_quitSignalCount = g_quitSignalCount + 1;
    if (g_quitSignalCount >= 3) {
        struct sigaction usual {};
        usual.sa_handler = SIG_DFL;
        sigemptyset(&usual.sa_mask);
        sigaction(sig, &usual, nullptr);
        raise(sig);
    }
}

constexpr uint16_t kShift = 1, kControl = 2;

uint16_t modifierBits(uint16_t sdlMod) {
    uint16_t bits = 0;
    if (sdlMod & KMOD_SHIFT)
        bits |= kShift;
    if (sdlMod & KMOD_CTRL)
        bits |= kControl;
    return bits;
}

// ALT as Windows treats it for system keys. AltGr (reported as right ALT with the mode
// modifier on some layouts) types characters and is not a system-key modifier.
bool systemAltDown(uint16_t sdlMod) {
    if (sdlMod & KMOD_LALT)
        return true;
    return (sdlMod & KMOD_RALT) && !(sdlMod & KMOD_MODE);
}

int buttonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

} // namespace

IBrindleDevice* createDevice(const char* version, event::IEventReceiver* receiver) {
    return new CDeviceSDL(version, receiver);
}

CDeviceSDL::CDeviceSDL(const char* version, event::IEventReceiver* receiver) : CDeviceStub(version, receiver) {
    const stringw description = buildOperatingSystemDescription();
    m_osOperator = new COSOperator(description);
    logText(description, ELL_INFORMATION);
}

CDeviceSDL::~CDeviceSDL() {
    // The subsystems (the video driver above all) go before the window they draw into.
    releaseSubsystems();
    m_cursor = nullptr;
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_videoInitialized)
        SDL_QuitSubSystem(SDL_INIT_VIDEO); // also restores a changed display mode
    restoreQuitSignals();
}

void CDeviceSDL::installQuitSignals() {
    if (m_signalsInstalled)
        return;
    g_quitSignal = 0;
    g_quitSignalCount = 0;
    m_quitSignalPosted = false;
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    // One handler at a time, so the count of INT and TERM together stays exact.
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);
    m_signalsInstalled = true;
}

void CDeviceSDL::restoreQuitSignals() {
    if (!m_signalsInstalled)
        return;
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    m_signalsInstalled = false;
}

bool CDeviceSDL::createWindow(const Size2i& size, int bits, bool fullscreen, bool stencil, bool vsync,
                              int iconResourceId) {
    if (m_window || m_videoDriver) {
        logText("The window exists already.", ELL_WARNING);
        return m_videoDriver != nullptr;
    }
    SVideoDriverParams params;
    params.driverType = m_driverType;
    params.size = size;
    params.bits = bits;
    params.fullscreen = fullscreen;
    params.stencil = stencil;
    params.vsync = vsync;
    params.device = this;
    params.fileSystem = m_fileSystem;

    if (m_driverType == 0) {
        params.fullscreen = false;
        installQuitSignals();
        if (auto* os = dynamic_cast<COSOperator*>(m_osOperator))
            os->setInteractive(false);
    } else {
        // SDL follows a held button outside the window and reports true (signed) positions
        // there; the device needs them to tell outside from the window's edge, which SDL
        // clamps to when it does not follow the pointer (see isOverClientArea).
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logFormat(ELL_ERROR, "Could not start SDL video: %s (\"driver = NULL;\" in marrow.cfg runs without a window)", SDL_GetError());
            return false;
        }
        m_videoInitialized = true;
        // Asked for before the window exists, because on X11 they choose the window's visual.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil ? 8 : 0);
        m_window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        keepGLDriverModulesLoadedForLeakCheck();
        if (!m_window) {
            logFormat(ELL_ERROR, "Could not create the window: %s", SDL_GetError());
            return false;
        }
        m_windowId = SDL_GetWindowID(m_window);
        params.window = m_window;
        (void)iconResourceId; // there are no icon resources on this platform
        if (fullscreen) {
            Size2i chosen;
            if (!enterFullscreen(size, true, &chosen)) {
                logText("Could not switch to full screen; staying in a window.", ELL_WARNING);
                params.fullscreen = false;
            }
        }
    }

    m_currentSize = m_savedSize = size;
    m_cursor = new CCursorControl(size, m_window);
    m_cursorControl = m_cursor;
    createVideoDriver(params);
    createGUIAndScene();
    return m_videoDriver != nullptr;
}

// Puts the window into a full-screen display mode of the target size, or with allowClosest the
// nearest one by aspect ratio. chosen receives the mode used.
bool CDeviceSDL::enterFullscreen(const Size2i& target, bool allowClosest, Size2i* chosen) {
    if (!m_window)
        return false;
    const std::vector<SVideoMode>& modes = getVideoModeList()->getModes();
    int index = findExactMode(modes, target);
    if (index < 0 && allowClosest)
        index = chooseClosestMode(modes, target);
    if (index < 0)
        return false;
    SDL_DisplayMode mode{};
    mode.w = modes[static_cast<size_t>(index)].size.width;
    mode.h = modes[static_cast<size_t>(index)].size.height;
    if (SDL_SetWindowDisplayMode(m_window, &mode) != 0 || SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0) {
        logFormat(ELL_ERROR, "An unknown error occured while changing to fullscreen. (%s)", SDL_GetError());
        return false;
    }
    m_displayChanged = true;
    if (chosen)
        *chosen = modes[static_cast<size_t>(index)].size;
    return true;
}

bool CDeviceSDL::run() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handleEvent(e);
    }
    if (g_quitSignal && m_signalsInstalled && !m_quitSignalPosted) {
        g_quitSignal = 0;
        m_quitSignalPosted = true; // later signals must not start the closing again
        SEvent quit(event::EET_APPLICATION);
        quit.application.code = event::EAC_QUIT;
        // Through the end-of-frame queue, like the script's own quit request.
        if (event::CEventSubscriberList* list = event::CEventSubscriberList::getGlobal())
            list->postEvent(quit);
        else
            postEventFromUser(quit);
    }
    if (m_quit)
        return false;
    if (m_resizePending)
        handleResize();
    if (m_joystickDriver)
        m_joystickDriver->poll(*this);
    return true;
}

Size2i CDeviceSDL::readClientSize() const {
    if (!m_window || m_minimized)
        return {0, 0};
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(m_window, &w, &h);
    return {w, h};
}

void CDeviceSDL::handleResize() {
    const Size2i client = readClientSize();
    if (client.width < 2 || client.height < 2) {
        logFormat(ELL_INFORMATION, "Ignoring resize opetation to (%d %d)", client.width, client.height);
    } else {
        logFormat(ELL_INFORMATION, "Resizing window (%d %d)", client.width, client.height);
        if (m_videoDriver)
            m_videoDriver->onResize(client);
        if (m_cursor)
            m_cursor->setWindowSize(client);
    }
    SEvent e(event::EET_WINDOW);
    e.window.kind = event::EWK_RESIZED;
    const Size2i render = m_videoDriver ? m_videoDriver->getRenderScreenSize() : client;
    e.window.width = render.width;
    e.window.height = render.height;
    m_resizePending = false;
    postEventFromUser(e);
}

void CDeviceSDL::handleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (!m_window || e.window.windowID != m_windowId)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // The window stays until the device goes, because the video driver draws into it;
            // hidden, it looks closed, and run() reports the end from now on.
            SDL_HideWindow(m_window);
            m_quit = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_resizePending = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_minimized = true;
            m_resizePending = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (m_minimized)
                m_resizePending = true;
            m_minimized = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_active = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_active = false;
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        onKeyDown(e);
        break;
    case SDL_KEYUP:
        onKeyUp(e);
        break;
    case SDL_TEXTINPUT:
        onTextInput(e);
        break;
    case SDL_MOUSEMOTION:
        onMouseMotion(e);
        break;
    case SDL_MOUSEBUTTONDOWN:
        onMouseButton(e, true);
        break;
    case SDL_MOUSEBUTTONUP:
        onMouseButton(e, false);
        break;
    case SDL_MOUSEWHEEL:
        onMouseWheel(e);
        break;
    default:
        break;
    }
}

void CDeviceSDL::deliverKey(int kind, int keyCode, uint16_t character, uint16_t modifiers) {
    SEvent e(event::EET_KEY);
    e.key.kind = kind;
    e.key.keyCode = keyCode;
    e.key.character = character;
    e.key.shift = (modifiers & kShift) ? 1 : 0;
    e.key.control = (modifiers & kControl) ? 1 : 0;
    postEventFromUser(e);
}

void CDeviceSDL::onKeyDown(const SDL_Event& e) {
    const int vk = translateKey(e.key.keysym.sym, e.key.keysym.scancode);
    if (vk == 0)
        return;
    const uint16_t mod = e.key.keysym.mod;
    const uint16_t mods = modifierBits(mod);
    const bool alt = systemAltDown(mod);
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // Keys typed with ALT are system keys: ALT+ENTER asks for full screen, ALT itself and the
    // other ALT combinations reach no one.
    if (vk == VK_MENU)
        return;
    if (alt && !ctrl) {
        if (vk == VK_RETURN)
            deliverKey(event::EKK_FULLSCREEN_TOGGLE, vk, 0, mods);
        return;
    }
    deliverKey(event::EKK_PRESSED, vk, 0, mods);
    if (vk == VK_V && ctrl)
        deliverKey(event::EKK_PASTE, vk, 0, mods);
    if (vk == VK_RETURN && alt)
        deliverKey(event::EKK_FULLSCREEN_TOGGLE, vk, 0, mods);
    // These keys type control characters that text input does not report.
    if (!ctrl && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        deliverKey(event::EKK_CHARACTER, vk, static_cast<uint16_t>(vk), mods);
}

void CDeviceSDL::onKeyUp(const SDL_Event& e) {
    const int vk = translateKey(e.key.keysym.sym, e.key.keysym.scancode);
    if (vk == 0 || vk == VK_MENU)
        return;
    deliverKey(event::EKK_RELEASED, vk, 0, modifierBits(e.key.keysym.mod));
}

void CDeviceSDL::onTextInput(const SDL_Event& e) {
    const uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
    if (systemAltDown(mod) && !(mod & KMOD_CTRL))
        return;
    const stringw units = utf8ToUtf16(e.text.text);
    for (char16_t unit : units)
        deliverKey(event::EKK_CHARACTER, unit, unit, modifierBits(mod));
}

void CDeviceSDL::deliverMouse(int kind, int x, int y, int clicks, float wheel) {
    SEvent e(event::EET_MOUSE);
    e.mouse.kind = kind;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.clicks = clicks;
    e.mouse.wheel = wheel;
    postEventFromUser(e);
}

bool CDeviceSDL::isOverClientArea(int x, int y) const {
    if (!m_window)
        return true;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return x >= 0 && y >= 0 && x < w && y < h;
}

// The window does not capture the mouse: what happens outside it is not its business. SDL
// (and the X server's implicit grab) keep reporting a held button's drag and its release
// outside; those are dropped, and a release missed that way is reported on the first move
// back over the window.
void CDeviceSDL::onMouseMotion(const SDL_Event& e) {
    const int x = e.motion.x, y = e.motion.y;
    if (!isOverClientArea(x, y))
        return;
    // A button released outside the window sends no release; the first move back over the
    // window reports it before the move itself.
    static const uint32_t masks[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
    if (m_cursor) {
        for (int b = 0; b < 3; ++b) {
            if (m_cursor->isButtonDown(b) && !(e.motion.state & masks[b])) {
                m_cursor->setButtonDown(b, false);
                const int clicks = m_clicks.press(b, x, y, e.motion.timestamp);
                deliverMouse(event::EMK_LEFT_RELEASED + b, x, y, clicks);
            }
        }
    }
    deliverMouse(event::EMK_MOVED, x, y, 0);
}

void CDeviceSDL::onMouseButton(const SDL_Event& e, bool down) {
    const int b = buttonIndex(e.button.button);
    if (b < 0)
        return;
    const int x = e.button.x, y = e.button.y;
    if (!isOverClientArea(x, y))
        return;
    if (m_cursor)
        m_cursor->setButtonDown(b, down);
    if (down)
        deliverMouse(event::EMK_LEFT_PRESSED + b, x, y, m_clicks.press(b, x, y, e.button.timestamp));
    else
        deliverMouse(event::EMK_LEFT_RELEASED + b, x, y, m_clicks.current());
}

void CDeviceSDL::onMouseWheel(const SDL_Event& e) {
    float notches = e.wheel.preciseY;
    if (notches == 0.f)
        return; // sideways scrolling has no event of its own
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    deliverMouse(event::EMK_WHEEL, e.wheel.mouseX, e.wheel.mouseY, 1, notches);
}

bool CDeviceSDL::swapBuffers() {
    if (m_window)
        SDL_GL_SwapWindow(m_window);
    return true;
}

bool CDeviceSDL::setFullscreen(bool on) {
    if (!m_videoDriver || !m_window || m_videoDriver->isFullscreen() == on)
        return true;
    if (switchMode(on, false)) {
        if (on)
            m_savedSize = m_currentSize;
        return true;
    }
    if (on) {
        if (switchMode(true, true))
            return true;
        return switchMode(false, false);
    }
    return true;
}

bool CDeviceSDL::switchMode(bool fullscreen, bool closest) {
    if (!m_window || !m_videoDriver)
        return false;
    const Size2i target = closest ? m_savedSize : m_currentSize;
    if (fullscreen) {
        Size2i chosen;
        if (!enterFullscreen(target, closest, &chosen))
            return false;
        if (closest)
            m_videoDriver->onResize(chosen);
    } else {
        SDL_SetWindowFullscreen(m_window, 0);
    }
    if (!m_videoDriver->setFullscreen(fullscreen))
        return false;
    if (fullscreen) {
        if (closest)
            m_currentSize = m_savedSize;
    } else {
        // The window first: an OpenGL driver takes its size from the drawable.
        SDL_SetWindowSize(m_window, m_currentSize.width, m_currentSize.height);
        SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        m_videoDriver->onResize(m_currentSize);
    }
    if (m_cursor)
        m_cursor->setWindowSize(m_currentSize);
    return true;
}

void CDeviceSDL::setWindowSize(const Size2i& size) {
    m_currentSize = size;
    if (m_window && m_videoDriver)
        switchMode(m_videoDriver->isFullscreen(), false);
    if (m_videoDriver)
        m_videoDriver->onResize(size);
    // The camera's projection takes width / height; the inverse would squash the 3D view.
    if (m_sceneManager && size.width > 0 && size.height > 0)
        m_sceneManager->setActiveCameraAspectRatio(static_cast<float>(size.width) / static_cast<float>(size.height));
}

CVideoModeList* CDeviceSDL::getVideoModeList() {
    // A headless run has no display to ask.
    if (m_videoModes.empty() && m_videoInitialized) {
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0)
                m_videoModes.addMode({mode.w, mode.h}, SDL_BYTESPERPIXEL(mode.format) * 8);
        }
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            m_videoModes.setDesktop({desktop.w, desktop.h}, SDL_BYTESPERPIXEL(desktop.format) * 8);
    }
    return &m_videoModes;
}

void CDeviceSDL::setWindowCaption(const stringw& text) {
    if (m_window)
        SDL_SetWindowTitle(m_window, utf16ToUtf8(text).c_str());
}

void CDeviceSDL::moveWindow(int x, int y) {
    if (!m_window || !m_videoDriver || m_videoDriver->isFullscreen())
        return;
    SDL_SetWindowPosition(m_window, x, y);
}

bool CDeviceSDL::isWindowActive() const {
    if (!m_window)
        return true;
    return m_active && !m_minimized && !m_quit;
}

void CDeviceSDL::closeDevice() {
    if (m_window)
        SDL_HideWindow(m_window);
    m_quit = true;
}

void CDeviceSDL::setResizable(bool on) {
    if (!m_window || !m_videoDriver || m_videoDriver->isFullscreen())
        return;
    // SDL keeps the client size when the frame changes, so the driver's size stays as it is.
    SDL_SetWindowResizable(m_window, on ? SDL_TRUE : SDL_FALSE);
}

kiln::input::IJoystickDriver* CDeviceSDL::createJoystickDriver() {
    auto* driver = new input::CSDLJoystickDriver();
    driver->initialize(); // without SDL joystick support it simply has no controllers
    return driver;
}

} // namespace brindle
