/*
 * A RakNet-style UDP peer built on one ENet host. A background thread started by startup services
 * the host under m_lock. It turns ENet events into connection records kept in each slot's data,
 * and queues user packets and notifications for receive(). Public calls take the same lock and
 * wake the thread through an eventfd. A connection becomes ready only after a hello carrying the
 * remote GUID and clock, and earlier payloads are held back. An intercept callback catches offline
 * datagrams and connect commands before ENet processes them. While the receive queue is over its
 * bounds, the socket goes unread.
 */
#include "net/udp/CUdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>
#include <stdexcept>

#include "net/udp/MessageIds.h"
#include "net/udp/UdpWire.h"

namespace kiln::net {

using namespace wire;

namespace {

// The peer whose thread is inside enet_host_service: ENet's intercept callback gets only the
// host, and hosts carry no user pointer.
thread_local CUdpPeer* t_servicing = nullptr;

// How long connect and ping may wait on name resolution.
constexpr unsigned RESOLVE_TIMEOUT_MS = 1000;
// Each ready connection gets one clock probe per interval.
constexpr uint64_t TIME_PING_INTERVAL_MS = 2000;
// A ping nonce is honoured for this long, and at most MAX_PING_NONCES are kept.
constexpr uint64_t PING_NONCE_LIFETIME_MS = 10000;
constexpr size_t MAX_PING_NONCES = 64;
// Bounds on payloads held per connection before its hello arrives. Crossing either bound drops the
// connection.
constexpr size_t MAX_EARLY_PACKETS = 256;
constexpr size_t MAX_EARLY_BYTES = 1u << 20;
// Records for externally fed addresses. Reaching this count releases them all.
constexpr size_t MAX_FED_PEERS = 64;
// A connection that is not answered within this time counts as lost.
constexpr enet_uint32 CONNECTION_TIMEOUT_MIN_MS = 5000;
constexpr enet_uint32 CONNECTION_TIMEOUT_MAX_MS = 10000;
// Short time-outs for slots that are being refused or dropped, so that they come back quickly.
constexpr enet_uint32 DROP_TIMEOUT_MIN_MS = 1000;
constexpr enet_uint32 DROP_TIMEOUT_MAX_MS = 2000;

// ENet is initialised once per process, whichever peer is built first.
void initialiseENet() {
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

// Two random_device draws, the first shifted up 32 bits and XORed with the second.
uint64_t randomU64() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// SSystemAddress keeps the host in host byte order, ENet in network order. ENet's port is already
// in host order and is copied as it is.
SSystemAddress toSystemAddress(const ENetAddress& a) { return {ntohl(a.host), a.port}; }
ENetAddress toENetAddress(const SSystemAddress& a) {
    ENetAddress e;
    e.host = htonl(a.host);
    e.port = a.port;
    return e;
}

// Maps each reliability to a channel and ENet flags. Every reliability not named, the ordered ones
// among them, uses the reliable ordered channel.
void channelFor(EPacketReliability r, uint8_t& channel, uint32_t& flags) {
    switch (r) {
    case UNRELIABLE:
    case UNRELIABLE_WITH_ACK_RECEIPT:
        channel = CH_UNRELIABLE;
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
        return;
    case UNRELIABLE_SEQUENCED:
        // ENet drops an unreliable packet older than the last one delivered on its channel.
        channel = CH_UNRELIABLE_SEQUENCED;
        flags = 0;
        return;
    case RELIABLE:
    case RELIABLE_WITH_ACK_RECEIPT:
        // Reliable delivery on a channel of its own: ENet keeps it in order too, which never
        // breaks the promise and does not hold up the ordered channel.
        channel = CH_RELIABLE;
        flags = ENET_PACKET_FLAG_RELIABLE;
        return;
    case RELIABLE_SEQUENCED:
        channel = CH_RELIABLE_SEQUENCED;
        flags = ENET_PACKET_FLAG_RELIABLE;
        return;
    default:
        channel = CH_RELIABLE_ORDERED;
        flags = ENET_PACKET_FLAG_RELIABLE;
        return;
    }
}

} // namespace

// The peer is returned behind the IUdpPeer interface.
std::unique_ptr<IUdpPeer> createUdpPeer() { return std::make_unique<CUdpPeer>(); }

// Probes by binding a fresh socket to the wildcard address. Only EADDRINUSE counts as in use, so a
// socket that cannot even be created reports the port as free.
bool isUdpPortInUse(uint16_t port, bool ipv6) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    int rc;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    const bool inUse = rc != 0 && errno == EADDRINUSE;
    close(fd);
    return inUse;
}

namespace {
// Whether bind would fail on that address and port because something holds it.
bool addressInUse(uint32_t hostNetworkOrder, uint16_t port) {
    // Port 0 asks the system for any free port, which cannot be in use.
    if (port == 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = hostNetworkOrder;
    a.sin_port = htons(port);
    const bool inUse = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    close(fd);
    return inUse;
}
} // namespace

// The GUID is drawn again until it is neither UNASSIGNED_GUID nor 0. m_nonceSeed feeds the ping
// nonces.
CUdpPeer::CUdpPeer() {
    initialiseENet();
    do
        m_guid = randomU64();
    while (m_guid == UNASSIGNED_GUID || m_guid == 0);
    m_nonceSeed = randomU64();
}

CUdpPeer::~CUdpPeer() {
    // shutdown(0) stops the thread and sends goodbyes without waiting for them. Plugins are
    // detached afterwards, under the lock.
    shutdown(0);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (IUdpPeerPlugin* p : m_plugins)
        p->onDetach();
    m_plugins.clear();
}

EStartupResult CUdpPeer::startup(unsigned maxConnections, uint16_t port, const std::string& bindAddress, bool ipv6) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_host)
        return RAKNET_ALREADY_STARTED;
    // User connections, handshake slots and spare slots must all fit within ENet's largest peer
    // id.
    if (maxConnections == 0 || maxConnections + HANDSHAKE_SLOTS + SPARE_SLOTS > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return INVALID_MAX_CONNECTIONS;
    // ENet speaks IPv4 only.
    if (ipv6)
        return SOCKET_FAMILY_NOT_SUPPORTED;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    // inet_pton yields the address in network order, which is what ENet's host field holds.
    if (!bindAddress.empty()) {
        in_addr a{};
        if (inet_pton(AF_INET, bindAddress.c_str(), &a) != 1)
            return INVALID_SOCKET_DESCRIPTORS;
        address.host = a.s_addr;
    }
    // ENet does not say why a bind failed; ask first.
    if (addressInUse(address.host, port))
        return SOCKET_PORT_ALREADY_IN_USE;
    m_host = enet_host_create(&address, maxConnections + HANDSHAKE_SLOTS + SPARE_SLOTS, CHANNEL_COUNT, 0, 0);
    if (!m_host)
        return SOCKET_FAILED_TO_BIND;
    // One first-sighting time per ENet slot, used by admitConnectCommand.
    m_handshakeSeen.assign(m_host->peerCount, 0);
    // Every datagram now passes through interceptThunk before ENet parses it.
    m_host->intercept = &CUdpPeer::interceptThunk;
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_maxConnections = maxConnections;
    m_stop = false;
    m_readPaused = false;
    // If either the eventfd or the thread fails, everything created so far is undone, so startup
    // can be called again.
    try {
        if (m_wakeFd < 0)
            throw std::runtime_error("eventfd");
        m_thread = std::thread(&CUdpPeer::threadMain, this);
    } catch (...) {
        if (m_wakeFd >= 0)
            close(m_wakeFd);
        m_wakeFd = -1;
        enet_host_destroy(m_host);
        m_host = nullptr;
        return FAILED_TO_CREATE_NETWORK_THREAD;
    }
    return RAKNET_STARTED;
}

void CUdpPeer::shutdown(unsigned blockMs) {
    // The thread ends first; from then on this caller alone drives the host.
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_host)
        return;
    // Set so that interceptThunk still recognises this host while this thread services it below.
    t_servicing = this;
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        ENetPeer* peer = &m_host->peers[i];
        if (peer->state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect(peer, DR_GRACEFUL);
    }
    // The loop waits until every slot is disconnected or a zombie, or blockMs runs out. With 0 it
    // does not run at all. Received data is discarded, and a late connect gets a goodbye.
    const uint64_t deadline = getRakTime() + blockMs;
    while (getRakTime() < deadline) {
        bool pending = false;
        for (size_t i = 0; i < m_host->peerCount && !pending; ++i)
            pending = m_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED &&
                      m_host->peers[i].state != ENET_PEER_STATE_ZOMBIE;
        if (!pending)
            break;
        ENetEvent ev;
        const int rc = enet_host_service(m_host, &ev, 5);
        if (rc < 0)
            break;
        if (rc > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
        else if (rc > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            enet_peer_disconnect(ev.peer, DR_GRACEFUL);
    }
    // The flush puts the goodbyes on the wire even when there was no wait.
    enet_host_flush(m_host);
    t_servicing = nullptr;
    // The connection records are freed by hand, because destroying the host does not run
    // onDisconnect.
    for (size_t i = 0; i < m_host->peerCount; ++i)
        if (m_host->peers[i].data)
            releaseConnection(&m_host->peers[i]);
    for (auto& fed : m_fedPeers)
        releaseConnection(fed.second.get());
    m_fedPeers.clear();
    enet_host_destroy(m_host);
    m_host = nullptr;
    close(m_wakeFd);
    m_wakeFd = -1;
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_readPaused = false;
    m_pingNonces.clear();
    m_maxIncoming = 0;
    // Cleared so that a later startup can run the thread again.
    m_stop = false;
}

bool CUdpPeer::isActive() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_host != nullptr;
}

void CUdpPeer::setMaximumIncomingConnections(unsigned count) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_maxIncoming = count;
}

