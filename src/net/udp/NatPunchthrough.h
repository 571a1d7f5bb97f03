#pragma once
// What the NAT punch-through client and its facilitator share: the facilitator's default
// address and port, and the plugin's message layout.
//
// A client connects to the facilitator like to any peer. openNat asks it for a target GUID;
// the facilitator tells both clients the other's address as it sees it, with a session nonce,
// and both send punch datagrams from their one socket until one gets through. The first
// datagram that arrives from the expected address with the expected GUID and nonce ends the
// session for its receiver (ID_NAT_PUNCHTHROUGH_SUCCEEDED); the side that asked then connects
// through the opened path. Silence for PUNCH_ATTEMPTS * PUNCH_INTERVAL_MS gives
// ID_NAT_PUNCHTHROUGH_FAILED.
#include <cstdint>
#include <string>

namespace kiln::net {

constexpr uint16_t NAT_PUNCHTHROUGH_PORT = 61111;
constexpr uint8_t NAT_PLUGIN_ID = 1;
constexpr int NAT_PUNCH_ATTEMPTS = 40;
constexpr uint64_t NAT_PUNCH_INTERVAL_MS = 100;

// The facilitator scripts use when they name none: a settings value, "127.0.0.1" until set.
std::string getDefaultNatPunchthroughServer();
void setDefaultNatPunchthroughServer(const std::string& host);

// Plugin messages (first byte), all GUIDs 64-bit, addresses as u32 host and u16 port:
//   ID_NAT_PUNCHTHROUGH_REQUEST  client -> facilitator: target GUID
//   ID_NAT_CONNECT_AT_TIME       facilitator -> client: other GUID, other address, u64 nonce,
//                                u8 1 for the side that asked
//   ID_NAT_TARGET_NOT_CONNECTED, ID_NAT_ALREADY_IN_PROGRESS   facilitator -> client: target GUID

} // namespace kiln::net
