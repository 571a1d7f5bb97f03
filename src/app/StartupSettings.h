#pragma once
#include <string>

namespace marrow::settings {

// "DX9" (exactly) is 3, "NULL" is 0 (headless), anything else 4 (OpenGL).
int driverTypeFromName(const std::string& name);

} // namespace marrow::settings
