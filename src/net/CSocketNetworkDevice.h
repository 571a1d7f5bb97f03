#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CCriticalSection.h"
#include "core/CThread.h"
#include "net/COutgoingQueue.h"
#include "net/CSimplePress.h"
#include "net/INetworkDevice.h"

namespace brindle::net {

class CSocketNetworkDevice;

// One socket of a device: the listening socket or the socket to the host (id SERVER_ID),
// or an accepted client (ids 1, 2, 3...). Its lock guards the reader's start-up hand-shake.
class CNetConnection : public kiln::core::CCriticalSection {
public:
    CNetConnection(CSocketNetworkDevice* device, int32_t id) : device(device), id(id) {}
    ~CNetConnection();

    std::unique_ptr<kiln::core::CThread> readerThread;
    bool ready = false;               // set by the reader thread once it runs
    std::atomic<bool> running{false}; // clearing it stops the reader without a loss report
    CSocketNetworkDevice* device;
    int32_t id;
    int socket = -1;
    kiln::stringw clientName;
    int32_t reason = 0;
    uint32_t key = 0;

    // Host side: set once the handshake admitted the client; game packets from a client
    // that has not been admitted are not delivered.
    std::atomic<bool> admitted{false};
    std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
    // Everything sent on this socket goes through here (never waits); created with the reader.
    std::unique_ptr<COutgoingQueue> outgoing;
    // Set by frame processing when the receiver cannot keep up with this peer: the reader
    // ends the connection and reports it lost.
    std::atomic<bool> dropRequested{false};
};

// The game protocol over POSIX TCP sockets: a host with an accept thread and one reader
// thread per client, or a client with one reader thread; or a raw text connection.
class CSocketNetworkDevice : public kiln::net::INetworkDevice {
public:
    static constexpr int32_t RECEIVE_BUFFER = 65536;
    static constexpr int32_t UNPACK_BUFFER = 32768;

    // raw: the text kind (connect and send text only).
    CSocketNetworkDevice(const kiln::stringc& name, bool raw);
    ~CSocketNetworkDevice() override;

    int host(kiln::event::IEventReceiver* receiver, const kiln::net::SNetworkSettings& settings) override;
    int connect(kiln::event::IEventReceiver* receiver, const kiln::net::SNetworkSettings& settings) override;
    void disconnect() override;
    kiln::stringc getLocalHostAddress() override;
    int send(int32_t target, const void* packet, int32_t length, int32_t flags) override;
    int broadcast(const void* packet, int32_t length, int32_t flags, int32_t excludedId) override;
    void decodePacket(void* packet, int32_t senderId) override;
    void kickClient(int32_t id) override;
    void poll() override;

    bool isRaw() const { return m_raw; }
    bool isHosting() const { return m_hosting.load(); }
    const kiln::stringc& getName() const { return m_name; }
    // The port the listening socket is bound to (useful after hosting on port 0); 0 if none.
    int getListenPort() const;
    // Ids of the current clients, in order of arrival.
    std::vector<int32_t> getClientIds() const;

    // The accept thread waits `firstMs` before it reports hosting and starts listening and
    // `betweenMs` after each accepted connection (500 and 0 by default).
    void setAcceptPauses(int firstMs, int betweenMs);
    // A client that has not completed the handshake this long after it arrived is closed, so
    // idle connections cannot hold places or threads (3 s by default).
    void setHandshakeTimeout(int ms) { m_handshakeTimeoutMs = ms; }
    // connect gives up on a host that does not complete the TCP handshake (or a host name that
    // is not resolved) within this time (10 s by default) and reports it as unable to connect.
    // On a kiln::core::CThread worker it also gives up as soon as that worker is asked to stop,
    // so that the worker can be joined at once.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // A peer that reads nothing for this long while sent bytes wait for it is dropped with the
    // lost-connection event (5 s by default). Applies to connections made afterwards.
    void setSendStallTimeout(int ms) { m_sendStallMs = ms; }
    // At most this many clients may be connected without having identified; the oldest one
    // makes room for a newcomer.
    static constexpr size_t MAX_UNIDENTIFIED = 16;

