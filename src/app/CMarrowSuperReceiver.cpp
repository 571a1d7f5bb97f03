/*
 * Handles the application's own keys on the global subscriber list. A released F11 writes a
 * screenshot and consumes the event. A fullscreen toggle flips the device's mode but returns
 * false, so later subscribers still see the key. Every other event passes on untouched.
 */
#include "app/CMarrowSuperReceiver.h"

#include "core/CEventSubscriberList.h"
#include "video/IVideoDriver.h"

namespace marrow {

using namespace kiln::event;

CMarrowSuperReceiver::CMarrowSuperReceiver(kiln::IBrindleDevice* device) : m_device(device) {
    subscribe(CEventSubscriberList::getGlobal());
}

bool CMarrowSuperReceiver::OnEvent(const SEvent& event) {
    if (event.type != EET_KEY)
        return false;
    if (event.key.kind == EKK_RELEASED && event.key.keyCode == 122) {
        // F11: the video driver writes "Screen-<date>-NN.jpg" into the game root.
        if (m_device)
            if (auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(m_device->getVideoDriver()))
                driver->writeScreenshot("", nullptr);
        return true;
    }
    if (event.key.kind == EKK_FULLSCREEN_TOGGLE && m_device) {
        if (kiln::video::IDeviceVideoDriver* driver = m_device->getVideoDriver())
            m_device->setFullscreen(!driver->isFullscreen());
        // Returning false lets the toggle key reach the game as well.
        return false;
    }
    return false;
}

} // namespace marrow
