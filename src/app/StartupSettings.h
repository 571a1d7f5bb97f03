#pragma once
#include <string>

#include "core/Math2D.h"
#include "device/IBrindleDevice.h"

namespace marrow::settings {

// What the game main needs from the settings file before the window exists.
struct SStartupSettings {
    kiln::Size2i screenSize{800, 600};
    bool fullscreen = false;
    std::string driver = "OpenGL";
};

// Reads screen size, full screen and driver from "marrow.cfg" in the game root. Missing or bad
// values keep their defaults (800 x 600, windowed, "OpenGL") and are logged.
SStartupSettings readStartupSettings(kiln::IBrindleDevice& device);

// "DX9" (exactly) is 3, "NULL" is 0 (headless), anything else 4 (OpenGL).
int driverTypeFromName(const std::string& name);

} // namespace marrow::settings
