/*
 * Maps the configured driver name to the engine's numeric driver type.
 */
#include "app/StartupSettings.h"

namespace marrow::settings {

int driverTypeFromName(const std::string& name) {
    if (name == "DX9")
        return 3;
    if (name == "NULL")
        return 0;
    return 4;
}

} // namespace marrow::settings
