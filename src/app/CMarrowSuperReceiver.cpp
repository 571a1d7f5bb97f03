#include "app/CMarrowSuperReceiver.h"

#include "core/CEventSubscriberList.h"

namespace marrow {

using namespace kiln::event;

CMarrowSuperReceiver::CMarrowSuperReceiver(kiln::IBrindleDevice* device) : m_device(device) {
    subscribe(CEventSubscriberList::getGlobal());
}

bool CMarrowSuperReceiver::OnEvent(const SEvent& event) {
    if (event.type != EET_KEY)
        return false;
    if (event.key.kind == EKK_RELEASED && event.key.keyCode == 122) {
        // F11: the screenshot is written by the video driver ("Screen-<date>..." in the game
        // root) once the driver offers it; the key is consumed either way.
        return true;
    }
    if (event.key.kind == EKK_FULLSCREEN_TOGGLE && m_device) {
        if (kiln::video::IDeviceVideoDriver* driver = m_device->getVideoDriver())
            m_device->setFullscreen(!driver->isFullscreen());
        return false;
    }
    return false;
}

} // namespace marrow
