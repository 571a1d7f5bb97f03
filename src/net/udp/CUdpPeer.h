#pragma once
// IUdpPeer over ENet. One ENet host per started peer; a network thread services it and turns
// ENet events into packets. Every ENet call happens with m_lock held: the thread takes it for
// each pass, user calls take it briefly.
#include <enet/enet.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/udp/IUdpPeer.h"
#include "net/udp/IUdpPeerPlugin.h"

namespace kiln::net {

class CUdpPeer : public IUdpPeer, private IUdpPluginHost {
public:
    // Bounds of what waits for receive(): past them the thread stops reading the socket (the
    // senders' ENet windows fill and they slow down) until the user catches up.
    static constexpr size_t MAX_QUEUED_BYTES = 64u << 20;
    static constexpr size_t MAX_QUEUED_PACKETS = 1u << 18;
    // Unconnected pings answered per second (and in one burst).
    static constexpr double PONGS_PER_SECOND = 64.0;
    // ENet slots beyond the maximum, so that a full host can still tell newcomers it is full.
    static constexpr unsigned SPARE_SLOTS = 8;
    // A connected peer must say hello within this time.
    static constexpr uint64_t HELLO_TIMEOUT_MS = 4000;
    // Handshakes of strangers (from ENet's connect command until the hello, and refused ones
    // until their slot is free again) are limited per source address and in total, apart from
    // the connection slots: a flood of forged connect requests cannot keep newcomers out.
    static constexpr unsigned MAX_HANDSHAKES_PER_SOURCE = 2;
    static constexpr unsigned HANDSHAKE_SLOTS = 32;

    CUdpPeer();
    ~CUdpPeer() override;

    EStartupResult startup(unsigned maxConnections, uint16_t port, const std::string& bindAddress, bool ipv6) override;
    void shutdown(unsigned blockMs) override;
    bool isActive() const override;
    void setMaximumIncomingConnections(unsigned count) override;
    EConnectionAttemptResult connect(const std::string& host, uint16_t port, unsigned attempts,
                                     unsigned intervalMs) override;
    EConnectionAttemptResult connectTo(const SSystemAddress& address, unsigned attempts, unsigned intervalMs) override;
    std::unique_ptr<SUdpPacket> receive() override;
    uint32_t send(const uint8_t* data, size_t size, EPacketPriority priority, EPacketReliability reliability,
                  RakGuid target, bool broadcast) override;
    RakGuid getMyGuid() const override { return m_guid; }
    int getAveragePing(RakGuid guid) const override;
    bool getAddressOf(RakGuid guid, SSystemAddress& out) const override;
    RakGuid getGuidAt(const SSystemAddress& address) const override;
    void setOfflinePingResponse(const uint8_t* data, size_t size) override;
    bool ping(const std::string& host, uint16_t port, bool onlyIfAcceptingConnections) override;
    uint16_t getBoundPort() const override;
    void attachPlugin(IUdpPeerPlugin* plugin) override;
    void detachPlugin(IUdpPeerPlugin* plugin) override;

    // The receive path without a socket, for the fuzz target and tests: an offline datagram
    // as the socket would deliver it (true when the peer took it), and a payload from a
    // connected peer (a stand-in peer record is made for the address when there is none).
    bool feedDatagram(const SSystemAddress& from, const uint8_t* data, size_t size);
    void feedPayload(const SSystemAddress& from, uint8_t channel, const uint8_t* data, size_t size);

    size_t getQueuedPacketCount() const;

private:
    struct SPendingReceipt {
        uint32_t receipt;
        uint64_t deadline; // 0: reliable, resolved by the ack or the end of the connection
    };
    // What the peer keeps per ENet connection (ENetPeer::data).
    struct SConnection {
        RakGuid guid = UNASSIGNED_GUID;
        bool incoming = false;
        bool ready = false; // hello received and the user told
        bool counted = false; // holds one of the connection slots
        bool reported = false; // the user has been told how it ended (or failed)
        uint64_t started = 0;
        uint64_t deadline = 0; // connect attempts end, or the hello must have come
        std::vector<std::vector<uint8_t>> early; // payloads that came before the hello
        size_t earlyBytes = 0;
        bool haveClock = false;
        int64_t clockOffset = 0; // remote clock minus ours
        uint64_t bestRoundTrip = ~0ull;
        uint64_t lastTimePing = 0;
        std::vector<SPendingReceipt> receipts;
    };