void CUdpPeer::wake() {
    // m_wakePending allows only one eventfd write until the thread has consumed it, so repeated
    // wakes cost a single syscall.
    if (m_wakeFd >= 0 && !m_wakePending.exchange(true)) {
        const uint64_t one = 1;
        ssize_t rc = write(m_wakeFd, &one, sizeof one);
        (void)rc;
    }
}

void CUdpPeer::threadMain() {
    pollfd fds[2];
    fds[0].fd = m_host->socket;
    fds[1].fd = m_wakeFd;
    fds[1].events = POLLIN;
    // Each turn services the host under the lock, then waits up to 5 ms for the socket or a
    // wake-up. m_stop is read without the lock so shutdown can end the loop.
    while (!m_stop.load()) {
        bool paused;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            servicePass();
            paused = m_readPaused;
        }
        // While the queue is over its bound the socket is left alone: only a wake-up (the
        // user took packets, or wants something sent) or the timer brings the next pass.
        fds[0].events = paused ? 0 : POLLIN;
        fds[0].revents = fds[1].revents = 0;
        poll(fds, 2, 5);
        // The eventfd is drained and the flag cleared, so the next wake() writes again.
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            ssize_t rc = read(m_wakeFd, &v, sizeof v);
            (void)rc;
            m_wakePending = false;
        }
    }
}

// A non-blocking pass. At most 4096 events are handled, so that timers, plugin updates and the
// flush still run under a flood. Reading stops as soon as the queue pauses it.
void CUdpPeer::servicePass() {
    t_servicing = this;
    if (!m_readPaused) {
        ENetEvent ev;
        for (int i = 0; i < 4096 && !m_readPaused; ++i) {
            const int rc = enet_host_service(m_host, &ev, 0);
            if (rc <= 0)
                break;
            handleEvent(ev);
        }
    }
    const uint64_t now = getRakTime();
    checkTimers(now);
    for (IUdpPeerPlugin* p : m_plugins)
        p->update(now);
    enet_host_flush(m_host);
    t_servicing = nullptr;
}

