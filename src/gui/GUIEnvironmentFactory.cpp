/*
 * Builds a CGUIEnvironment from a device's file system, video driver, OS operator and timer. The
 * driver goes through dynamic_cast, so a driver of another type arrives as null.
 */
#include "gui/GUIEnvironmentFactory.h"

#include "device/IBrindleDevice.h"
#include "gui/CGUIEnvironment.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

kiln::gui::IDeviceGUIEnvironment* createGUIEnvironment(kiln::IBrindleDevice& device) {
    auto* driver = dynamic_cast<kiln::video::IVideoDriver*>(device.getVideoDriver());
    return new CGUIEnvironment(device.getFileSystem(), driver, device.getOSOperator(), device.getTimer());
}

} // namespace brindle::gui