    // IUdpPluginHost (lock held).
    bool sendPluginMessage(RakGuid target, uint8_t pluginId, const uint8_t* data, size_t size) override;
    void sendOffline(const SSystemAddress& to, uint8_t offlineId, const uint8_t* data, size_t size) override;
    void pushPacket(std::unique_ptr<SUdpPacket> packet) override;
    IUdpPeer& getPeer() override { return *this; }
    void runLocked(const std::function<void()>& fn) override;

    void threadMain();
    void wake();
    void servicePass();
    void handleEvent(const ENetEvent& event);
    void onConnect(ENetPeer* peer, uint32_t data);
    void onDisconnect(ENetPeer* peer, uint32_t reason);
    void handlePayload(ENetPeer* peer, uint8_t channel, const uint8_t* data, size_t size);
    void handleUserData(ENetPeer* peer, SConnection& c, const uint8_t* data, size_t size);
    void onHello(ENetPeer* peer, SConnection& c, const uint8_t* data, size_t size);
    void checkTimers(uint64_t now);
    void dropConnection(ENetPeer* peer, uint32_t reason);
    void releaseConnection(ENetPeer* peer);
    static int interceptThunk(ENetHost* host, ENetEvent* event);
    // A received datagram that carries ENet's connect command: whether ENet may have it (false
    // when its source has its share of handshakes); makes room when every handshake slot is
    // taken, by ending the oldest stranger's handshake.
    bool admitConnectCommand(const ENetAddress& from, uint32_t connectId);
    bool isStrangerHandshake(const ENetPeer& peer) const;
    bool handleOffline(const SSystemAddress& from, const uint8_t* data, size_t size);
    void pushNotification(uint8_t id, RakGuid guid, const SSystemAddress& address, const uint8_t* extra = nullptr,
                          size_t extraSize = 0);
    bool sendControl(ENetPeer* peer, uint8_t channel, uint32_t flags, const uint8_t* data, size_t size);
    ENetPeer* findReady(RakGuid guid) const;
    unsigned countConnections(bool incomingOnly) const;
    bool acceptingIncoming() const;
    bool takePongToken(uint64_t now);
    EConnectionAttemptResult connectLocked(const SSystemAddress& address, unsigned attempts, unsigned intervalMs);

    mutable std::recursive_mutex m_lock;
    ENetHost* m_host = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wakePending{false};
    int m_wakeFd = -1;
    std::atomic<bool> m_readPaused{false};

    RakGuid m_guid;
    unsigned m_maxConnections = 0;
    unsigned m_maxIncoming = 0;
    // The packets for the user have a lock of their own, so that taking them never waits
    // for a pass of the network thread.
    mutable std::mutex m_queueLock;
    std::deque<std::unique_ptr<SUdpPacket>> m_queue;
    size_t m_queuedBytes = 0;
    uint32_t m_nextReceipt = 1;
    std::vector<uint8_t> m_pingResponse;
    double m_pongTokens = PONGS_PER_SECOND;
    uint64_t m_pongRefill = 0;
    std::deque<std::pair<uint64_t, uint64_t>> m_pingNonces; // (nonce, sent at)
    uint64_t m_nonceSeed;
    std::vector<IUdpPeerPlugin*> m_plugins;
    std::unordered_map<RakGuid, ENetPeer*> m_byGuid; // ready connections
    // By ENet peer index: when a stranger's handshake in that slot was first seen (0: none).
    std::vector<uint64_t> m_handshakeSeen;
    // Stand-in connections of feedPayload, by address.
    std::map<uint64_t, std::unique_ptr<ENetPeer>> m_fedPeers;
};

} // namespace kiln::net
