/*
 * Runs a TCP game link as host or as client. host listens and its accept thread adds a
 * CNetConnection per client; connect opens one to a host. Each connection has a reader thread that
 * cuts the byte stream into frames with processFrame, and a COutgoingQueue for sending. Protocol
 * frames drive a handshake of hello, client info and a welcome carrying a scrambling key; other
 * frames go to the receiver. Connections leave their lists into m_retired under m_lock and are
 * deleted later by reapRetired or closeAll, which join their threads; calls that would join the
 * current network thread are refused or cut short there.
 */
#include "net/CSocketNetworkDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/ILogger.h"
#include "net/CVariablePacket.h"
#include "net/IPacketEventReceiver.h"

namespace brindle::net {

using namespace kiln::net;
using kiln::event::SEvent;
using kiln::core::CScopedLock;
using kiln::core::CThread;
using kiln::trace;

namespace {

// The device whose reader or accept thread (or replay) is running on this thread. Work
// started from such a thread must not wait for that same thread.
thread_local const CSocketNetworkDevice* t_networkThreadOf = nullptr;

// Marks the current thread for onNetworkThread while the object lives, then restores the earlier
// mark, so nested marks unwind in order.
struct SThreadMark {
    const CSocketNetworkDevice* previous;
    explicit SThreadMark(const CSocketNetworkDevice* d) : previous(t_networkThreadOf) { t_networkThreadOf = d; }
    ~SThreadMark() { t_networkThreadOf = previous; }
};

// Little-endian: the bytes {0x10, 0x00} give 16.
inline int16_t readInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Shuts the socket down without closing it; this wakes a thread blocked on it while the descriptor
// number stays taken.
void stopSocket(int fd) {
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void setNoDelay(int fd) {
    // Game traffic is many small frames; waiting to coalesce them only adds latency.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Long waits look this often whether the worker running them has been asked to stop.
constexpr int CANCEL_POLL_MS = 20;

// A blocking connect to a host that drops the handshake waits minutes; this one gives up
// after `ms`, or as soon as the worker thread it runs on is asked to stop (so that whoever
// waits for that worker is not held up by a host that never answers). The socket is blocking
// again afterwards.
bool connectWithin(int fd, const sockaddr_in& sa, int ms) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // If the socket cannot be made non-blocking, this falls back to an ordinary connect with no
    // time limit.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
    if (!ok && errno == EINPROGRESS) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!CThread::currentStopRequested()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            // Waits in slices of CANCEL_POLL_MS so a stop request is noticed within about 20 ms.
            const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(CANCEL_POLL_MS, left.count())));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                break;
            if (r > 0) {
                int error = 0;
                socklen_t length = sizeof(error);
                // Writability only means the attempt has ended; SO_ERROR tells whether it
                // succeeded.
                ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                break;
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return ok;
}

// The system's name look-up cannot be interrupted: it runs on a thread of its own that owns
// its state, and the caller stops waiting for it after `ms` or when its worker is asked to
// stop. A look-up given up on ends by itself later and frees what it used.
bool resolveWithin(const kiln::stringc& name, in_addr& out, int ms) {
    struct SLookup {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
        in_addr address{};
    };
    // Shared with the look-up thread, which keeps the state alive if this caller gives up and
    // returns first.
    auto lookup = std::make_shared<SLookup>();
    try {
        // name is captured by value, so the detached thread never uses the caller's string.
        std::thread([lookup, name] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const bool ok = ::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found;
            std::lock_guard<std::mutex> g(lookup->lock);
            if (ok)
                lookup->address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
            if (found)
                ::freeaddrinfo(found);
            lookup->found = ok;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws when no thread can be started; the name then counts as unresolved.
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> g(lookup->lock);
    // Also ends early when the look-up finishes, since the thread sets finished and notifies under
    // the same lock.
    while (!lookup->finished && !CThread::currentStopRequested() && std::chrono::steady_clock::now() < until)
        lookup->done.wait_for(g, std::chrono::milliseconds(CANCEL_POLL_MS));
    if (!lookup->finished || !lookup->found)
        return false;
    out = lookup->address;
    return true;
}

constexpr uint32_t KEY_MULTIPLIER = 0x9E3779B1u;
constexpr uint32_t KEY_MASK = 0x10204081u;

} // namespace

CNetConnection::~CNetConnection() {
    running = false;
    stopSocket(socket);
    readerThread.reset(); // joins; the socket is closed only afterwards so its number is not reused under the reader
    outgoing.reset();     // likewise its writer
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

CSocketNetworkDevice::CSocketNetworkDevice(const kiln::stringc& name, bool raw) : m_raw(raw), m_name(name) {}

CSocketNetworkDevice::~CSocketNetworkDevice() { disconnect(); }

bool CSocketNetworkDevice::onNetworkThread() const { return t_networkThreadOf == this; }

// Multiplies the id by KEY_MULTIPLIER and ORs in KEY_MASK, so the mask's bits are set in every
// key.
uint32_t CSocketNetworkDevice::clientKey(int32_t id) { return (static_cast<uint32_t>(id) * KEY_MULTIPLIER) | KEY_MASK; }

// XORs each byte with one byte of the key, most significant first, and rotates the key right by
// one bit after every four bytes. Applying it again with the same key restores the data, which
// decodePacket relies on.
void CSocketNetworkDevice::scramble(uint8_t* payload, int32_t length, uint32_t key) {
    uint32_t k = key;
    for (int32_t i = 0; i < length; ++i) {
        // For i = 0, 1, 2, 3 the shift is 24, 16, 8, 0.
        const int shift = 8 * (3 - (i & 3));
        payload[i] ^= static_cast<uint8_t>((k >> shift) & 0xFF);
        if ((i & 3) == 3)
            k = (k >> 1) | (k << 31);
    }
}

void CSocketNetworkDevice::setAcceptPauses(int firstMs, int betweenMs) {
    // Negative pauses are clamped to zero.
    m_firstPauseMs = std::max(0, firstMs);
    m_acceptPauseMs = std::max(0, betweenMs);
}

void CSocketNetworkDevice::report(const SEvent& event) {
    if (m_receiver)
        m_receiver->OnEvent(event);
}

void CSocketNetworkDevice::reportSimple(int32_t kind, int32_t id, int32_t value, const void* data) {
    SEvent e(kiln::event::EET_NETWORK);
    e.network.kind = kind;
    e.network.id = id;
    e.network.value = value;
    e.network.data = data;
    report(e);
}

// Returns true when the whole time has passed and false as soon as a stop is requested, checking
// at least every 10 ms.
bool CSocketNetworkDevice::sleepFor(CThread& self, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!self.isStopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
    return false;
}

// ---- connections -------------------------------------------------------------------------

bool CSocketNetworkDevice::deliver(CNetConnection& conn, const uint8_t* data, int32_t length) {
    // Game receivers keep what arrives until the game takes it; the only limit is memory.
    if (auto* packets = dynamic_cast<IPacketEventReceiver*>(m_receiver))
        return packets->queuePacket(data, length, conn.id);
    // Other receivers get the frame as an ENE_DATA event and cannot refuse it; a false return from
    // queuePacket makes processFrame drop the connection through outran.
    reportSimple(ENE_DATA, conn.id, length, data);
    return true;
}

bool CSocketNetworkDevice::startReader(CNetConnection& conn) {
    // Clients on the host side get their queue here; a client's own connection already has one
    // from connect.
    if (!conn.outgoing)
        conn.outgoing = std::make_unique<COutgoingQueue>(conn.socket, m_sendStallMs.load());
    conn.running = true;
    // The thread refers to conn by reference, so conn must outlive it; ~CNetConnection joins the
    // thread before the object goes away.
    conn.readerThread = std::make_unique<CThread>([this, &conn](CThread& self) { readerRoutine(conn, self); });
    // The reader is up within microseconds; the bound only guards against a wedged system.
    for (int i = 0; i < 10000; ++i) {
        {
            CScopedLock lock(conn);
            if (conn.ready)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both callers go on either way; false only means ready was not seen within about ten seconds.
    return false;
}

void CSocketNetworkDevice::readerRoutine(CNetConnection& conn, CThread& self) {
    SThreadMark mark(this);
    // One fixed buffer per reader: a frame may arrive over several recv calls, and its incomplete
    // part stays at the front as kept bytes.
    auto buffer = std::make_unique<uint8_t[]>(RECEIVE_BUFFER);
    {
        CScopedLock lock(conn);
        conn.ready = true;
    }
    int32_t kept = 0;
    while (conn.running) {
        const int32_t room = RECEIVE_BUFFER - kept;
        // With no room left the frame in front can never complete: treat it as a closed line.
        ssize_t got = room > 0 ? ::recv(conn.socket, buffer.get() + kept, room, 0) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed (or the buffer is full, as above); a negative value is an
        // error. Either ends the loop.
        if (got <= 0)
            break;
        const int32_t total = kept + static_cast<int32_t>(got);
        int32_t offset = 0;
        while (offset < total) {
            // processFrame returns a whole frame's byte count, 0 for an incomplete frame, or a
            // negative value to drop the line. A frame with an impossible size keeps returning 0
            // until the buffer fills and the line is treated as closed.
            const int32_t used = processFrame(conn, buffer.get() + offset, total - offset);
            if (used <= 0)
                break;
            offset += used;
        }
        if (conn.dropRequested)
            break;
        kept = total - offset;
        // Moves the incomplete frame to the front so the next recv appends to it.
        if (kept > 0 && offset > 0)
            std::memmove(buffer.get(), buffer.get() + offset, kept);
    }
    // Only the path that turns running from true to false reports the loss. A connection stopped
    // by retireLocked, closeAll or disconnect therefore ends without an event.
    if (conn.running.exchange(false))
        connectionLost(conn);
}

void CSocketNetworkDevice::connectionLost(CNetConnection& conn) {
    // m_lostSeen is set on every path out; disconnect waits for it after sending its goodbye.
    SEvent e(kiln::event::EET_NETWORK);
    {
        CScopedLock lock(m_lock);
        if (&conn == m_own) {
            e.network.kind = ENE_CONNECTION_LOST;
        } else {
            auto it = std::find(m_clients.begin(), m_clients.end(), &conn);
            // A client already removed (kicked or refused) gets no further event here.
            if (it == m_clients.end()) {
                m_lostSeen = true;
                return;
            }
            e.network.kind = ENE_CLIENT_DISCONNECTED;
            e.network.id = conn.id;
            e.network.reason = conn.reason;
            const bool admitted = conn.admitted;
            removeClientLocked(&conn);
            // The game never heard of a client that had not identified; it hears of the
            // departure of every one it did hear of, whatever ended the line.
            if (!admitted) {
                m_lostSeen = true;
                return;
            }
        }
    }
    // Reported outside m_lock, and not at all while host, connect, disconnect or beginReplay are
    // closing old connections.
    if (!m_closing)
        report(e);
    m_lostSeen = true;
}

CNetConnection* CSocketNetworkDevice::findClientLocked(int32_t id) const {
    for (CNetConnection* c : m_clients)
        if (c->id == id)
            return c;
    return nullptr;
}

// Not deleted here, since its reader may still be running on it; it waits in m_retired for
// reapRetired or closeAll.
void CSocketNetworkDevice::retireLocked(CNetConnection* conn) {
    conn->running = false;
    stopSocket(conn->socket);
    m_retired.push_back(conn);
}

void CSocketNetworkDevice::removeClientLocked(CNetConnection* conn) {
    auto it = std::find(m_clients.begin(), m_clients.end(), conn);
    if (it == m_clients.end())
        return;
    m_clients.erase(it);
    retireLocked(conn);
}

void CSocketNetworkDevice::reapRetired(bool all) {
    std::vector<CNetConnection*> done;
    {
        CScopedLock lock(m_lock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            CNetConnection* c = *it;
            // A reader cannot delete its own connection, because deleting joins the reader thread.
            const bool ownThread = c->readerThread && c->readerThread->getId() == std::this_thread::get_id();
            const bool finished = !c->readerThread || !c->readerThread->isRunning();
            // With all set, connections whose readers are still running are taken too, and
            // deleting them joins those readers.
            if (!ownThread && (all || finished)) {
                done.push_back(c);
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CNetConnection* c : done)
        delete c;
}

void CSocketNetworkDevice::expireHandshakesLocked() {
    const auto limit = std::chrono::milliseconds(m_handshakeTimeoutMs.load());
    const auto now = std::chrono::steady_clock::now();
    size_t unidentified = 0;
    for (size_t i = 0; i < m_clients.size();) {
        CNetConnection* c = m_clients[i];
        // Timed-out clients are dropped. The index does not advance after a removal, because the
        // next client has moved into that slot.
        if (!c->admitted && now - c->arrival > limit) {
            trace("Client %d did not identify in time, dropped\n", c->id);
            removeClientLocked(c);
        } else {
            unidentified += c->admitted ? 0 : 1;
            ++i;
        }
    }
    // Clients are in order of arrival: the oldest silent ones make room for a newcomer.
    for (size_t i = 0; i < m_clients.size() && unidentified >= MAX_UNIDENTIFIED;) {
        CNetConnection* c = m_clients[i];
        if (!c->admitted) {
            trace("Client %d did not identify before others arrived, dropped\n", c->id);
            removeClientLocked(c);
            --unidentified;
        } else {
            ++i;
        }
    }
}

void CSocketNetworkDevice::closeAll() {
    // The accept thread is stopped first, so no new connection is added while the lists are
    // emptied.
    if (m_acceptThread) {
        m_acceptThread->requestStop();
        stopSocket(m_listenSocket); // wakes a blocked accept
        m_acceptThread.reset();
    }
    std::vector<CNetConnection*> all;
    {
        CScopedLock lock(m_lock);
        if (m_own)
            all.push_back(m_own);
        m_own = nullptr;
        all.insert(all.end(), m_clients.begin(), m_clients.end());
        m_clients.clear();
        // m_pending is the object prepared for an accept in progress; it belongs to no list yet.
        if (m_pending)
            all.push_back(m_pending);
        m_pending = nullptr;
        all.insert(all.end(), m_retired.begin(), m_retired.end());
        m_retired.clear();
    }
    // On a host, m_own holds the listening socket, so deleting it closed that socket with the
    // others.
    m_listenSocket = -1;
    // Stop every socket first so all readers wake together, then join them one by one.
    for (CNetConnection* c : all) {
        c->running = false;
        stopSocket(c->socket);
    }
    // Deleting joins each reader and writer, then closes the socket.
    for (CNetConnection* c : all)
        delete c;
}

// ---- hosting -----------------------------------------------------------------------------

int CSocketNetworkDevice::host(kiln::event::IEventReceiver* receiver, const SNetworkSettings& settings) {
    if (m_raw)
        return -1;
    // On a reader thread, closeAll would join that same thread, so hosting is refused there.
    if (onNetworkThread())
        return -1;
    // Set while old connections close, so their loss is not reported to the receiver.
    m_closing = true;
    closeAll();

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // A host that restarts on its port must not wait for old connections to time out.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(settings.port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // An IPv4 address in this environment variable limits listening to that address instead of all
    // of them.
    if (const char* only = std::getenv("MARROW_NET_LISTEN_ADDRESS"); only && *only)
        ::inet_pton(AF_INET, only, &sa.sin_addr);
    // Listening at once makes a port that another host holds fail here, not later.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 32) != 0) {
        ::close(fd);
        return -1;
    }

    m_receiver = receiver;
    m_hosting = true;
    m_maxClients = settings.maxClients;
    m_playerName = settings.playerName;
    m_gameVersion = settings.gameVersion;
    m_closing = false;
    m_lostSeen = false;
    m_ownKey = 0;
    // The host's own connection holds the listening socket, so closeAll closes it with the rest;
    // it has no reader.
    auto* own = new CNetConnection(this, SERVER_ID);
    own->socket = fd;
    {
        CScopedLock lock(m_lock);
        m_own = own;
    }
    m_listenSocket = fd;
    // Accepting runs on its own thread; host returns as soon as listening has begun.
    m_acceptThread = std::make_unique<CThread>([this](CThread& self) { acceptRoutine(self); });
    return 0;
}

void CSocketNetworkDevice::acceptRoutine(CThread& self) {
    SThreadMark mark(this);
    // The first pause delays even the host-started event, and a stop during it ends the thread.
    if (!sleepFor(self, m_firstPauseMs))
        return;
    reportSimple(ENE_HOST_STARTED, SERVER_ID, 0, m_name.c_str());
    // The loop also ends once listen fails on the socket.
    while (!self.isStopRequested() && ::listen(m_listenSocket, 32) == 0) {
        reapRetired(false);
        // Wake at least a few times a second so that clients that never identify are closed
        // on time even when nobody else arrives.
        pollfd p{m_listenSocket, POLLIN, 0};
        const int ready = ::poll(&p, 1, 250);
        if (self.isStopRequested())
            break;
        // On a timeout or a poll error, only handshake deadlines are checked.
        if (ready <= 0) {
            CScopedLock lock(m_lock);
            expireHandshakesLocked();
            continue;
        }
        // The id is taken before accept, so an accept that fails leaves that id unused.
        auto* conn = new CNetConnection(this, m_nextClientId.fetch_add(1));
        {
            CScopedLock lock(m_lock);
            // Frees an object left by an earlier failed accept. Holding the new one in m_pending
            // lets closeAll delete it if the thread is stopped during accept.
            delete m_pending;
            m_pending = conn;
        }
        // accept blocks; closeAll wakes it by shutting the listening socket down, and a socket
        // accepted during a stop is closed.
        const int fd = ::accept(m_listenSocket, nullptr, nullptr);
        if (self.isStopRequested()) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        if (fd < 0) {
            trace("Failed to accept socket!");
        } else {
            setNoDelay(fd);
            CScopedLock lock(m_lock);
            // From here on, the connection is owned through m_clients.
            m_pending = nullptr;
            conn->socket = fd;
            conn->arrival = std::chrono::steady_clock::now();
            expireHandshakesLocked();
            // startReader creates the outgoing queue that sendHello below needs.
            startReader(*conn);
            m_clients.push_back(conn);
            // Places are for players: clients still in the handshake do not take one.
            int32_t players = 1;
            for (CNetConnection* c : m_clients)
                players += c->admitted ? 1 : 0;
            // Example: with m_maxClients 4 and three admitted players, players is 4, so the
            // newcomer is told the server is full and retired.
            if (players >= m_maxClients) {
                sendHello(*conn, HCSR_SERVER_FULL, 0);
                removeClientLocked(conn);
            } else {
                sendHello(*conn, HCSR_HELLO, 0);
            }
        }
        if (!sleepFor(self, m_acceptPauseMs))
            break;
    }
}

int CSocketNetworkDevice::getListenPort() const {
    if (m_listenSocket < 0)
        return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // Asks the socket itself, so the port the system picked is reported when settings.port was 0.
    if (::getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

std::vector<int32_t> CSocketNetworkDevice::getClientIds() const {
    CScopedLock lock(m_lock);
    std::vector<int32_t> ids;
    for (CNetConnection* c : m_clients)
        ids.push_back(c->id);
    return ids;
}

// ---- connecting --------------------------------------------------------------------------

int CSocketNetworkDevice::connect(kiln::event::IEventReceiver* receiver, const SNetworkSettings& settings) {
    // Refused on a reader thread for the same reason as in host: closeAll would join the calling
    // thread.
    if (onNetworkThread())
        return -1;
    m_closing = true;
    closeAll();

    m_receiver = receiver;
    m_hosting = false;
    m_closing = false;
    m_lostSeen = false;
    m_ownKey = 0;
    m_playerName = settings.playerName;
    m_gameVersion = settings.gameVersion;
    const kiln::stringc address = kiln::wideToNarrow(settings.hostAddress);

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(settings.port));
    // A dotted address is used as it is; anything else is looked up by name, unless it is empty.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 &&
        (address.empty() || !resolveWithin(address, sa.sin_addr, m_connectTimeoutMs))) {
        reportSimple(ENE_UNABLE_TO_CONNECT);
        return -1;
    }

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        reportSimple(ENE_UNABLE_TO_CONNECT);
        return -1;
    }
    // Uses the same limit as the look-up, so a name and host that both stall can take up to twice
    // m_connectTimeoutMs.
    if (!connectWithin(fd, sa, m_connectTimeoutMs)) {
        ::close(fd);
        reportSimple(ENE_UNABLE_TO_CONNECT);
        return -1;
    }
    setNoDelay(fd);
    auto* own = new CNetConnection(this, SERVER_ID);
    own->socket = fd;
    // Sending works from here on, so a receiver may answer the connected event at once.
    own->outgoing = std::make_unique<COutgoingQueue>(fd, m_sendStallMs.load());
    {
        CScopedLock lock(m_lock);
        m_own = own;
    }
    // Told before the reader starts: receivers keep a connection's events and data in order,
    // and the connection comes before anything received on it.
    if (m_raw)
        reportSimple(ENE_CONNECTED, 0, 0);
    // A game connection is reported as connected only when the host's welcome arrives in
    // handleProtocolMessage.
    startReader(*own);
    return 0;
}

// ---- disconnecting -----------------------------------------------------------------------

void CSocketNetworkDevice::disconnect() {
    m_closing = true;
    if (onNetworkThread()) {
        // Refused by the host: the reader that got the reply cannot wait for itself, so it
        // only stops the line; the next disconnect, host or connect on the main thread (or
        // the destructor) joins the thread and closes the socket.
        CScopedLock lock(m_lock);
        if (m_own) {
            m_own->running = false;
            stopSocket(m_own->socket);
        }
        return;
    }

    CNetConnection* own;
    {
        CScopedLock lock(m_lock);
        own = m_own;
    }
    // Only the client of a game link says goodbye; a host or a raw device just closes.
    if (own && own->socket >= 0 && !m_hosting && !m_raw) {
        // A bare 4-byte frame: the type in little-endian order, then the size 4.
        const uint8_t goodbye[4] = {SPI_GOODBYE & 0xFF, SPI_GOODBYE >> 8, 4, 0};
        int sent = sendToConnection(*own, goodbye, 4);
        // Bytes still waiting for a host that does not read are given up after a moment.
        if (sent > 0 && own->outgoing && !own->outgoing->waitEmpty(200))
            sent = 0;
        trace("Disconnection message from %s, %d bytes sent\n", m_name.c_str(), sent);
        if (sent > 0) {
            ::shutdown(own->socket, SHUT_RDWR);
            // Waits up to 200 ms, in 10 ms steps, for the reader to pass through connectionLost,
            // which sets m_lostSeen.
            for (int i = 0; i < 20 && !m_lostSeen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    closeAll();
    // Released under the same lock the compressed-frame handler holds while it uses the buffer.
    CScopedLock lock(m_pressLock);
    m_unpackBuffer.reset();
}

void CSocketNetworkDevice::kickClient(int32_t id) {
    {
        CScopedLock lock(m_lock);
        if (CNetConnection* c = findClientLocked(id))
            removeClientLocked(c);
    }
    // A reader thread skips the reaping; a later call from another thread, or the accept loop,
    // does it.
    if (!onNetworkThread())
        reapRetired(false);
}

void CSocketNetworkDevice::poll() {
    // Nothing to drive; only the objects of connections that have ended are released.
    if (!onNetworkThread())
        reapRetired(false);
}

// ---- sending -----------------------------------------------------------------------------

int CSocketNetworkDevice::sendToConnection(CNetConnection& conn, const uint8_t* data, int32_t length) {
    // Never waits: what the peer has not read yet is kept by the connection's queue, and a
    // peer that stops reading loses its connection through the reader (with the event).
    if (conn.socket < 0 || !conn.outgoing || length < 0)
        return -1;
    // Returns the full length when every byte was sent or queued, and -1 otherwise; there is no
    // partial count.
    return conn.outgoing->send(data, static_cast<size_t>(length)) ? length : -1;
}

int CSocketNetworkDevice::send(int32_t target, const void* packet, int32_t length, int32_t flags) {
    if (!packet)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    int32_t size;
    std::vector<uint8_t> scrambled;
    if (flags & ESF_TEXT) {
        // Text is sent up to its terminating NUL; the length argument is not used.
        size = static_cast<int32_t>(std::strlen(static_cast<const char*>(packet)));
    } else {
        if (m_raw) {
            trace("ERROR: Sent a normal packet with a raw text device! Currently unsupported (send textual)!\n");
            return -1;
        }
        // Binary frames take their size from the frame's own header (bytes 2 and 3), not from
        // length.
        size = readInt16(bytes + 2);
        if (size < MIN_FRAME_SIZE)
            return -1;
        // Only bytes from offset 4 on are scrambled, so the peer can still read type and size.
        if (flags & ESF_SCRAMBLE) {
            uint32_t key = 0;
            bool found = true;
            if (target == SERVER_ID) {
                // Frames to the host use the key that came with its welcome.
                key = m_ownKey;
            } else {
                CScopedLock lock(m_lock);
                CNetConnection* c = findClientLocked(target);
                if (c)
                    key = c->key;
                else
                    found = false;
            }
            if (!found) {
                trace("ERROR: Unable to locate encryption key for client %d!\n", target);
                return -1;
            }
            // Scrambles a copy, so the caller's packet stays unchanged.
            scrambled.assign(bytes, bytes + size);
            scramble(scrambled.data() + 4, size - 4, key);
            bytes = scrambled.data();
        }
    }

    if (target == SERVER_ID) {
        CNetConnection* own;
        {
            CScopedLock lock(m_lock);
            own = m_own;
        }
        if (!own)
            return -1;
        return sendToConnection(*own, bytes, size);
    }

    // Holding m_lock keeps the client in the list while its queue is used; sendToConnection never
    // waits, so the hold is short.
    CScopedLock lock(m_lock);
    CNetConnection* c = findClientLocked(target);
    if (!c)
        return -1;
    return sendToConnection(*c, bytes, size);
}

int CSocketNetworkDevice::broadcast(const void* packet, int32_t length, int32_t flags, int32_t excludedId) {
    // Ids are copied under the lock and sent one by one through send, which takes the lock again.
    // Only admitted clients receive, and the result is 0 whatever the sends return.
    std::vector<int32_t> ids;
    {
        CScopedLock lock(m_lock);
        for (CNetConnection* c : m_clients)
            if (c->id != excludedId && c->admitted)
                ids.push_back(c->id);
    }
    for (int32_t id : ids)
        send(id, packet, length, flags);
    return 0;
}

void CSocketNetworkDevice::decodePacket(void* packet, int32_t senderId) {
    if (m_raw || !packet)
        return;
    auto* bytes = static_cast<uint8_t*>(packet);
    const int32_t size = readInt16(bytes + 2);
    if (size <= MIN_FRAME_SIZE)
        return;
    uint32_t key;
    if (senderId == SERVER_ID) {
        key = m_ownKey;
    } else {
        CScopedLock lock(m_lock);
        CNetConnection* c = findClientLocked(senderId);
        if (!c)
            return;
        key = c->key;
    }
    // Unscrambles in place with the same function that scrambled, using the sender's key.
    scramble(bytes + 4, size - 4, key);
}

// The hello frame carries the client id, the result code and a key, which the calls here pass as 0
// except in the welcome.
void CSocketNetworkDevice::sendHello(CNetConnection& conn, int32_t code, uint32_t key) {
    CVariablePacketBuilder b(SPI_HELLO);
    b.writeInt(conn.id);
    b.writeInt(code);
    b.writeInt(static_cast<int32_t>(key));
    b.finish();
    sendToConnection(conn, b.getData(), b.getSize());
}

kiln::stringc CSocketNetworkDevice::getLocalHostAddress() {
    // Cached after the first success; a failed look-up is tried again on the next call.
    if (!m_localHost.empty())
        return m_localHost;
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return m_localHost;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return m_localHost;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof(text))) {
        m_localHost = text;
        trace("Local host: %s\n", text);
    }
    ::freeaddrinfo(found);
    return m_localHost;
}

// ---- frame processing --------------------------------------------------------------------

int32_t CSocketNetworkDevice::outran(CNetConnection& conn) {
    trace("Connection %d sent more than the game could take, dropped\n", conn.id);
    // The reader sees dropRequested after the current frame and ends the connection as lost.
    conn.dropRequested = true;
    return -1;
}

int32_t CSocketNetworkDevice::processFrame(CNetConnection& conn, const uint8_t* data, int32_t available, int depth) {
    // A stopped or dropped connection consumes nothing more.
    if (!conn.running || conn.dropRequested)
        return -1;
    // Raw devices have no framing: everything received is delivered and consumed at once.
    if (m_raw) {
        if (available <= 0)
            return 0;
        // Receivers keep 16-bit lengths: long chunks go out in pieces.
        for (int32_t offset = 0; offset < available;) {
            const int32_t piece = std::min(available - offset, MAX_RAW_CHUNK);
            if (!deliver(conn, data + offset, piece))
                return outran(conn);
            offset += piece;
        }
        return available;
    }
    // Every frame starts with two little-endian 16-bit fields, the type and the total size.
    if (available < 4)
        return 0;
    const int32_t type = readInt16(data);
    const int32_t size = readInt16(data + 2);
    if (size < MIN_FRAME_SIZE)
        return 0;
    if (size > MAX_FRAME_SIZE) {
        trace("Huge packet received!\n");
        return 0;
    }
    if (available < size)
        return 0;

    if (!(type & PROTOCOL_MESSAGE_BIT)) {
        // A client that has not been admitted speaks only the handshake.
        if (conn.id != SERVER_ID && !conn.admitted)
            return size;
        if (!deliver(conn, data, size))
            return outran(conn);
        return size;
    }
    // Protocol messages are handled here and never reach the receiver.
    handleProtocolMessage(conn, data, size, depth);
    return size;
}

void CSocketNetworkDevice::handleProtocolMessage(CNetConnection& conn, const uint8_t* frame, int32_t size, int depth) {
    CVariablePacketParser parser(frame, size);
    switch (parser.getType()) {
    case SPI_HELLO: {
        trace("SPI_HELLO, %d\n", size);
        // Only a client, on its connection to the host, accepts a hello.
        if (m_hosting || conn.id != SERVER_ID)
            break;
        const int32_t id = parser.readInt();
        const int32_t code = parser.readInt();
        const uint32_t key = static_cast<uint32_t>(parser.readInt());
        switch (code) {
        // The first reply to the host's greeting sends the player name and game version back for
        // checking.
        case HCSR_HELLO: {
            trace("HCSR_HELLO\n");
            CVariablePacketBuilder info(SPI_CLIENT_INFO);
            info.writeWideString(m_playerName);
            info.writeString(m_gameVersion);
            info.finish();
            sendToConnection(conn, info.getData(), info.getSize());
            break;
        }
        case HCSR_WELCOME:
            trace("HCSR_WELCOME\n");
            // Kept for ESF_SCRAMBLE sends to the host and for decodePacket on its frames.
            m_ownKey = key;
            reportSimple(ENE_CONNECTED, 0, id);
            break;
        case HCSR_SERVER_FULL:
            trace("HCSR_SERVER_FULL\n");
            reportSimple(ENE_SERVER_FULL);
            // Running on the reader, disconnect only stops the line; the receiver has already had
            // the reason event.
            disconnect();
            break;
        case HCSR_INCORRECT_VERSION:
            trace("HCSR_INCORRECT_VERSION\n");
            reportSimple(ENE_INCORRECT_VERSION);
            disconnect();
            break;
        case HCSR_ERROR:
            trace("HCSR_ERROR\n");
            reportSimple(ENE_UNABLE_TO_CONNECT);
            disconnect();
            break;
        default:
            break;
        }
        break;
    }
    case SPI_CLIENT_INFO: {
        if (!m_hosting)
            break;
        kiln::stringw name;
        kiln::stringc version;
        parser.readWideString(name);
        parser.readString(version);
        kiln::stringw admittedName;
        int32_t admittedId = 0;
        {
            CScopedLock lock(m_lock);
            // Looked up again under the lock, since the client may have been removed after the
            // reader got the frame.
            CNetConnection* c = findClientLocked(conn.id);
            // The handshake happens once; repeats are ignored.
            if (!c || c->admitted)
                break;
            c->clientName = name;
            // A refusal sends its reason and retires the client; as it was never admitted, no
            // disconnection event follows.
            if (version != m_gameVersion) {
                sendHello(*c, HCSR_INCORRECT_VERSION, 0);
                removeClientLocked(c);
            } else if (name.empty()) {
                sendHello(*c, HCSR_ERROR, 0);
                removeClientLocked(c);
            } else {
                // The key goes to the client in the welcome and is kept here for scrambling in
                // both directions.
                c->key = clientKey(c->id);
                sendHello(*c, HCSR_WELCOME, c->key);
                c->admitted = true;
                admittedName = name;
                admittedId = c->id;
            }
        }
        // Reported only after m_lock has been released.
        if (admittedId)
            reportSimple(ENE_CLIENT_CONNECTED, admittedId, admittedId, admittedName.c_str());
        break;
    }
    case SPI_PING:
        if (m_hosting || conn.id != SERVER_ID)
            break;
        {
            const uint8_t pong[4] = {SPI_PONG & 0xFF, SPI_PONG >> 8, 4, 0};
            sendToConnection(conn, pong, 4);
            trace("PING? PONG!\n");
        }
        break;
    case SPI_COMPRESSED: {
        // The unpack buffer is in use while its frames are processed: a compressed frame
        // inside one would overwrite it, so those are ignored.
        if (depth > 0) {
            trace("ERROR: Compressed packet inside a compressed packet ignored!\n");
            break;
        }
        // The press table carries over from frame to frame, so compressed frames are decoded one
        // at a time under m_pressLock, in arrival order.
        CScopedLock lock(m_pressLock);
        if (!m_unpackBuffer)
            m_unpackBuffer = std::make_unique<uint8_t[]>(UNPACK_BUFFER);
        uint8_t* unpacked = m_unpackBuffer.get();
        // The 4-byte frame header is skipped; decompress returns -1 without touching the table
        // when the output would exceed UNPACK_BUFFER.
        const int32_t n = m_press.decompress(unpacked, frame + 4, size - 4, UNPACK_BUFFER);
        if (n < 0) {
            trace("ERROR: Compressed packet would unpack past %d bytes, dropped!\n", UNPACK_BUFFER);
            break;
        }
        trace("Decompressed %d to %d\n", size - 4, n);
        for (int32_t offset = 0; offset < n;) {
            // Unpacked frames go through processFrame at depth 1, so a compressed frame inside
            // them is refused above.
            const int32_t used = processFrame(conn, unpacked + offset, n - offset, depth + 1);
            if (used == 0)
                trace("ERROR: Packet size after decompression was zero!\n");
            if (used <= 0)
                break;
            offset += used;
        }
        break;
    }
    default:
        break;
    }
}

// ---- offline replay ----------------------------------------------------------------------

void CSocketNetworkDevice::beginReplay(kiln::event::IEventReceiver* receiver, const SNetworkSettings& settings,
                                       bool asHost) {
    m_closing = true;
    closeAll();
    m_receiver = receiver;
    // A raw device always replays as a client.
    m_hosting = asHost && !m_raw;
    m_closing = false;
    m_lostSeen = false;
    m_ownKey = 0;
    m_maxClients = settings.maxClients;
    m_playerName = settings.playerName;
    m_gameVersion = settings.gameVersion;
    CScopedLock lock(m_lock);
    // There are no sockets, so replies such as hellos fail in sendToConnection and go nowhere.
    m_own = new CNetConnection(this, SERVER_ID);
    // Only the connection that replay feeds is marked running, because processFrame ignores
    // connections that are not.
    m_own->running = !m_hosting;
    if (m_hosting) {
        auto* c = new CNetConnection(this, m_nextClientId.fetch_add(1));
        c->running = true;
        m_clients.push_back(c);
    }
}

void CSocketNetworkDevice::replay(const uint8_t* data, int32_t length) {
    // Marked as a network thread, so a disconnect made from a handler does not try to join.
    SThreadMark mark(this);
    CNetConnection* conn;
    {
        CScopedLock lock(m_lock);
        conn = m_hosting ? (m_clients.empty() ? nullptr : m_clients.front()) : m_own;
    }
    if (!conn || length <= 0)
        return;
    // The same hand-over as the reader loop, with the whole input as one received block.
    std::vector<uint8_t> buffer(data, data + std::min(length, RECEIVE_BUFFER));
    const int32_t total = static_cast<int32_t>(buffer.size());
    int32_t offset = 0;
    while (offset < total) {
        const int32_t used = processFrame(*conn, buffer.data() + offset, total - offset);
        if (used <= 0)
            break;
        offset += used;
    }
}

// ---- factory -----------------------------------------------------------------------------

kiln::net::INetworkDevice* createNetworkDevice(const kiln::stringc& name, int type) {
    // Type 0 builds a game device and 1 a raw one; any other type gives null.
    if (type != 0 && type != 1)
        return nullptr;
    return new CSocketNetworkDevice(name, type == 1);
}

} // namespace brindle::net
