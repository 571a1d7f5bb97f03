#pragma once
#include "device/DeviceServices.h"

namespace marrow {

// Stand-ins for the GUI environment and scene manager so that the device, the
// state machine and the frame loop run before those subsystems exist. They draw nothing and
// consume no events; each is replaced by the real subsystem's factory.
class CPlaceholderGUIEnvironment : public kiln::gui::IDeviceGUIEnvironment {
public:
    bool OnEvent(const kiln::event::SEvent&) override { return false; }
    void setUserEventReceiver(kiln::event::IEventReceiver* receiver) override { m_userReceiver = receiver; }

private:
    kiln::event::IEventReceiver* m_userReceiver = nullptr;
};

class CPlaceholderSceneManager : public kiln::scene::IDeviceSceneManager {
public:
    bool OnEvent(const kiln::event::SEvent&) override { return false; }
    void setActiveCameraAspectRatio(float) override {}
};

// Fills kiln::deviceFactories() with the application's subsystems.
void installDeviceFactories();

} // namespace marrow
