/*
 * Gives the device tests a receiver that records each event and packet handed to the game in
 * order, and counts the packets offered to its queue. It adds a pump that dispatches receivers
 * until a condition holds, builders for wire frames and packets, and raw TCP peers and listeners
 * on loopback that speak the wire format by hand. A frame starts with a little-endian 16-bit type
 * and a 16-bit total size that includes the 4-byte header, then the body. Tests send packets
 * through a CRawPeer or a device, then pump until a CRecordingReceiver shows the expected result.
 */
#pragma once
// Loopback helpers for the network device tests: a recording receiver and a hand-made peer
// speaking the wire format over a plain socket. Every wait is bounded in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/CSimplePress.h"
#include "net/CSocketNetworkDevice.h"
#include "net/CVariablePacket.h"
#include "net/IPacketEventReceiver.h"

namespace nettest {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// One handed-over event. The event's data pointer is copied out as text: UTF-16 into wide for
// ENE_CLIENT_CONNECTED (the player name), and a narrow string for every other kind. The field left
// unused stays empty.
struct SRecordedEvent {
    int32_t kind, id, value, reason;
    std::string narrow;
    std::u16string wide;
};

// A delivered packet, copied out of the receiver's buffer so that it can be checked after
// dispatch.
struct SRecordedPacket {
    int32_t sender;
    Bytes bytes;
};

// One hand-over to the game in order: an event (its kind and id) or a packet (ENE_DATA, sender).
struct SHandedOver {
    // For an event this holds its kind and id. For a packet the kind is ENE_DATA and the second
    // field is the sender, so tests can filter one peer's whole history by a single field.
    int32_t kind, sender;
};

// Records everything the base receiver hands to the game. events, packets and timeline grow only
// in the handlers below, and the tests read them between dispatches.
class CRecordingReceiver : public kiln::net::IPacketEventReceiver {
public:
    void handleNetworkEvent(const kiln::event::SEvent& e) override {
        // The reason and value fields are copied as they are, and text is filled in below only
        // when the event carries data.
        SRecordedEvent r{e.network.kind, e.network.id, e.network.value, e.network.reason, {}, {}};
        if (e.network.data) {
            if (e.network.kind == kiln::net::ENE_CLIENT_CONNECTED)
                r.wide = static_cast<const char16_t*>(e.network.data);
            else
                r.narrow = static_cast<const char*>(e.network.data);
        }
        events.push_back(r);
        timeline.push_back({e.network.kind, e.network.id});
    }
    void onPacketData(const void* data, int32_t length, int32_t sender) override {
        const auto* p = static_cast<const uint8_t*>(data);
        packets.push_back({sender, Bytes(p, p + length)});
        timeline.push_back({kiln::net::ENE_DATA, sender});
    }
    // Counts each offer before handing it to the base class, whether or not it is accepted. The
    // tests wait on this count to know that the reader threads have delivered everything, without
    // dispatching.
    bool queuePacket(const void* data, int32_t length, int32_t sender) override {
        offered.fetch_add(1);
        return IPacketEventReceiver::queuePacket(data, length, sender);
    }

    int count(int32_t kind) const {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }
    // Returns the first event of that kind, or null. The pointer stays valid only until events
    // grows again, so the tests use it right after a pump.
    const SRecordedEvent* find(int32_t kind) const {
        for (const auto& e : events)
            if (e.kind == kind)
                return &e;
        return nullptr;
    }

