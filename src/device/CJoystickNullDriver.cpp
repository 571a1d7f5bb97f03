/*
 * Answers joystick queries from the records a subclass fills. Numbers from 0 up to the joystick
 * count look up m_joysticks, and numbers 16 to 19 look up the four pad records. Any other number
 * reads as released buttons and zero axes.
 */
#include "device/CJoystickNullDriver.h"

namespace brindle::input {

const SJoystickRecord* CJoystickNullDriver::record(int joystick) const {
    if (joystick >= 0 && joystick < static_cast<int>(m_joysticks.size()))
        return &m_joysticks[static_cast<size_t>(joystick)];
    if (joystick >= kFirstPad && joystick < kFirstPad + kPadCount)
        return &m_pads[static_cast<size_t>(joystick - kFirstPad)];
    return nullptr;
}

bool CJoystickNullDriver::isButtonPressed(int joystick, int button) const {
    const SJoystickRecord* r = record(joystick);
    // Buttons outside 0..127 read as released.
    if (!r || button < 0 || button >= static_cast<int>(r->buttons.size()))
        return false;
    return r->buttons[static_cast<size_t>(button)] != 0;
}

kiln::input::SJoystickAxes CJoystickNullDriver::getAxes(int joystick) const {
    const SJoystickRecord* r = record(joystick);
    if (!r)
        return {};
    return {r->x, r->y, r->z};
}

} // namespace brindle::input