    // The key the host gives the client with this id.
    static uint32_t clientKey(int32_t id);
    // XORs `length` payload bytes with the running key; applying it twice restores the data.
    static void scramble(uint8_t* payload, int32_t length, uint32_t key);

    // Offline replay of received bytes through frame processing, without sockets: sets the
    // device up as a host with one unadmitted client (id 1) or as a client of a host, then
    // feeds `data` the way the reader thread feeds what recv returns. Used by the fuzz target
    // and by tests of frame handling. Sends have nowhere to go and fail.
    void beginReplay(kiln::event::IEventReceiver* receiver, const kiln::net::SNetworkSettings& settings, bool asHost);
    void replay(const uint8_t* data, int32_t length);

    // Frame processing: bytes consumed (0 when nothing can be consumed yet, -1 when the
    // connection has been closed meanwhile).
    int32_t processFrame(CNetConnection& conn, const uint8_t* data, int32_t available, int depth = 0);

private:
    friend class CNetConnection;

    void readerRoutine(CNetConnection& conn, kiln::core::CThread& self);
    void acceptRoutine(kiln::core::CThread& self);
    bool startReader(CNetConnection& conn);
    void connectionLost(CNetConnection& conn);
    void report(const kiln::event::SEvent& event);
    void reportSimple(int32_t kind, int32_t id = 0, int32_t value = 0, const void* data = nullptr);
    // Hands received bytes to the receiver; false when it refuses them (it holds too much of
    // this peer's data already).
    bool deliver(CNetConnection& conn, const uint8_t* data, int32_t length);
    // Marks a peer whose data the receiver refused for dropping; the result for processFrame.
    int32_t outran(CNetConnection& conn);
    void handleProtocolMessage(CNetConnection& conn, const uint8_t* frame, int32_t size, int depth);
    void sendHello(CNetConnection& conn, int32_t code, uint32_t key);
    int sendOwn(const uint8_t* data, int32_t length);
    int sendToConnection(CNetConnection& conn, const uint8_t* data, int32_t length);
    // Called with m_lock held: takes the client out of the list and stops its socket; the
    // object is deleted later by reapRetired (its reader may be the calling thread).
    void removeClientLocked(CNetConnection* conn);
    CNetConnection* findClientLocked(int32_t id) const;
    void retireLocked(CNetConnection* conn);
    void reapRetired(bool all);
    void expireHandshakesLocked();
    // Closes every socket and joins every thread (main thread only).
    void closeAll();
    bool sleepFor(kiln::core::CThread& self, int ms);
    bool onNetworkThread() const;

    kiln::stringc m_localHost;
    const bool m_raw;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_lostSeen{false};
    CNetConnection* m_own = nullptr;
    std::vector<CNetConnection*> m_clients;
    CNetConnection* m_pending = nullptr;
    std::vector<CNetConnection*> m_retired; // closed, waiting for their reader to end
    std::atomic<bool> m_hosting{false};
    std::atomic<uint32_t> m_ownKey{0};
    std::atomic<int32_t> m_nextClientId{1};
    int32_t m_maxClients = 0;
    kiln::stringw m_playerName;
    kiln::stringc m_gameVersion;
    const kiln::stringc m_name;
    std::unique_ptr<kiln::core::CThread> m_acceptThread;
    kiln::algo::CSimplePress m_press;
    std::unique_ptr<uint8_t[]> m_unpackBuffer;
    kiln::event::IEventReceiver* m_receiver = nullptr;

    // Guards m_own, m_clients, m_pending and m_retired.
    mutable kiln::core::CCriticalSection m_lock;
    // Guards the decompressor and the unpack buffer, shared by all reader threads.
    kiln::core::CCriticalSection m_pressLock;
    std::atomic<int> m_firstPauseMs{500};
    std::atomic<int> m_acceptPauseMs{0};
    std::atomic<int> m_handshakeTimeoutMs{3000};
    std::atomic<int> m_connectTimeoutMs{10000};
    std::atomic<int> m_sendStallMs{5000};
    int m_listenSocket = -1;
};

// Creates a network device of the given type (0 game protocol, 1 raw text); null otherwise.
kiln::net::INetworkDevice* createNetworkDevice(const kiln::stringc& name, int type);

} // namespace brindle::net
