/*
 * Converts GUIDs to and from decimal text, names the startup and connection-attempt results, and
 * provides the millisecond clock used for timestamps.
 */
#include "net/udp/PeerTypes.h"

#include <chrono>
#include <cstdlib>

namespace kiln::net {

std::string guidToString(RakGuid guid) { return std::to_string(guid); }

// Reads base 10 only. Text with no digits gives 0, and a value past 64 bits saturates to all ones,
// which equals UNASSIGNED_GUID.
RakGuid guidFromString(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

const char* getStartupResultName(int result) {
    // Indexed by the enumerator's value, so the entries must stay in the enum's order; slot 0 is
    // the success value.
    static const char* const names[] = {
        "",
        "RAKNET_ALREADY_STARTED",
        "INVALID_SOCKET_DESCRIPTORS",
        "INVALID_MAX_CONNECTIONS",
        "SOCKET_FAMILY_NOT_SUPPORTED",
        "SOCKET_PORT_ALREADY_IN_USE",
        "SOCKET_FAILED_TO_BIND",
        "SOCKET_FAILED_TEST_SEND",
        "FAILED_TO_CREATE_NETWORK_THREAD",
    };
    if (result < 0 || result >= static_cast<int>(sizeof names / sizeof names[0]))
        return "UNKNOWN_RESULT";
    return names[result];
}

const char* getConnectionAttemptResultName(int result) {
    static const char* const names[] = {
        "",
        "INVALID_PARAMETER",
        "CANNOT_RESOLVE_DOMAIN_NAME",
        "ALREADY_CONNECTED_TO_ENDPOINT",
        "CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS",
        "SECURITY_INITIALIZATION_FAILED",
    };
    if (result < 0 || result >= static_cast<int>(sizeof names / sizeof names[0]))
        return "UNKNOWN_RESULT";
    return names[result];
}

uint64_t getRakTime() {
    using namespace std::chrono;
    // Initialised once, on the first call, so that call returns about 0.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

} // namespace kiln::net
