#pragma once
// One UDP endpoint: connections to other Marrow peers identified by GUID, packets with a
// delivery promise each, unconnected ping and pong, and plugins (NAT punch-through) on the
// same socket. A network thread of its own keeps the connections alive; the user polls
// receive() for packets, and the peer's events arrive the same way, as packets whose first
// byte is one of the engine's ids (MessageIds.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/udp/PeerTypes.h"
#include "net/udp/SystemAddress.h"

namespace kiln::net {

class IUdpPeerPlugin;

// Largest answer to an unconnected ping.
constexpr size_t MAX_OFFLINE_PING_RESPONSE = 400;

struct SUdpPacket {
    RakGuid guid = UNASSIGNED_GUID; // the sender (UNASSIGNED_GUID when it is not known)
    SSystemAddress address;         // where it came from
    std::vector<uint8_t> data;      // first byte: the packet id
};

class IUdpPeer {
public:
    virtual ~IUdpPeer() = default;

    // Opens the socket (bindAddress "" = every interface; port 0 = any free one) and starts
    // the network thread. maxConnections counts incoming and outgoing connections.
    virtual EStartupResult startup(unsigned maxConnections, uint16_t port, const std::string& bindAddress,
                                   bool ipv6) = 0;
    // Says goodbye to every connected peer, waits up to blockMs for them to hear it, closes the
    // socket and drops every packet not yet received. The GUID stays.
    virtual void shutdown(unsigned blockMs) = 0;
    virtual bool isActive() const = 0;
    // How many of the connections others may open (0 when created).
    virtual void setMaximumIncomingConnections(unsigned count) = 0;
    // Starts connecting; the outcome arrives as ID_CONNECTION_REQUEST_ACCEPTED or a failure
    // packet. The attempt is given up after attempts * intervalMs.
    virtual EConnectionAttemptResult connect(const std::string& host, uint16_t port, unsigned attempts,
                                             unsigned intervalMs) = 0;
    // Like connect, to an address already known (the peer's thread may call it).
    virtual EConnectionAttemptResult connectTo(const SSystemAddress& address, unsigned attempts,
                                               unsigned intervalMs) = 0;
    // The next packet, or null.
    virtual std::unique_ptr<SUdpPacket> receive() = 0;
    // Sends to the peer of that GUID, or with broadcast to every connected peer except it.
    // Returns the receipt number (never 0), or 0 when nothing could be sent.
    virtual uint32_t send(const uint8_t* data, size_t size, EPacketPriority priority, EPacketReliability reliability,
                          RakGuid target, bool broadcast) = 0;
    virtual RakGuid getMyGuid() const = 0;
    // Smoothed round-trip time in milliseconds, -1 for a GUID that is not connected.
    virtual int getAveragePing(RakGuid guid) const = 0;
    // Address of a connected peer; false when the GUID is not connected.
    virtual bool getAddressOf(RakGuid guid, SSystemAddress& out) const = 0;
    // GUID of the connected peer at that address, or UNASSIGNED_GUID.
    virtual RakGuid getGuidAt(const SSystemAddress& address) const = 0;
    // The bytes that follow the clock in the answer to an unconnected ping (at most 400).
    virtual void setOfflinePingResponse(const uint8_t* data, size_t size) = 0;
    // Sends an unconnected ping; false when not started or the host cannot be resolved.
    virtual bool ping(const std::string& host, uint16_t port, bool onlyIfAcceptingConnections) = 0;
    // The port the socket is bound to, 0 when not started.
    virtual uint16_t getBoundPort() const = 0;
    // Plugins are borrowed and see the peer's traffic from its network thread; detach before
    // deleting one.
    virtual void attachPlugin(IUdpPeerPlugin* plugin) = 0;
    virtual void detachPlugin(IUdpPeerPlugin* plugin) = 0;
};

std::unique_ptr<IUdpPeer> createUdpPeer();

// Whether binding a UDP socket to that port on every interface fails because it is taken.
bool isUdpPortInUse(uint16_t port, bool ipv6);

} // namespace kiln::net
