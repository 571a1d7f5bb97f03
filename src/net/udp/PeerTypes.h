#pragma once
// Numbers shared by the UDP peer and its users: GUIDs, priorities, reliabilities, the results
// of starting a peer and of a connection attempt, and the millisecond clock of timestamps.
#include <cstdint>
#include <string>

namespace kiln::net {

// A peer's identity, chosen at random when it is created and exchanged on connect.
using RakGuid = uint64_t;
constexpr RakGuid UNASSIGNED_GUID = ~0ull;

// Decimal text of a GUID, and back (leading digits as strtoull reads them; garbage is 0).
std::string guidToString(RakGuid guid);
RakGuid guidFromString(const std::string& text);

enum EPacketPriority : int {
    IMMEDIATE_PRIORITY = 0, // leaves at once, from the caller's thread
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY, // these three leave with the network thread's next pass
    NUMBER_OF_PRIORITIES
};

enum EPacketReliability : int {
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
    UNRELIABLE_WITH_ACK_RECEIPT,
    RELIABLE_WITH_ACK_RECEIPT,
    RELIABLE_ORDERED_WITH_ACK_RECEIPT,
    NUMBER_OF_RELIABILITIES
};

enum EStartupResult : int {
    RAKNET_STARTED = 0,
    RAKNET_ALREADY_STARTED,
    INVALID_SOCKET_DESCRIPTORS,
    INVALID_MAX_CONNECTIONS,
    SOCKET_FAMILY_NOT_SUPPORTED,
    SOCKET_PORT_ALREADY_IN_USE,
    SOCKET_FAILED_TO_BIND,
    SOCKET_FAILED_TEST_SEND,
    FAILED_TO_CREATE_NETWORK_THREAD,
};

enum EConnectionAttemptResult : int {
    CONNECTION_ATTEMPT_STARTED = 0,
    INVALID_PARAMETER,
    CANNOT_RESOLVE_DOMAIN_NAME,
    ALREADY_CONNECTED_TO_ENDPOINT,
    CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS,
    SECURITY_INITIALIZATION_FAILED,
};

// Upper-case names of the failures; "" for success, "UNKNOWN_RESULT" outside the enumeration.
const char* getStartupResultName(int result);
const char* getConnectionAttemptResultName(int result);

// Milliseconds of a steady clock that starts near zero when the process first asks.
uint64_t getRakTime();

} // namespace kiln::net
