/*
 * Asks the engine device for its network device named HTTP_DEVICE_NAME and returns it as an
 * INetworkDevice.
 */
#include "net/HTTPDevice.h"

#include "device/IBrindleDevice.h"

namespace kiln::net {

INetworkDevice* getHTTPDevice(IBrindleDevice* device) {
    if (!device)
        return nullptr;
    return dynamic_cast<INetworkDevice*>(device->getNetworkDevice(HTTP_DEVICE_NAME, 1));
}

} // namespace kiln::net
