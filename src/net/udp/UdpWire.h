#pragma once
// What UDP peers put on the wire besides ENet's own protocol.
//
// Connected traffic: every ENet packet starts with one kind byte (EWireKind). User packets
// ride the ENet channel of their reliability; the peer's own messages (hello, receipt acks,
// plugin messages) ride the control channel, reliable; clock probes ride the unreliable one.
//
// Offline datagrams (unconnected ping and pong, NAT punches) share the socket with ENet: one
// id byte, then OFFLINE_MAGIC, then the message. ENet never sends the magic at that place.
#include <cstddef>
#include <cstdint>

namespace kiln::net::wire {

enum EWireKind : uint8_t {
    WK_DATA = 0,         // user bytes
    WK_DATA_RECEIPT = 1, // u32 receipt, user bytes; answered with WK_RECEIPT_ACK
    WK_RECEIPT_ACK = 2,  // u32 receipt
    WK_HELLO = 3,        // u64 GUID, u64 sender clock
    WK_TIME_PING = 4,    // u64 sender clock
    WK_TIME_PONG = 5,    // u64 echoed clock, u64 responder clock
    WK_PLUGIN = 6,       // plugin id byte, plugin message
};

// ENet channels, one per delivery promise.
enum EChannel : uint8_t {
    CH_RELIABLE_ORDERED = 0,
    CH_RELIABLE = 1,
    CH_RELIABLE_SEQUENCED = 2,
    CH_UNRELIABLE_SEQUENCED = 3,
    CH_UNRELIABLE = 4,
    CH_CONTROL = 5,
    CHANNEL_COUNT = 6
};

// ENet connect data: both ends must speak this protocol.
constexpr uint32_t PROTOCOL_MAGIC = 0x4D525531; // "MRU1"

// ENet disconnect data: why a connection ends.
enum EDisconnectReason : uint32_t {
    DR_TIMEOUT = 0, // ENet's own (the peer stopped answering)
    DR_GRACEFUL = 1,
    DR_SERVER_FULL = 2,
    DR_INCOMPATIBLE = 3,
    DR_NO_HELLO = 4,
    DR_PROTOCOL_ERROR = 5,
    DR_ALREADY_CONNECTED = 6,
};

constexpr uint8_t OFFLINE_MAGIC[16] = {0x4D, 0x52, 0x57, 0x55, 0x44, 0x50, 0x00, 0xFF,
                                       0x9A, 0x3C, 0x71, 0xE2, 0x05, 0xB8, 0x6D, 0x13};
constexpr size_t OFFLINE_HEADER = 1 + sizeof OFFLINE_MAGIC;

// Offline message ids (the first byte).
enum EOfflineId : uint8_t {
    OFF_PING = 1,      // ID_UNCONNECTED_PING: u64 clock, u64 GUID, u64 nonce
    OFF_PING_OPEN = 2, // the same, answered only while incoming connections are free
    OFF_PONG = 28,     // ID_UNCONNECTED_PONG: u64 echoed clock, u64 GUID, u64 echoed nonce, response
    OFF_NAT_PUNCH = 200,       // u64 GUID, u64 session nonce
    OFF_NAT_PUNCH_REPLY = 201, // u64 GUID, u64 session nonce
};

inline void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | p[i];
    return v;
}
inline uint64_t getU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace kiln::net::wire
