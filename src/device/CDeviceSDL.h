#pragma once
#include <cstdint>

#include "device/CClickCounter.h"
#include "device/CDeviceStub.h"

struct SDL_Window;
union SDL_Event;

namespace brindle {

class CCursorControl;

// The device on SDL2: the window, its message pump and the translation of SDL events into
// event records (Windows virtual-key codes, UTF-16 characters, own click counting), full-screen
// switching over SDL's display modes, and the SDL joystick driver.
//
// Driver type 0 is a headless run: no window and no SDL video at all; SIGINT and SIGTERM then
// post the quit command (application command 1) so the game still ends through its normal path.
// A second signal lets that closing finish; a third ends the process at once.
class CDeviceSDL : public CDeviceStub {
public:
    CDeviceSDL(const char* version, kiln::event::IEventReceiver* receiver = nullptr);
    ~CDeviceSDL() override;

    bool createWindow(const kiln::Size2i& size, int bits, bool fullscreen, bool stencil, bool vsync,
                      int iconResourceId) override;
    bool run() override;
    bool swapBuffers() override;
    bool setFullscreen(bool on) override;
    void setWindowSize(const kiln::Size2i& size) override;
    kiln::CVideoModeList* getVideoModeList() override;
    void setWindowCaption(const kiln::stringw& text) override;
    void moveWindow(int x, int y) override;
    bool isWindowActive() const override;
    void closeDevice() override;
    void setResizable(bool on) override;
    void* getNativeWindow() const override { return m_window; }

    // Turns one SDL event into event records; run() calls it for every pending event.
    void handleEvent(const SDL_Event& event);
    bool isHeadless() const { return m_window == nullptr; }

protected:
    kiln::input::IJoystickDriver* createJoystickDriver() override;

private:
    bool switchMode(bool fullscreen, bool closest);
    bool enterFullscreen(const kiln::Size2i& target, bool allowClosest, kiln::Size2i* chosen);
    kiln::Size2i readClientSize() const;
    void handleResize();
    void installQuitSignals();
    void restoreQuitSignals();

    void onKeyDown(const SDL_Event& e);
    void onKeyUp(const SDL_Event& e);
    void onTextInput(const SDL_Event& e);
    // Whether a mouse position (window coordinates, signed) lies on the client area.
    bool isOverClientArea(int x, int y) const;
    void onMouseMotion(const SDL_Event& e);
    void onMouseButton(const SDL_Event& e, bool down);
    void onMouseWheel(const SDL_Event& e);
    void deliverKey(int kind, int keyCode, uint16_t character, uint16_t modifiers);
    void deliverMouse(int kind, int x, int y, int clicks, float wheel = 0.f);

    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
    bool m_videoInitialized = false;
    bool m_signalsInstalled = false;
    bool m_quitSignalPosted = false;
    bool m_quit = false;
    bool m_resizePending = false;
    bool m_active = true;
    bool m_minimized = false;
    bool m_displayChanged = false;
    kiln::Size2i m_currentSize;
    kiln::Size2i m_savedSize;
    CCursorControl* m_cursor = nullptr; // the same object as m_cursorControl
    CClickCounter m_clicks;
};

// Creates the window device; the application calls this first.
kiln::IBrindleDevice* createDevice(const char* version, kiln::event::IEventReceiver* receiver = nullptr);

} // namespace brindle
