#pragma once
#include "device/DeviceServices.h"

namespace marrow {

// Stand-in for the GUI environment so that the device, the state machine and the frame loop
// run before that subsystem exists. It draws nothing and consumes no events; it is replaced by
// the real subsystem's factory.
class CPlaceholderGUIEnvironment : public kiln::gui::IDeviceGUIEnvironment {
public:
    bool OnEvent(const kiln::event::SEvent&) override { return false; }
    void setUserEventReceiver(kiln::event::IEventReceiver* receiver) override { m_userReceiver = receiver; }

private:
    kiln::event::IEventReceiver* m_userReceiver = nullptr;
};

// Fills kiln::deviceFactories() with the application's subsystems.
void installDeviceFactories();

} // namespace marrow