// The ENet packet is destroyed after handling, so whatever handlePayload keeps must be a copy.
void CUdpPeer::handleEvent(const ENetEvent& ev) {
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        onConnect(ev.peer, ev.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        handlePayload(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        onDisconnect(ev.peer, ev.data);
        break;
    default:
        break;
    }
}

// Only records marked counted are included. A dropped connection stops counting at once, before
// ENet finishes with its slot.
unsigned CUdpPeer::countConnections(bool incomingOnly) const {
    unsigned n = 0;
    if (!m_host)
        return 0;
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        const auto* c = static_cast<const SConnection*>(m_host->peers[i].data);
        if (c && c->counted && (!incomingOnly || c->incoming))
            ++n;
    }
    return n;
}

// A new incoming connection needs room under both the incoming limit and the total limit.
bool CUdpPeer::acceptingIncoming() const {
    return m_host && countConnections(true) < m_maxIncoming && countConnections(false) < m_maxConnections;
}

// An outgoing connection already has its record from connectLocked; an incoming one gets it here.
// The record is attached before any refusal so that the drop and the later disconnect find it.
void CUdpPeer::onConnect(ENetPeer* peer, uint32_t data) {
    const uint64_t now = getRakTime();
    auto* c = static_cast<SConnection*>(peer->data);
    if (!c) {
        c = new SConnection;
        c->incoming = true;
        c->started = now;
        peer->data = c;
        // The connect data must be PROTOCOL_MAGIC, which connectLocked sends, or the peer is
        // refused as incompatible.
        if (data != PROTOCOL_MAGIC) {
            dropConnection(peer, DR_INCOMPATIBLE);
            return;
        }
        if (!acceptingIncoming()) {
            dropConnection(peer, DR_SERVER_FULL);
            return;
        }
        c->counted = true;
    }
    // The hello must arrive within HELLO_TIMEOUT_MS. The ENet time-out moves from the attempt's
    // value to the connection's.
    c->deadline = now + HELLO_TIMEOUT_MS;
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, CONNECTION_TIMEOUT_MIN_MS, CONNECTION_TIMEOUT_MAX_MS);
    // Hello layout: the kind byte, our GUID, then our clock, 17 bytes on the reliable control
    // channel.
    uint8_t hello[17];
    hello[0] = WK_HELLO;
    putU64(hello + 1, m_guid);
    putU64(hello + 9, now);
    sendControl(peer, CH_CONTROL, ENET_PACKET_FLAG_RELIABLE, hello, sizeof hello);
}

void CUdpPeer::dropConnection(ENetPeer* peer, uint32_t reason) {
    auto* c = static_cast<SConnection*>(peer->data);
    if (c) {
        // Uncounting here frees the connection limit at once. The reported flag makes this the
        // only notification for the connection, because onDisconnect then skips its own. Refused
        // incoming peers produce no notification.
        c->counted = false;
        if (!c->reported) {
            c->reported = true;
            const SSystemAddress address = toSystemAddress(peer->address);
            if (c->ready)
                pushNotification(ID_CONNECTION_LOST, c->guid, address);
            else if (!c->incoming)
                pushNotification(reason == DR_ALREADY_CONNECTED ? ID_ALREADY_CONNECTED : ID_CONNECTION_ATTEMPT_FAILED,
                                 c->guid, address);
        }
    }
    // A refused or misbehaving peer may never answer the goodbye: its ENet slot must come
    // back soon, or a flood of such peers keeps the host full.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, DROP_TIMEOUT_MIN_MS, DROP_TIMEOUT_MAX_MS);
    enet_peer_disconnect(peer, reason);
}

// The GUID entry is removed only when it points at this slot, so releasing one record never
// unlinks a different slot that has the same GUID.
void CUdpPeer::releaseConnection(ENetPeer* peer) {
    auto* c = static_cast<SConnection*>(peer->data);
    if (!c)
        return;
    if (c->guid != UNASSIGNED_GUID) {
        auto it = m_byGuid.find(c->guid);
        if (it != m_byGuid.end() && it->second == peer)
            m_byGuid.erase(it);
    }
    delete c;
    peer->data = nullptr;
}

// Runs when ENet finishes with a slot. Ready connections are reported as lost or closed. Failed
// outgoing attempts are reported with the refusal reason. Pending receipts are reported as lost,
// plugins hear of ready connections, and then the record is freed.
void CUdpPeer::onDisconnect(ENetPeer* peer, uint32_t reason) {
    auto* c = static_cast<SConnection*>(peer->data);
    if (!c)
        return;
    const SSystemAddress address = toSystemAddress(peer->address);
    if (!c->reported) {
        c->reported = true;
        if (c->ready) {
            pushNotification(reason == DR_TIMEOUT ? ID_CONNECTION_LOST : ID_DISCONNECTION_NOTIFICATION, c->guid,
                             address);
        } else if (!c->incoming) {
            uint8_t id = ID_CONNECTION_ATTEMPT_FAILED;
            if (reason == DR_SERVER_FULL)
                id = ID_NO_FREE_INCOMING_CONNECTIONS;
            else if (reason == DR_INCOMPATIBLE)
                id = ID_INCOMPATIBLE_PROTOCOL_VERSION;
            else if (reason == DR_ALREADY_CONNECTED)
                id = ID_ALREADY_CONNECTED;
            pushNotification(id, c->guid, address);
        }
    }
    // Receipts still open will never be acknowledged.
    for (const SPendingReceipt& r : c->receipts) {
        uint8_t extra[4];
        putU32(extra, r.receipt);
        pushNotification(ID_SND_RECEIPT_LOSS, c->guid, address, extra, sizeof extra);
    }
    if (c->ready)
        for (IUdpPeerPlugin* p : m_plugins)
            p->onDisconnected(c->guid);
    releaseConnection(peer);
}

