#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "device/IJoystickDriver.h"

namespace brindle::input {

// The state of one controller as the scripts see it.
struct SJoystickRecord {
    bool connected = false;
    std::array<uint8_t, 128> buttons{};
    float x = 0.f, y = 0.f, z = 0.f;
};

// A joystick driver without controllers. Subclasses fill the records; the queries here answer
// from them.
class CJoystickNullDriver : public kiln::input::IJoystickDriver {
public:
    static constexpr int kFirstPad = 16;
    static constexpr int kPadCount = 4;

    int getJoystickCount() const override { return static_cast<int>(m_joysticks.size()); }
    bool isButtonPressed(int joystick, int button) const override;
    kiln::input::SJoystickAxes getAxes(int joystick) const override;
    void setVibration(int, int, int) override {}
    void poll(kiln::IBrindleDevice&) override {}

protected:
    // The record of a joystick number, or null for numbers that name none.
    const SJoystickRecord* record(int joystick) const;

    std::vector<SJoystickRecord> m_joysticks;         // numbers 0, 1, ...
    std::array<SJoystickRecord, kPadCount> m_pads{};  // numbers 16..19
};

} // namespace brindle::input
