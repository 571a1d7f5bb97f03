#pragma once
#include "device/DeviceServices.h"

namespace kiln {
class IBrindleDevice;
}

namespace brindle::gui {

// The GUI environment for a device: its file system, video driver, OS operator and timer.
// New object with one reference.
kiln::gui::IDeviceGUIEnvironment* createGUIEnvironment(kiln::IBrindleDevice& device);

} // namespace brindle::gui