bool CUdpPeer::sendControl(ENetPeer* peer, uint8_t channel, uint32_t flags, const uint8_t* data, size_t size) {
    ENetPacket* packet = enet_packet_create(data, size, flags);
    if (!packet)
        return false;
    // ENet did not take the packet, so it is still this peer's to destroy.
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void CUdpPeer::handlePayload(ENetPeer* peer, uint8_t channel, const uint8_t* data, size_t size) {
    auto* c = static_cast<SConnection*>(peer->data);
    // A connection already reported as dropped or closed gets nothing further delivered.
    if (!c || c->reported || size == 0)
        return;
    const uint8_t kind = data[0];
    if (kind == WK_HELLO) {
        onHello(peer, *c, data, size);
        return;
    }
    if (!c->ready) {
        // The hello rides another channel and may come later than the first packets.
        c->earlyBytes += size;
        if (c->early.size() >= MAX_EARLY_PACKETS || c->earlyBytes > MAX_EARLY_BYTES) {
            dropConnection(peer, DR_PROTOCOL_ERROR);
            return;
        }
        std::vector<uint8_t> copy(data, data + size);
        copy.push_back(channel);
        c->early.push_back(std::move(copy));
        return;
    }
    const uint64_t now = getRakTime();
    switch (kind) {
    case WK_DATA:
        handleUserData(peer, *c, data + 1, size - 1);
        break;
    // Layout: the kind byte, a 4-byte receipt, then user data. The data is delivered first, then
    // the receipt bytes are echoed in an acknowledgement.
    case WK_DATA_RECEIPT: {
        if (size < 5)
            break;
        uint8_t ack[5];
        ack[0] = WK_RECEIPT_ACK;
        std::memcpy(ack + 1, data + 1, 4);
        handleUserData(peer, *c, data + 5, size - 5);
        sendControl(peer, CH_CONTROL, ENET_PACKET_FLAG_RELIABLE, ack, sizeof ack);
        break;
    }
    // Matching receipts are removed and announced as acknowledged. A second acknowledgement finds
    // nothing to match.
    case WK_RECEIPT_ACK: {
        if (size < 5)
            break;
        const uint32_t receipt = getU32(data + 1);
        auto it = std::find_if(c->receipts.begin(), c->receipts.end(),
                               [&](const SPendingReceipt& r) { return r.receipt == receipt; });
        if (it == c->receipts.end())
            break; // unknown, or already reported lost
        c->receipts.erase(it);
        uint8_t extra[4];
        putU32(extra, receipt);
        pushNotification(ID_SND_RECEIPT_ACKED, c->guid, toSystemAddress(peer->address), extra, sizeof extra);
        break;
    }
    // The pong returns the sender's 8-byte clock with our clock after it, unreliable and
    // unsequenced.
    case WK_TIME_PING: {
        if (size < 9)
            break;
        uint8_t pong[17];
        pong[0] = WK_TIME_PONG;
        std::memcpy(pong + 1, data + 1, 8);
        putU64(pong + 9, now);
        sendControl(peer, CH_UNRELIABLE, ENET_PACKET_FLAG_UNSEQUENCED, pong, sizeof pong);
        break;
    }
    case WK_TIME_PONG: {
        if (size < 17)
            break;
        const uint64_t sent = getU64(data + 1);
        const uint64_t remote = getU64(data + 9);
        // A send time later than now cannot be from our own probe.
        if (sent > now)
            break;
        const uint64_t rtt = now - sent;
        // The quickest exchange says most about the other clock; the bar rises slowly so
        // that drift is followed.
        if (rtt <= c->bestRoundTrip) {
            c->bestRoundTrip = rtt;
            // The remote clock is taken to have been read halfway through the round trip. With
            // sent 1000, now 1040 and remote 5030, rtt is 40 and the offset is 5030 - 1020 = 4010.
            c->clockOffset = static_cast<int64_t>(remote - (sent + rtt / 2));
            c->haveClock = true;
        } else {
            // Each slower pong raises the bar by 1 ms.
            c->bestRoundTrip += 1;
        }
        break;
    }
    case WK_PLUGIN:
        // Byte 1 holds the plugin id. Every attached plugin with that id receives the body that
        // follows.
        if (size < 2)
            break;
        for (IUdpPeerPlugin* p : m_plugins)
            if (p->getPluginId() == data[1])
                p->onMessage(c->guid, toSystemAddress(peer->address), data + 2, size - 2);
        break;
    default:
        break;
    }
}

void CUdpPeer::handleUserData(ENetPeer* peer, SConnection& c, const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    // The engine's own ids are the engine's to give: a peer that sends one is not believed.
    // A timestamp must carry its clock and a game id behind it.
    if (data[0] == ID_TIMESTAMP) {
        // Timestamp layout: the id, an 8-byte stamp, then the game id at byte 9.
        if (size < 10 || data[9] < FIRST_USER_PACKET_ID)
            return;
    } else if (data[0] < FIRST_USER_PACKET_ID) {
        return;
    }
    auto packet = std::make_unique<SUdpPacket>();
    packet->guid = c.guid;
    packet->address = toSystemAddress(peer->address);
    packet->data.assign(data, data + size);
    if (data[0] == ID_TIMESTAMP && c.haveClock) {
        // Into our clock, so that now minus the stamp is the time the packet travelled.
        const uint64_t stamp = getU64(data + 1);
        // With offset 4010, a stamp of 5100 becomes 1090 on our clock.
        putU64(packet->data.data() + 1, stamp - static_cast<uint64_t>(c.clockOffset));
    }
    pushPacket(std::move(packet));
}

void CUdpPeer::onHello(ENetPeer* peer, SConnection& c, const uint8_t* data, size_t size) {
    // Only the first hello counts. Layout: the kind byte, an 8-byte GUID, an 8-byte clock.
    if (c.ready || size < 17)
        return;
    const RakGuid guid = getU64(data + 1);
    const uint64_t remoteClock = getU64(data + 9);
    // A hello carrying our own GUID means the connection loops back to this peer.
    if (guid == UNASSIGNED_GUID || guid == m_guid) {
        dropConnection(peer, DR_PROTOCOL_ERROR);
        return;
    }
    if (findReady(guid)) {
        dropConnection(peer, DR_ALREADY_CONNECTED);
        return;
    }
    const uint64_t now = getRakTime();
    c.guid = guid;
    c.ready = true;
    c.deadline = 0;
    c.haveClock = true;
    // A first estimate from ENet's round-trip time, until time pongs refine it.
    c.clockOffset = static_cast<int64_t>(remoteClock - (now - peer->roundTripTime / 2));
    // From here findReady, send and the GUID lookups can see the connection.
    m_byGuid[guid] = peer;
    const SSystemAddress address = toSystemAddress(peer->address);
    pushNotification(c.incoming ? ID_NEW_INCOMING_CONNECTION : ID_CONNECTION_REQUEST_ACCEPTED, guid, address);
    for (IUdpPeerPlugin* p : m_plugins)
        p->onConnected(guid, address);
    std::vector<std::vector<uint8_t>> early;
    early.swap(c.early);
    c.earlyBytes = 0;
    // Held payloads are replayed in arrival order. Replay stops if the slot no longer holds this
    // record.
    for (auto& e : early) {
        const uint8_t channel = e.back();
        e.pop_back();
        if (peer->data != &c)
            break;
        handlePayload(peer, channel, e.data(), e.size());
    }
}

void CUdpPeer::checkTimers(uint64_t now) {
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        ENetPeer* peer = &m_host->peers[i];
        auto* c = static_cast<SConnection*>(peer->data);
        // Slots with no record are ENet's own handshakes from strangers.
        if (!c) {
            // A stranger's handshake under way: if it stops answering half-way, its slot must
            // not stay taken for ENet's default 30 seconds.
            if (peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || peer->state == ENET_PEER_STATE_CONNECTION_PENDING ||
                peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED)
                enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, DROP_TIMEOUT_MIN_MS, DROP_TIMEOUT_MAX_MS);
            continue;
        }
        // A connected peer that sends no hello is dropped. An outgoing attempt that never
        // connected is reported here, because resetting the slot produces no ENet event.
        if (!c->ready && !c->reported && c->deadline && now >= c->deadline) {
            if (peer->state == ENET_PEER_STATE_CONNECTED) {
                dropConnection(peer, DR_NO_HELLO);
            } else {
                // Never connected: nothing to say goodbye to, and ENet reports nothing on reset.
                if (!c->incoming)
                    pushNotification(ID_CONNECTION_ATTEMPT_FAILED, UNASSIGNED_GUID, toSystemAddress(peer->address));
                releaseConnection(peer);
                enet_peer_reset(peer);
            }
            continue;
        }
        if (!c->ready)
            continue;
        // lastTimePing of 0 means no probe has been sent yet, so the first probe goes out on the
        // first pass after the hello.
        if (c->lastTimePing == 0 || now - c->lastTimePing >= TIME_PING_INTERVAL_MS) {
            c->lastTimePing = now;
            uint8_t probe[9];
            probe[0] = WK_TIME_PING;
            putU64(probe + 1, now);
            sendControl(peer, CH_UNRELIABLE, ENET_PACKET_FLAG_UNSEQUENCED, probe, sizeof probe);
        }
        // Only receipts with a deadline expire here, which means only those sent unreliably.
        // Reliable receipts wait for an acknowledgement or for the disconnect.
        for (size_t k = 0; k < c->receipts.size();) {
            const SPendingReceipt r = c->receipts[k];
            if (r.deadline && now >= r.deadline) {
                c->receipts.erase(c->receipts.begin() + static_cast<std::ptrdiff_t>(k));
                uint8_t extra[4];
                putU32(extra, r.receipt);
                pushNotification(ID_SND_RECEIPT_LOSS, c->guid, toSystemAddress(peer->address), extra, sizeof extra);
            } else {
                ++k;
            }
        }
    }
}

