#pragma once
#include "core/IUnknown.h"

namespace kiln {
class IBrindleDevice;
}

namespace kiln::input {

struct SJoystickAxes {
    float x = 0.f, y = 0.f, z = 0.f;
};

// Joystick numbers: ordinary joysticks 0, 1, ... in the order found at start-up; game pads
// (XInput-class controllers) 16..19 by player index. 4..15 are never used.
class IJoystickDriver : public IUnknown {
public:
    // Ordinary joysticks only; game pads are not counted.
    virtual int getJoystickCount() const = 0;
    virtual bool isButtonPressed(int joystick, int button) const = 0;
    // x and y in -1..1 (up is negative); z is always 0. Zero for unknown numbers.
    virtual SJoystickAxes getAxes(int joystick) const = 0;
    // Game pads only; motor speeds 0..65535.
    virtual void setVibration(int joystick, int leftMotor, int rightMotor) = 0;

    // Reads every controller and delivers a joystick event for each button change.
    virtual void poll(IBrindleDevice& device) = 0;
};

} // namespace kiln::input
