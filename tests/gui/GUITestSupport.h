#pragma once
// A real window device with the application's subsystems (the GUI environment among them):
// tests drive it with SDL events through the device's event path and read the frame back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DeviceFactories.h"
#include "core/IEventReceiver.h"
#include "device/CDeviceSDL.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "video/CVideoOpenGL.h"
#include "video/IVideoDriver.h"

namespace guitest {

using namespace kiln;
using namespace kiln::gui;
using namespace kiln::event;

// What reaches the game: GUI events climbing out of the tree and input nobody consumed.
struct EventLog : IEventReceiver {
    std::vector<SEvent> events;
    bool OnEvent(const SEvent& e) override {
        events.push_back(e);
        return false;
    }
    // GUI events of a kind (any caller when caller is null).
    int count(int32_t kind, const void* caller = nullptr) const {
        int n = 0;
        for (const SEvent& e : events)
            n += e.type == EET_GUI && e.gui.kind == kind && (!caller || e.gui.caller == caller);
        return n;
    }
    int countInput(int32_t type) const {
        int n = 0;
        for (const SEvent& e : events)
            n += e.type == type;
        return n;
    }
    void clear() { events.clear(); }
};

class GUIDevice {
public:
    // driverType 0: null driver, no window; 4: OpenGL on SDL's offscreen driver.
    explicit GUIDevice(int driverType = 0, int width = 320, int height = 240) {
        marrow::installDeviceFactories();
        device = new brindle::CDeviceSDL("0.7");
        device->setDriverType(driverType);
        if (!device->createWindow({width, height}, 32, false, false, false, 101))
            return;
        driver = dynamic_cast<video::IVideoDriver*>(device->getVideoDriver());
        env = dynamic_cast<IGUIEnvironment*>(device->getGUIEnvironment());
        device->setEventReceiver(&log);
    }
    ~GUIDevice() {
        device->drop();
        kiln::deviceFactories() = kiln::SDeviceFactories{};
    }
    GUIDevice(const GUIDevice&) = delete;
    GUIDevice& operator=(const GUIDevice&) = delete;

    bool ready() const { return env && driver; }
    IGUIElement* root() { return env->getRootGUIElement(); }

    // The default skin that the build makes with our sprite package tool.
    bool loadSkin() {
        video::ISpritePackage* package = driver->getSpritePackage(std::string(MARROW_BINARY_DIR) + "/content/guiskin.spr");
        if (!package)
            return false;
        env->getSkin()->setSpritePackage(package);
        return true;
    }

    void move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = m_buttons;
        device->handleEvent(e);
    }
    void button(int x, int y, bool down, uint8_t which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        e.button.timestamp = m_time += 50; // close enough together to count as a double click
        const uint32_t mask = SDL_BUTTON(which);
        m_buttons = down ? (m_buttons | mask) : (m_buttons & ~mask);
        device->handleEvent(e);
    }
    // A move to the point, then press and release there.
    void click(int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        move(x, y);
        button(x, y, true, which);
        button(x, y, false, which);
    }
    // Separated in time so that clicks do not add up to a double click.
    void pause() { m_time += 5000; }
    void wheel(float notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = int(notches);
        e.wheel.preciseY = notches;
        device->handleEvent(e);
    }
    void key(SDL_Keycode sym, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        device->handleEvent(e);
    }
    void tap(SDL_Keycode sym, uint16_t mod = 0) {
        key(sym, true, mod);
        key(sym, false, mod);
    }
    void type(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        device->handleEvent(e);
    }

    // Draws the GUI into the back buffer (not presented) so that it can be read back.
    void render(video::ArgbColor clear = 0xFF000000) {
        driver->beginScene(true, true, clear);
        env->drawAll();
    }
    void endFrame() { driver->endScene(); }
    uint32_t pixel(int x, int y) {
        auto* gl = dynamic_cast<brindle::video::CVideoOpenGL*>(driver);
        return gl ? gl->readPixels(Rect2i(x, y, x + 1, y + 1)).at(0) : 0;
    }

    brindle::CDeviceSDL* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    IGUIEnvironment* env = nullptr;
    EventLog log;

private:
    uint32_t m_buttons = 0;
    uint32_t m_time = 1000;
};

inline bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace guitest