// The notification packet is the id byte followed by any extra bytes, such as a 4-byte receipt.
void CUdpPeer::pushNotification(uint8_t id, RakGuid guid, const SSystemAddress& address, const uint8_t* extra,
                                size_t extraSize) {
    auto packet = std::make_unique<SUdpPacket>();
    packet->guid = guid;
    packet->address = address;
    packet->data.push_back(id);
    if (extra)
        packet->data.insert(packet->data.end(), extra, extra + extraSize);
    pushPacket(std::move(packet));
}

void CUdpPeer::pushPacket(std::unique_ptr<SUdpPacket> packet) {
    std::lock_guard<std::mutex> q(m_queueLock);
    m_queuedBytes += packet->data.size();
    m_queue.push_back(std::move(packet));
    // Crossing either bound pauses socket reads until receive() drains the queue.
    if (m_queuedBytes > MAX_QUEUED_BYTES || m_queue.size() > MAX_QUEUED_PACKETS)
        m_readPaused = true;
}

std::unique_ptr<SUdpPacket> CUdpPeer::receive() {
    std::lock_guard<std::mutex> q(m_queueLock);
    if (m_queue.empty())
        return nullptr;
    std::unique_ptr<SUdpPacket> packet = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= packet->data.size();
    // Reading resumes only below half of both bounds, so the thread does not switch on and off
    // with every packet. wake() lets it read at once.
    if (m_readPaused && m_queuedBytes < MAX_QUEUED_BYTES / 2 && m_queue.size() < MAX_QUEUED_PACKETS / 2) {
        m_readPaused = false;
        wake();
    }
    return packet;
}

size_t CUdpPeer::getQueuedPacketCount() const {
    std::lock_guard<std::mutex> q(m_queueLock);
    return m_queue.size();
}

// m_byGuid holds only connections whose hello has arrived.
ENetPeer* CUdpPeer::findReady(RakGuid guid) const {
    auto it = m_byGuid.find(guid);
    return it == m_byGuid.end() ? nullptr : it->second;
}

