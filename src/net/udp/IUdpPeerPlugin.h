#pragma once
// Extensions of a UDP peer that speak their own messages: they see plugin messages from
// connected peers, offline datagrams the peer does not know, and connection changes. Every
// call comes from the peer's network thread with the peer locked; a plugin answers through
// the IUdpPluginHost it was attached to, and its own methods called by the user must lock
// the peer through runLocked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "net/udp/IUdpPeer.h"

namespace kiln::net {

class IUdpPluginHost {
public:
    virtual ~IUdpPluginHost() = default;
    // Reliable, on the control channel; false when that GUID is not connected.
    virtual bool sendPluginMessage(RakGuid target, uint8_t pluginId, const uint8_t* data, size_t size) = 0;
    // One datagram: the id byte, the offline magic, then data.
    virtual void sendOffline(const SSystemAddress& to, uint8_t offlineId, const uint8_t* data, size_t size) = 0;
    // Queues a packet for the user.
    virtual void pushPacket(std::unique_ptr<SUdpPacket> packet) = 0;
    virtual IUdpPeer& getPeer() = 0;
    // Runs fn with the peer locked (from any thread).
    virtual void runLocked(const std::function<void()>& fn) = 0;
};

class IUdpPeerPlugin {
public:
    virtual ~IUdpPeerPlugin() = default;
    virtual uint8_t getPluginId() const = 0;
    virtual void onAttach(IUdpPluginHost* host) = 0;
    virtual void onDetach() = 0;
    virtual void onMessage(RakGuid from, const SSystemAddress& address, const uint8_t* data, size_t size) = 0;
    // True when the datagram was the plugin's.
    virtual bool onOffline(const SSystemAddress& from, uint8_t offlineId, const uint8_t* data, size_t size) = 0;
    virtual void onConnected(RakGuid guid, const SSystemAddress& address) {}
    virtual void onDisconnected(RakGuid guid) {}
    // Every pass of the network thread.
    virtual void update(uint64_t now) {}
};

} // namespace kiln::net
