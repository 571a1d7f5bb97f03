#pragma once
#include "device/DeviceServices.h"

namespace brindle::video {

// Makes the driver for params.driverType: 0 the null driver, 3 and 4 OpenGL (3 first warns
// that Direct3D 9 does not exist here). Null (with a log line) on failure or an
// unknown type. Install it as kiln::deviceFactories().createVideoDriver.
kiln::video::IDeviceVideoDriver* createVideoDriver(const kiln::SVideoDriverParams& params);

} // namespace brindle::video
