#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "device/CJoystickNullDriver.h"

typedef struct _SDL_Joystick SDL_Joystick;
typedef struct _SDL_GameController SDL_GameController;

namespace brindle::input {

// Joysticks through SDL: game controllers (the XInput class of pads) are joysticks 16..19 by
// player index with the pad button table; every other joystick found at start-up is numbered
// from 0 with its own buttons.
class CSDLJoystickDriver : public CJoystickNullDriver {
public:
    // The pad buttons in joystick button order 0..13: A, B, X, Y, left and right shoulder,
    // start, back, pad up, down, left, right, left and right stick press.
    static const std::array<int, 14> kPadButtons; // SDL_GameControllerButton values

    CSDLJoystickDriver();
    ~CSDLJoystickDriver() override;

    // Opens the controllers; false when SDL's joystick support cannot start (the driver then
    // has none).
    bool initialize();
    void poll(kiln::IBrindleDevice& device) override;
    void setVibration(int joystick, int leftMotor, int rightMotor) override;

private:
    void openNewPads();
    void pollJoystick(kiln::IBrindleDevice& device, size_t index);
    void pollPad(kiln::IBrindleDevice& device, size_t slot);

    bool m_initialized = false;
    std::vector<SDL_Joystick*> m_sdlJoysticks;           // parallel to m_joysticks
    std::array<SDL_GameController*, kPadCount> m_sdlPads{};
    std::array<uint32_t, kPadCount> m_rumbleSentAt{};
    std::array<std::pair<uint16_t, uint16_t>, kPadCount> m_rumble{};
    int m_knownDeviceCount = -1;
};

} // namespace brindle::input
