#pragma once
// The raw text network device both HTTP handlers talk through, and the events the connection
// handler reports to its result receiver (network events beyond the device's own kinds).
#include <cstdint>

#include "net/INetworkDevice.h"

namespace kiln {
class IBrindleDevice;
}

namespace kiln::net {

constexpr const char* HTTP_DEVICE_NAME = "HTTPPrimDev";

enum EHTTPEventKind : int32_t {
    // data: the body (with a terminating zero after it); value: its length in bytes
    ENE_HTTP_BODY = 9,
    // value: the HTTP status, or 0; data: "Unable to connect", "Error code" or "Interrupted"
    ENE_HTTP_FAILED = 10,
};

// The engine device's raw device "HTTPPrimDev" (created on first use), or null.
INetworkDevice* getHTTPDevice(IBrindleDevice* device);

} // namespace kiln::net