    std::vector<SRecordedEvent> events;
    std::vector<SRecordedPacket> packets;
    std::vector<SHandedOver> timeline;
    // Atomic because the tests poll it from their own thread while it is being raised outside
    // dispatch.
    std::atomic<int> offered{0};
};

// Dispatches the receivers (as the script host does once per frame) until `done` holds or
// the time runs out. Returns whether `done` held.
inline bool pumpUntil(const std::vector<std::pair<CRecordingReceiver*, kiln::net::INetworkDevice*>>& parts,
                      const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    // Each round dispatches before testing done, and checks the deadline only after that, so a
    // condition met on the last dispatch still counts. A limit of 0 still gives one full round.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (auto& [r, d] : parts)
            r->dispatch(d);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

// Example: frame(9, {}) gives {9, 0, 4, 0}, which is a frame with no body. The size field is 16
// bits, so a body above 65531 bytes wraps.
inline Bytes frame(int16_t type, const Bytes& body) {
    const int size = static_cast<int>(body.size()) + 4;
    Bytes f = {static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>((type >> 8) & 0xFF),
               static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>((size >> 8) & 0xFF)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// An 8-byte packet: the 4-byte header followed by the int. The tests read the value back with
// intAt(bytes, 4).
inline Bytes gamePacket(int16_t type, int32_t value) {
    kiln::net::CVariablePacketBuilder b(type);
    b.writeInt(value);
    b.finish();
    return Bytes(b.getData(), b.getData() + b.getSize());
}

// The packet a joining client sends after HELLO. The name is written as a wide string and the
// version as a narrow string, and the host checks both.
inline Bytes clientInfo(const std::u16string& name, const std::string& version) {
    kiln::net::CVariablePacketBuilder b(kiln::net::SPI_CLIENT_INFO);
    b.writeWideString(name);
    b.writeString(version);
    b.finish();
    return Bytes(b.getData(), b.getData() + b.getSize());
}

// A 16-byte frame with the id at offset 4, the code at offset 8 and the key bits at offset 12.
// These are the offsets that handshake and the refusal tests read.
inline Bytes hello(int32_t id, int32_t code, uint32_t key) {
    kiln::net::CVariablePacketBuilder b(kiln::net::SPI_HELLO);
    b.writeInt(id);
    b.writeInt(code);
    b.writeInt(static_cast<int32_t>(key));
    b.finish();
    return Bytes(b.getData(), b.getData() + b.getSize());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Reads a little-endian int32 and requires at + 4 <= b.size(). The top byte is widened to unsigned
// before the shift by 24, so that 0x80 or more does not overflow int. Example: FF FF FF FF reads
// as -1.
inline int32_t intAt(const Bytes& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

// A plain TCP socket that speaks the wire format by hand.
class CRawPeer {
public:
    CRawPeer() = default;
    // Takes ownership of an already connected descriptor, which the destructor closes.
    explicit CRawPeer(int fd) : m_fd(fd) {}
    ~CRawPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CRawPeer(const CRawPeer&) = delete;
    CRawPeer& operator=(const CRawPeer&) = delete;

    // This is a blocking connect. TCP_NODELAY makes each small frame leave at once instead of
    // being held back to merge with later writes.
    bool connectTo(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    }
    bool sendAll(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            // With MSG_NOSIGNAL, a line the other side has closed makes send fail with an error
            // instead of raising SIGPIPE in the test process.
            const ssize_t n = ::send(m_fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads one whole frame; empty on timeout or close.
    Bytes readFrame(std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (m_in.size() >= 4) {
                // The size is read from header bytes 2 and 3. A claimed size below 4 never
                // completes, so such input makes readFrame wait until timeout. Bytes past one
                // frame stay in m_in for the next call.
                const int size = m_in[2] | (m_in[3] << 8);
                if (size >= 4 && m_in.size() >= static_cast<size_t>(size)) {
                    Bytes f(m_in.begin(), m_in.begin() + size);
                    m_in.erase(m_in.begin(), m_in.begin() + size);
                    return f;
                }
            }
            if (!readSome(until))
                return {};
        }
    }
    // True when the other side closed the connection within the time.
    bool waitClosed(std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Keeps reading until timeout or close. Data that arrives in the meantime is appended to
        // m_in, not dropped.
        while (readSome(until)) {
        }
        return m_closed;
    }
    // Joins a host: reads HELLO, answers with the client information, expects WELCOME.
    int32_t handshake(const std::u16string& name, const std::string& version) {
        // Fails with -1 unless HELLO arrives as a 16-byte frame with HCSR_HELLO at offset 8. On
        // success it returns the id carried at offset 4 of WELCOME.
        Bytes h = readFrame();
        if (h.size() != 16 || intAt(h, 8) != kiln::net::HCSR_HELLO)
            return -1;
        if (!sendAll(clientInfo(name, version)))
            return -1;
        Bytes w = readFrame();
        if (w.size() != 16 || intAt(w, 8) != kiln::net::HCSR_WELCOME)
            return -1;
        return intAt(w, 4);
    }
    int fd() const { return m_fd; }
    bool closed() const { return m_closed; }

private:
    // A poll timeout or error returns false and leaves m_closed unset. Only recv returning 0 or
    // less marks the line closed.
    bool readSome(std::chrono::steady_clock::time_point until) {
        // Each call polls only for the time left before until, so a loop of calls together keeps
        // to the caller's limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        uint8_t buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_in.insert(m_in.end(), buf, buf + n);
        return true;
    }

    int m_fd = -1;
    Bytes m_in;
    bool m_closed = false;
};

// A listening socket on 127.0.0.1 for tests that play the host by hand.
class CRawListener {
public:
    // Binding port 0 lets the system pick a free port, which getsockname reads back. The backlog
    // is 8.
    CRawListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        ::listen(m_fd, 8);
        socklen_t len = sizeof(sa);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    ~CRawListener() { ::close(m_fd); }
    int port() const { return m_port; }
    // Accepts one connection within the time; null otherwise.
    std::unique_ptr<CRawPeer> accept(std::chrono::milliseconds limit = 5000ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return nullptr;
        const int fd = ::accept(m_fd, nullptr, nullptr);
        if (fd < 0)
            return nullptr;
        return std::make_unique<CRawPeer>(fd);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Every device connects to or hosts on loopback, with a fixed game name. Port 0 lets the host pick
// its own port.
inline kiln::net::SNetworkSettings settings(const std::u16string& player, const std::string& version, int port,
                                            int maxClients = 8) {
    kiln::net::SNetworkSettings s;
    s.playerName = player;
    s.hostAddress = u"127.0.0.1";
    s.port = port;
    s.maxClients = maxClients;
    s.gameName = u"test";
    s.gameVersion = version;
    return s;
}

} // namespace nettest
