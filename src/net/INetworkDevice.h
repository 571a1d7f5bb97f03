#pragma once
#include <cstdint>

#include "core/IEventReceiver.h"
#include "core/Strings.h"
#include "device/DeviceServices.h"

namespace kiln::net {

// The id of a device's own connection: the host, as seen from a client.
constexpr int32_t SERVER_ID = 1000;

// Frame sizes (header included) a device accepts.
constexpr int32_t MIN_FRAME_SIZE = 4;
constexpr int32_t MAX_FRAME_SIZE = 16384;
// Raw devices deliver what arrives in pieces of at most this many bytes (receivers keep
// 16-bit signed lengths).
constexpr int32_t MAX_RAW_CHUNK = 32767;

// Protocol messages (bit 14 of the type marks them; game packets have it clear).
enum EProtocolMessage : int32_t {
    SPI_HELLO = 0x4000,
    SPI_CLIENT_INFO = 0x4001,
    SPI_PING = 0x4002,
    SPI_PONG = 0x4003,
    SPI_GOODBYE = 0x4004,
    SPI_COMPRESSED = 0x4005,
};
constexpr int32_t PROTOCOL_MESSAGE_BIT = 0x4000;

// Codes of SPI_HELLO.
enum EHelloCode : int32_t {
    HCSR_HELLO = 0,
    HCSR_WELCOME = 1,
    HCSR_SERVER_FULL = 2,
    HCSR_INCORRECT_VERSION = 3,
    HCSR_ERROR = 4,
};

// Kinds of network events (SEvent::network.kind).
enum ENetworkEventKind : int32_t {
    ENE_HOST_STARTED = 0,        // id 1000, data: device name (narrow)
    ENE_CLIENT_CONNECTED = 1,    // id, value: client id, data: player name (wide)
    ENE_CONNECTED = 2,           // value: the id the host assigned
    ENE_UNABLE_TO_CONNECT = 3,
    ENE_SERVER_FULL = 4,
    ENE_INCORRECT_VERSION = 5,
    ENE_DATA = 6,                // id: sender, value: length, data: the bytes
    ENE_CLIENT_DISCONNECTED = 7, // id: client id, reason: the connection's reason
    ENE_CONNECTION_LOST = 8,
};

// Send flags.
enum ESendFlag : int32_t {
    ESF_TEXT = 1,     // the packet is a zero-terminated string; sent without the terminator
    ESF_SCRAMBLE = 2, // XOR the payload with the target's key
};

// What host and connect need, built by the caller.
struct SNetworkSettings {
    stringw playerName;
    stringw hostAddress; // dotted IPv4 address or host name
    int32_t port = 0;
    int32_t maxClients = 0;
    stringw gameName; // not used by the device
    stringc gameVersion;
};

// One TCP endpoint of the game protocol (a host or a client), or a raw text connection.
// Events and received packets go to the receiver given to host or connect, on network
// threads; game protocol receivers are normally IPacketEventReceiver objects.
class INetworkDevice : public IDeviceNetworkDevice {
public:
    virtual int host(event::IEventReceiver* receiver, const SNetworkSettings& settings) = 0;
    virtual int connect(event::IEventReceiver* receiver, const SNetworkSettings& settings) = 0;
    virtual void disconnect() = 0;
    virtual stringc getLocalHostAddress() = 0;
    // `length` is not used: a packet's length is its header's size field (or, for text, the
    // string's length).
    virtual int send(int32_t target, const void* packet, int32_t length, int32_t flags) = 0;
    virtual int broadcast(const void* packet, int32_t length, int32_t flags, int32_t excludedId) = 0;
    virtual void decodePacket(void* packet, int32_t senderId) = 0;
    virtual void kickClient(int32_t id) = 0;
    virtual void poll() = 0;

    // The device's per-frame update from the engine device.
    void update() override { poll(); }
};

} // namespace kiln::net
