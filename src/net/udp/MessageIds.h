#pragma once
// Packet ids: the first byte of every packet a UDP peer hands to its user. Ids 0..132 belong
// to the engine (notifications and its own messages); games number theirs from 133 on.
#include <cstdint>

namespace kiln::net {

enum EMessageId : uint8_t {
    ID_UNCONNECTED_PING = 1,
    ID_UNCONNECTED_PING_OPEN_CONNECTIONS = 2,
    ID_SND_RECEIPT_ACKED = 14,
    ID_SND_RECEIPT_LOSS = 15,
    ID_CONNECTION_REQUEST_ACCEPTED = 16,
    ID_CONNECTION_ATTEMPT_FAILED = 17,
    ID_ALREADY_CONNECTED = 18,
    ID_NEW_INCOMING_CONNECTION = 19,
    ID_NO_FREE_INCOMING_CONNECTIONS = 20,
    ID_DISCONNECTION_NOTIFICATION = 21,
    ID_CONNECTION_LOST = 22,
    ID_INCOMPATIBLE_PROTOCOL_VERSION = 25,
    ID_TIMESTAMP = 27,
    ID_UNCONNECTED_PONG = 28,
    ID_NAT_PUNCHTHROUGH_REQUEST = 60,
    ID_NAT_CONNECT_AT_TIME = 63,
    ID_NAT_TARGET_NOT_CONNECTED = 68,
    ID_NAT_TARGET_UNRESPONSIVE = 69,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 70,
    ID_NAT_ALREADY_IN_PROGRESS = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 72,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 73,
};

// The first id free for games.
constexpr int FIRST_USER_PACKET_ID = 133;

// The enumerator name of ids 0..132, "Unknown or user-defined" for any other.
const char* getPacketName(int id);

} // namespace kiln::net
