/*
 * Hands out one factory table, built on the first call and shared by the whole process.
 */
#include "device/DeviceServices.h"

namespace kiln {

SDeviceFactories& deviceFactories() {
    static SDeviceFactories factories;
    return factories;
}

} // namespace kiln