// Returns the receipt number, or 0 on failure. Receipt numbers skip 0. A broadcast goes to every
// ready connection except target and returns the receipt even when no connection took the packet.
uint32_t CUdpPeer::send(const uint8_t* data, size_t size, EPacketPriority priority, EPacketReliability reliability,
                        RakGuid target, bool broadcast) {
    if (!data || size == 0 || reliability < 0 || reliability >= NUMBER_OF_RELIABILITIES || priority < 0 ||
        priority >= NUMBER_OF_PRIORITIES)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_host)
        return 0;
    // One target needs no list; a broadcast collects its peers.
    ENetPeer* single = nullptr;
    std::vector<ENetPeer*> targets;
    if (broadcast) {
        for (const auto& entry : m_byGuid)
            if (entry.first != target)
                targets.push_back(entry.second);
    } else if (!(single = findReady(target))) {
        return 0;
    }
    uint32_t receipt = m_nextReceipt++;
    if (receipt == 0)
        receipt = m_nextReceipt++;
    // Every reliability from UNRELIABLE_WITH_ACK_RECEIPT onward in the enumeration is treated as
    // one that carries a receipt, with a 5-byte header.
    const bool withReceipt = reliability >= UNRELIABLE_WITH_ACK_RECEIPT;
    uint8_t channel;
    uint32_t flags;
    channelFor(reliability, channel, flags);
    const size_t header = withReceipt ? 5 : 1;
    // One ENet packet is shared by all targets. ENet counts its references, and it is destroyed
    // here only if no peer took it.
    ENetPacket* packet = enet_packet_create(nullptr, size + header, flags);
    if (!packet)
        return 0;
    packet->data[0] = withReceipt ? WK_DATA_RECEIPT : WK_DATA;
    if (withReceipt)
        putU32(packet->data + 1, receipt);
    std::memcpy(packet->data + header, data, size);
    bool sent = false;
    auto sendTo = [&](ENetPeer* peer) {
        if (enet_peer_send(peer, channel, packet) != 0)
            return;
        sent = true;
        if (withReceipt) {
            auto* c = static_cast<SConnection*>(peer->data);
            // An unreliable packet is given up as lost once an answer would long have come.
            const uint64_t deadline = reliability == UNRELIABLE_WITH_ACK_RECEIPT
                                          ? getRakTime() + std::max<uint64_t>(1000, 4u * peer->roundTripTime)
                                          : 0;
            c->receipts.push_back({receipt, deadline});
        }
    };
    if (single)
        sendTo(single);
    for (ENetPeer* peer : targets)
        sendTo(peer);
    if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
    if (!sent && !broadcast)
        return 0;
    // IMMEDIATE_PRIORITY flushes from this thread. Anything else waits for the service thread,
    // which is woken.
    if (priority == IMMEDIATE_PRIORITY)
        enet_host_flush(m_host);
    else
        wake();
    return receipt;
}

int CUdpPeer::getAveragePing(RakGuid guid) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ENetPeer* peer = findReady(guid);
    // ENet's round-trip estimate, or -1 when no ready connection has that GUID.
    return peer ? static_cast<int>(peer->roundTripTime) : -1;
}

bool CUdpPeer::getAddressOf(RakGuid guid, SSystemAddress& out) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ENetPeer* peer = findReady(guid);
    if (!peer)
        return false;
    out = toSystemAddress(peer->address);
    return true;
}

RakGuid CUdpPeer::getGuidAt(const SSystemAddress& address) const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A linear scan over ready connections. The first one at that address wins.
    for (const auto& entry : m_byGuid)
        if (toSystemAddress(entry.second->address) == address)
            return entry.first;
    return UNASSIGNED_GUID;
}

EConnectionAttemptResult CUdpPeer::connect(const std::string& host, uint16_t port, unsigned attempts,
                                           unsigned intervalMs) {
    // Name resolution runs before the lock is taken, so a slow lookup does not stall the service
    // thread.
    if (host.empty() || port == 0 || !isActive())
        return INVALID_PARAMETER;
    uint32_t address;
    if (!resolveIPv4(host, address, RESOLVE_TIMEOUT_MS))
        return CANNOT_RESOLVE_DOMAIN_NAME;
    return connectTo({address, port}, attempts, intervalMs);
}

EConnectionAttemptResult CUdpPeer::connectTo(const SSystemAddress& address, unsigned attempts, unsigned intervalMs) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return connectLocked(address, attempts, intervalMs);
}

EConnectionAttemptResult CUdpPeer::connectLocked(const SSystemAddress& address, unsigned attempts,
                                                 unsigned intervalMs) {
    if (!m_host || address.port == 0)
        return INVALID_PARAMETER;
    // A live record at the same address means that address is already connected or being
    // connected.
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        const ENetPeer& peer = m_host->peers[i];
        const auto* c = static_cast<const SConnection*>(peer.data);
        if (!c || c->reported || toSystemAddress(peer.address) != address)
            continue;
        return c->ready ? ALREADY_CONNECTED_TO_ENDPOINT : CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS;
    }
    if (countConnections(false) >= m_maxConnections)
        return INVALID_PARAMETER;
    const ENetAddress target = toENetAddress(address);
    ENetPeer* peer = enet_host_connect(m_host, &target, CHANNEL_COUNT, PROTOCOL_MAGIC);
    if (!peer)
        return INVALID_PARAMETER;
    // The attempt's whole budget, at least 500 ms. For example, 12 attempts at 500 ms give 6000
    // ms, used both as ENet's time-out and as the deadline checkTimers enforces.
    const enet_uint32 total = std::max(500u, attempts * intervalMs);
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, total, total);
    auto* c = new SConnection;
    c->incoming = false;
    c->counted = true;
    c->started = getRakTime();
    c->deadline = c->started + total;
    peer->data = c;
    // The thread is woken so that the connect command goes out on the next pass.
    wake();
    return CONNECTION_ATTEMPT_STARTED;
}

void CUdpPeer::setOfflinePingResponse(const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Longer responses are cut to MAX_OFFLINE_PING_RESPONSE.
    if (size > MAX_OFFLINE_PING_RESPONSE)
        size = MAX_OFFLINE_PING_RESPONSE;
    m_pingResponse.assign(data, data + size);
}

