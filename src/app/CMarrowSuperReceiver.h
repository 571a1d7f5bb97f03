#pragma once
#include "core/IEventReceiver.h"
#include "device/IBrindleDevice.h"

namespace marrow {

// The application's own keys, ahead of the game: F11 (released) takes a screenshot, ALT+ENTER
// toggles full screen. Subscribes itself to the global list when constructed, so it is the
// first subscriber.
class CMarrowSuperReceiver : public kiln::event::IEventReceiver {
public:
    explicit CMarrowSuperReceiver(kiln::IBrindleDevice* device);
    bool OnEvent(const kiln::event::SEvent& event) override;

private:
    kiln::IBrindleDevice* m_device; // borrowed
};

} // namespace marrow