bool CUdpPeer::ping(const std::string& host, uint16_t port, bool onlyIfAcceptingConnections) {
    if (port == 0 || !isActive())
        return false;
    uint32_t address;
    if (!resolveIPv4(host, address, RESOLVE_TIMEOUT_MS))
        return false;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_host)
        return false;
    const uint64_t now = getRakTime();
    // Each ping takes the next seed value times a fixed multiplier.
    const uint64_t nonce = m_nonceSeed++ * 0x9E3779B97F4A7C15ull;
    // Oldest nonces are dropped first, while the list is full or they are past their lifetime.
    while (!m_pingNonces.empty() &&
           (m_pingNonces.size() >= MAX_PING_NONCES || now - m_pingNonces.front().second > PING_NONCE_LIFETIME_MS))
        m_pingNonces.pop_front();
    m_pingNonces.emplace_back(nonce, now);
    // Ping body: our clock, our GUID, the nonce, 24 bytes in all.
    uint8_t body[24];
    putU64(body, now);
    putU64(body + 8, m_guid);
    putU64(body + 16, nonce);
    sendOffline({address, port}, onlyIfAcceptingConnections ? OFF_PING_OPEN : OFF_PING, body, sizeof body);
    return true;
}

uint16_t CUdpPeer::getBoundPort() const {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_host)
        return 0;
    // The socket's actual address, which includes the port the system chose when startup was given
    // 0.
    ENetAddress a;
    if (enet_socket_get_address(m_host->socket, &a) != 0)
        return 0;
    return a.port;
}

void CUdpPeer::attachPlugin(IUdpPeerPlugin* plugin) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A null or already attached plugin is ignored, so onAttach runs at most once per attachment.
    if (!plugin || std::find(m_plugins.begin(), m_plugins.end(), plugin) != m_plugins.end())
        return;
    m_plugins.push_back(plugin);
    plugin->onAttach(this);
}

void CUdpPeer::detachPlugin(IUdpPeerPlugin* plugin) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = std::find(m_plugins.begin(), m_plugins.end(), plugin);
    if (it == m_plugins.end())
        return;
    m_plugins.erase(it);
    plugin->onDetach();
}

bool CUdpPeer::sendPluginMessage(RakGuid target, uint8_t pluginId, const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    ENetPeer* peer = findReady(target);
    if (!peer)
        return false;
    // Plugin message layout: WK_PLUGIN, the plugin id, then the body, sent reliably on the control
    // channel.
    std::vector<uint8_t> message;
    message.reserve(size + 2);
    message.push_back(WK_PLUGIN);
    message.push_back(pluginId);
    message.insert(message.end(), data, data + size);
    const bool ok = sendControl(peer, CH_CONTROL, ENET_PACKET_FLAG_RELIABLE, message.data(), message.size());
    wake();
    return ok;
}

// Sent straight on ENet's socket, outside any connection: the id byte, the offline magic, then the
// body.
void CUdpPeer::sendOffline(const SSystemAddress& to, uint8_t offlineId, const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_host)
        return;
    std::vector<uint8_t> datagram;
    datagram.reserve(OFFLINE_HEADER + size);
    datagram.push_back(offlineId);
    datagram.insert(datagram.end(), OFFLINE_MAGIC, OFFLINE_MAGIC + sizeof OFFLINE_MAGIC);
    datagram.insert(datagram.end(), data, data + size);
    ENetBuffer buffer;
    buffer.data = datagram.data();
    buffer.dataLength = datagram.size();
    const ENetAddress address = toENetAddress(to);
    enet_socket_send(m_host->socket, &address, &buffer, 1);
}

// Lets plugins run several peer calls as one step. The mutex is recursive, so fn may call back
// into the peer.
void CUdpPeer::runLocked(const std::function<void()>& fn) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    fn();
}

// ENet calls this for each received datagram before processing it. Returning 1 makes ENet drop the
// datagram, 0 lets ENet process it. Offline datagrams are recognised by the magic after their
// first byte.
int CUdpPeer::interceptThunk(ENetHost* host, ENetEvent* event) {
    CUdpPeer* self = t_servicing;
    if (!self || self->m_host != host)
        return 0;
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    if (size >= OFFLINE_HEADER && std::memcmp(data + 1, OFFLINE_MAGIC, sizeof OFFLINE_MAGIC) == 0) {
        self->handleOffline(toSystemAddress(host->receivedAddress), data, size);
        return 1;
    }
    // ENet's header: the peer id with flags, the send time when flagged, the checksum when the
    // host uses one; a connect command is addressed to no peer and comes first.
    if (size < 2)
        return 0;
    const uint16_t peerWord = getU16(data);
    // Only datagrams addressed to no peer, and uncompressed, can carry a connect command worth
    // checking.
    if ((peerWord & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (peerWord & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return 0;
    size_t header = (peerWord & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (host->checksum)
        header += sizeof(enet_uint32);
    if (size < header + sizeof(ENetProtocolConnect) ||
        (data[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return 0;
    uint32_t connectId;
    std::memcpy(&connectId, data + header + offsetof(ENetProtocolConnect, connectID), sizeof connectId);
    // A refused connect is dropped before ENet can give it a slot.
    return self->admitConnectCommand(host->receivedAddress, connectId) ? 0 : 1;
}

// An incoming connection with no hello yet, or any slot in a handshake state that has no record.
bool CUdpPeer::isStrangerHandshake(const ENetPeer& peer) const {
    const auto* c = static_cast<const SConnection*>(peer.data);
    if (c)
        return c->incoming && !c->ready;
    // ENet's own part of an incoming handshake, or what is left of one ENet is closing.
    return peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_CONNECTING &&
           peer.state != ENET_PEER_STATE_CONNECTED;
}

// Runs before ENet sees a connect. A repeated connect is let through. One source may hold at most
// MAX_HANDSHAKES_PER_SOURCE handshakes. When the handshakes fill their share or no slot is free,
// the stranger first seen longest ago is evicted.
bool CUdpPeer::admitConnectCommand(const ENetAddress& from, uint32_t connectId) {
    const uint64_t now = getRakTime();
    unsigned fromSource = 0, handshakes = 0;
    bool freeSlot = false;
    ENetPeer* oldest = nullptr;
    uint64_t oldestSeen = 0;
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        ENetPeer& peer = m_host->peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
            freeSlot = true;
            // First-sighting times are cleared for slots that are free or past the handshake, so a
            // reused slot starts fresh.
            m_handshakeSeen[i] = 0;
            continue;
        }
        if (!isStrangerHandshake(peer)) {
            m_handshakeSeen[i] = 0;
            continue;
        }
        const bool sameSource = peer.address.host == from.host && peer.address.port == from.port;
        // A repeat of a connect ENet already has: ENet ignores it, and it costs no slot.
        if (sameSource && peer.connectID == connectId)
            return true;
        if (m_handshakeSeen[i] == 0)
            m_handshakeSeen[i] = now;
        ++handshakes;
        fromSource += sameSource ? 1 : 0;
        if (!oldest || m_handshakeSeen[i] < oldestSeen) {
            oldest = &peer;
            oldestSeen = m_handshakeSeen[i];
        }
    }
    if (fromSource >= MAX_HANDSHAKES_PER_SOURCE)
        return false;
    if ((handshakes >= HANDSHAKE_SLOTS || !freeSlot) && oldest) {
        // The oldest stranger has had the longest to finish; a real one is done in a round trip.
        releaseConnection(oldest);
        enet_peer_reset(oldest);
        m_handshakeSeen[static_cast<size_t>(oldest - m_host->peers)] = 0;
    }
    return true;
}

// Token bucket refilled at PONGS_PER_SECOND and capped at one second's worth. For example, 200 ms
// after the last refill adds a fifth of PONGS_PER_SECOND tokens.
bool CUdpPeer::takePongToken(uint64_t now) {
    if (now > m_pongRefill) {
        m_pongTokens = std::min(PONGS_PER_SECOND, m_pongTokens + (now - m_pongRefill) * PONGS_PER_SECOND / 1000.0);
        m_pongRefill = now;
    }
    if (m_pongTokens < 1.0)
        return false;
    m_pongTokens -= 1.0;
    return true;
}

// Callers have checked that size covers OFFLINE_HEADER. The call always returns true, so no
// offline datagram reaches ENet.
bool CUdpPeer::handleOffline(const SSystemAddress& from, const uint8_t* data, size_t size) {
    const uint8_t id = data[0];
    const uint8_t* body = data + OFFLINE_HEADER;
    const size_t n = size - OFFLINE_HEADER;
    const uint64_t now = getRakTime();
    switch (id) {
    case OFF_PING:
    case OFF_PING_OPEN: {
        // OFF_PING_OPEN is answered only while incoming connections are accepted, and every answer
        // costs a pong token.
        if (n < 24 || (id == OFF_PING_OPEN && !acceptingIncoming()) || !takePongToken(now))
            return true;
        // Pong layout: their clock, our GUID, their nonce, then our ping response.
        std::vector<uint8_t> reply(24 + m_pingResponse.size());
        std::memcpy(reply.data(), body, 8); // their clock, back to them
        putU64(reply.data() + 8, m_guid);
        std::memcpy(reply.data() + 16, body + 16, 8); // their nonce
        if (!m_pingResponse.empty())
            std::memcpy(reply.data() + 24, m_pingResponse.data(), m_pingResponse.size());
        sendOffline(from, OFF_PONG, reply.data(), reply.size());
        return true;
    }
    case OFF_PONG: {
        if (n < 24)
            return true;
        // Only answers to our own pings count.
        const uint64_t nonce = getU64(body + 16);
        bool known = false;
        for (const auto& entry : m_pingNonces)
            known = known || (entry.first == nonce && now - entry.second <= PING_NONCE_LIFETIME_MS);
        if (!known)
            return true;
        // The user's packet: ID_UNCONNECTED_PONG, the echoed clock (our own send time), then the
        // responder's data, cut to MAX_OFFLINE_PING_RESPONSE.
        auto packet = std::make_unique<SUdpPacket>();
        packet->guid = getU64(body + 8);
        packet->address = from;
        const size_t response = std::min(n - 24, MAX_OFFLINE_PING_RESPONSE);
        packet->data.reserve(9 + response);
        packet->data.push_back(ID_UNCONNECTED_PONG);
        packet->data.insert(packet->data.end(), body, body + 8);
        packet->data.insert(packet->data.end(), body + 24, body + 24 + response);
        pushPacket(std::move(packet));
        return true;
    }
    default:
        // Any other id is offered to the plugins in attach order until one claims it.
        for (IUdpPeerPlugin* p : m_plugins)
            if (p->onOffline(from, id, body, n))
                return true;
        return true;
    }
}

// Lets datagrams received elsewhere be handled as offline messages. Returns false for anything
// without the offline header.
bool CUdpPeer::feedDatagram(const SSystemAddress& from, const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (size < OFFLINE_HEADER || std::memcmp(data + 1, OFFLINE_MAGIC, sizeof OFFLINE_MAGIC) != 0)
        return false;
    return handleOffline(from, data, size);
}

void CUdpPeer::feedPayload(const SSystemAddress& from, uint8_t channel, const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // The key packs the host into the upper bits and the port into the low 16.
    const uint64_t key = (static_cast<uint64_t>(from.host) << 16) | from.port;
    auto it = m_fedPeers.find(key);
    if (it == m_fedPeers.end()) {
        // At MAX_FED_PEERS, all fed records are released together before the new one is added.
        if (m_fedPeers.size() >= MAX_FED_PEERS) {
            for (auto& fed : m_fedPeers)
                releaseConnection(fed.second.get());
            m_fedPeers.clear();
        }
        // A disconnected ENet record: every send to it is refused by ENet itself.
        auto peer = std::make_unique<ENetPeer>();
        // The record is zeroed, then given only its host, state and address.
        std::memset(peer.get(), 0, sizeof(ENetPeer));
        peer->host = m_host;
        peer->state = ENET_PEER_STATE_DISCONNECTED;
        peer->address = toENetAddress(from);
        auto* c = new SConnection;
        c->incoming = true;
        c->started = getRakTime();
        peer->data = c;
        it = m_fedPeers.emplace(key, std::move(peer)).first;
    }
    handlePayload(it->second.get(), channel, data, size);
}

} // namespace kiln::net
