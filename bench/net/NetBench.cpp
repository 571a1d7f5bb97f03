// Round-trip latency and echoed packets per second between two processes on 127.0.0.1:
// the engine's network device on both ends (reader threads, receiver queues, dispatch on the
// main thread, echo from the packet handler) against a plain blocking TCP echo of the same
// frames. The receiving ends dispatch as soon as something is queued (not once per game
// frame), so the figures show the protocol stack's cost, not a frame rate. Prints one table; the ratio column is engine / plain.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "net/CSocketNetworkDevice.h"
#include "net/IPacketEventReceiver.h"

using namespace kiln::net;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLatencyRounds = 2000;
constexpr int kThroughputPackets = 40000;
// Packets in flight during the throughput run: at most 32, and never more bytes than half of
// what a receiver keeps between two dispatches, so no echo is dropped on the way.
int windowFor(int size) { return std::max(1, std::min(32, 32768 / size)); }
// For these sizes, windowFor gives 32, 32 and 8 frames in flight (32768 / 4096 = 8). That means at
// most 512, 8192 and 32768 bytes are in flight.
const int kSizes[] = {16, 256, 4096};

// The 4-byte header holds the type in bytes 0 and 1 and the total size, header included, in bytes
// 2 and 3, both low byte first; the plain echo server reads that size back. The remaining bytes
// are filler.
std::vector<uint8_t> makeFrame(int size, int16_t type = 1) {
    std::vector<uint8_t> f(size, 0x5A);
    f[0] = static_cast<uint8_t>(type & 0xFF);
    f[1] = static_cast<uint8_t>(type >> 8);
    f[2] = static_cast<uint8_t>(size & 0xFF);
    f[3] = static_cast<uint8_t>(size >> 8);
    return f;
}

// Both ends of the engine runs use these settings. The echo host passes port 0 and then asks the
// device which port it listens on.
SNetworkSettings benchSettings(int port) {
    SNetworkSettings s;
    s.playerName = u"bench";
    s.hostAddress = u"127.0.0.1";
    s.port = port;
    s.maxClients = 4;
    s.gameVersion = "bench";
    return s;
}

// ---- the engine's ends ----

// Wakes the main thread when something was queued, so it sleeps instead of spinning (spinning
// main threads would take the CPU from the reader threads on a small machine).
class CWakingReceiver : public IPacketEventReceiver {
public:
    bool OnEvent(const kiln::event::SEvent& e) override {
        // The base class handles the event first; only then is the waiting thread woken, so it
        // finds the event queued.
        const bool r = IPacketEventReceiver::OnEvent(e);
        wake();
        return r;
    }
    // The device hands packets over here, not through OnEvent.
    bool queuePacket(const void* data, int32_t length, int32_t senderId) override {
        // The wake follows the queueing, so a woken thread always has at least this packet to
        // dispatch.
        const bool r = IPacketEventReceiver::queuePacket(data, length, senderId);
        wake();
        return r;
    }
    // The wait lasts at most 5 ms and dispatch runs even on timeout, so anything queued without a
    // wake is still handled within that time. A wake that came before the wait is not lost,
    // because the predicate sees m_pending.
    void waitAndDispatch(INetworkDevice* device) {
        {
            std::unique_lock<std::mutex> g(m_wakeLock);
            m_wake.wait_for(g, std::chrono::milliseconds(5), [&] { return m_pending; });
            // The flag is cleared before dispatching, so a packet queued during dispatch sets it
            // again and the next wait returns at once.
            m_pending = false;
        }
        dispatch(device);
    }

private:
    void wake() {
        {
            // Setting the flag under the lock that the waiter holds while testing it keeps a
            // notify from slipping in between its test and its sleep.
            std::lock_guard<std::mutex> g(m_wakeLock);
            m_pending = true;
        }
        m_wake.notify_one();
    }

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_pending = false;
};

// The echo receiver sends each packet back to whoever sent it. It records when a client
// disconnects, which ends the server's loop.
class CEchoReceiver : public CWakingReceiver {
public:
    INetworkDevice* device = nullptr;
    bool left = false;
    void handleNetworkEvent(const kiln::event::SEvent& e) override {
        if (e.network.kind == ENE_CLIENT_DISCONNECTED)
            left = true;
    }
    void onPacketData(const void* data, int32_t, int32_t sender) override { device->send(sender, data, 0, 0); }
};

// This runs in the forked child. It reports its port through the pipe, echoes until the client
// leaves, and ends with _exit so that the parent's copied state is not torn down twice.
void engineEchoServer(int portPipe) {
    setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
    CEchoReceiver r; // declared first: it must outlive the device's threads
    brindle::net::CSocketNetworkDevice host("echo", false);
    host.setAcceptPauses(0, 0);
    r.device = &host;
    // If hosting fails, the child exits without writing a port; the parent's read then gets end of
    // file, port stays 0 and the client is skipped.
    if (host.host(&r, benchSettings(0)) != 0)
        _exit(1);
    const int port = host.getListenPort();
    (void)!write(portPipe, &port, sizeof(port));
    close(portPipe);
    while (!r.left)
        r.waitAndDispatch(&host);
    host.disconnect();
    _exit(0);
}

// The counting receiver counts echoed packets without looking at them. Its connected flag lets the
// client wait until the handshake is done before timing.
class CCountingReceiver : public CWakingReceiver {
public:
    int received = 0;
    bool connected = false;
    void handleNetworkEvent(const kiln::event::SEvent& e) override {
        if (e.network.kind == ENE_CONNECTED)
            connected = true;
    }
    void onPacketData(const void*, int32_t, int32_t) override { ++received; }
};

struct SResult {
    double p50us, p99us, packetsPerSecond;
};

SResult runEngineClient(int port, int size) {
    CCountingReceiver r; // declared first: it must outlive the device's threads
    brindle::net::CSocketNetworkDevice client("bench", false);
    SResult out{};
    if (client.connect(&r, benchSettings(port)) != 0)
        return out;
    // Connecting may take up to 10 seconds; the latency rounds may run until 20 seconds after
    // that.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!r.connected && Clock::now() < deadline)
        r.waitAndDispatch(&client);
    const std::vector<uint8_t> frame = makeFrame(size);

    std::vector<double> rounds;
    for (int i = 0; i < kLatencyRounds && Clock::now() < deadline + std::chrono::seconds(20); ++i) {
        const int before = r.received;
        const auto t0 = Clock::now();
        client.send(SERVER_ID, frame.data(), 0, 0);
        while (r.received == before)
            r.waitAndDispatch(&client);
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(rounds.begin(), rounds.end());
    // With 2000 rounds, the p50 and p99 figures are the sorted entries at index 1000 and 1980.
    out.p50us = rounds[rounds.size() / 2];
    out.p99us = rounds[rounds.size() * 99 / 100];

    // Echoes counted during the latency rounds are set aside, so the throughput phase counts only
    // its own packets.
    const int base = r.received;
    const int window = windowFor(size);
    int sent = 0;
    const auto t0 = Clock::now();
    const auto giveUp = t0 + std::chrono::seconds(30);
    while (r.received - base < kThroughputPackets) {
        if (Clock::now() > giveUp) {
            std::fprintf(stderr, "engine run at %d bytes lost echoes; stopped\n", size);
            return out;
        }
        // The client sends only while fewer than window echoes are outstanding. For example, at
        // 4096 bytes it keeps sending until 8 frames are unanswered, then dispatches.
        while (sent < kThroughputPackets && sent - (r.received - base) < window) {
            client.send(SERVER_ID, frame.data(), 0, 0);
            ++sent;
        }
        r.waitAndDispatch(&client);
    }
    // The rate covers the whole throughput phase, including waiting for the last echo. A run that
    // gave up returns with a rate of 0.
    out.packetsPerSecond = kThroughputPackets / std::chrono::duration<double>(Clock::now() - t0).count();
    client.disconnect();
    return out;
}

// ---- the plain TCP ends ----

bool readAll(int fd, uint8_t* p, size_t n) {
    // This loop covers partial reads. It fails when the peer closes (recv returns 0) or on an
    // error.
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

void noDelay(int fd) {
    int one = 1;
    // Turning off Nagle's algorithm sends each small frame at once instead of holding it for more
    // data, which would inflate the latency figures.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void plainEchoServer(int portPipe) {
    const int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    listen(ls, 4);
    socklen_t len = sizeof(sa);
    // The socket was bound to port 0, so the kernel chose a free port; getsockname reads back
    // which one.
    getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);
    (void)!write(portPipe, &port, sizeof(port));
    close(portPipe);
    for (;;) {
        const int fd = accept(ls, nullptr, nullptr);
        if (fd < 0)
            _exit(1);
        noDelay(fd);
        std::vector<uint8_t> buf(16384);
        for (;;) {
            // The server echoes one connection frame by frame; when that client closes, the whole
            // child process exits.
            if (!readAll(fd, buf.data(), 4))
                _exit(0);
            // The size includes the 4-byte header, so only the rest of the frame is still to be
            // read. A size below 4 ends the server.
            const int size = buf[2] | (buf[3] << 8);
            if (size < 4 || !readAll(fd, buf.data() + 4, size - 4) || !writeAll(fd, buf.data(), size))
                _exit(0);
        }
    }
}

SResult runPlainClient(int port, int size) {
    SResult out{};
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0)
        return out;
    noDelay(fd);
    const std::vector<uint8_t> frame = makeFrame(size);
    std::vector<uint8_t> back(size);

    std::vector<double> rounds;
    for (int i = 0; i < kLatencyRounds; ++i) {
        const auto t0 = Clock::now();
        if (!writeAll(fd, frame.data(), frame.size()) || !readAll(fd, back.data(), back.size()))
            break;
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(rounds.begin(), rounds.end());
    if (!rounds.empty()) {
        out.p50us = rounds[rounds.size() / 2];
        out.p99us = rounds[rounds.size() * 99 / 100];
    }

    // The same window of frames in flight; a reader thread takes the echoes.
    std::atomic<int> received{0};
    // The reader thread counts whole echoed frames until all have arrived or the connection fails;
    // the atomic lets the sending loop see its progress.
    std::thread reader([&] {
        std::vector<uint8_t> in(size);
        while (received < kThroughputPackets && readAll(fd, in.data(), in.size()))
            ++received;
    });
    const auto t0 = Clock::now();
    for (int sent = 0; sent < kThroughputPackets; ++sent) {
        // The sender spins with yield until the reader has freed a slot in the same window that
        // the engine run uses.
        while (sent - received.load() >= windowFor(size))
            std::this_thread::yield();
        writeAll(fd, frame.data(), frame.size());
    }
    reader.join();
    out.packetsPerSecond = kThroughputPackets / std::chrono::duration<double>(Clock::now() - t0).count();
    close(fd);
    return out;
}

template <class Server, class Client>
SResult measure(Server server, Client client, int size) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // The server runs in a child process. The parent reads the port from the pipe, runs the
    // client, then stops the child with SIGTERM and reaps it with waitpid.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        server(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    int port = 0;
    (void)!read(fds[0], &port, sizeof(port));
    close(fds[0]);
    // A port of 0 means the server never reported one, so the result stays all zeros.
    SResult r = port ? client(port, size) : SResult{};
    int status = 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    return r;
}

} // namespace

int main() {
    std::printf("%-6s | %-30s | %-30s | %-30s\n", "bytes", "round trip p50 / p99 (us)", "echoed packets per second",
                "engine / plain");
    std::printf("%-6s | %-14s %-15s | %-14s %-15s | %-14s %-15s\n", "", "engine", "plain TCP", "engine", "plain TCP",
                "p50 latency", "packets/s");
    // Each size starts two fresh pairs of processes, engine first, then plain TCP.
    for (int size : kSizes) {
        const SResult e = measure(engineEchoServer, runEngineClient, size);
        const SResult p = measure(plainEchoServer, runPlainClient, size);
        std::printf("%-6d | %6.1f / %-6.1f %6.1f / %-7.1f | %-14.0f %-15.0f | %-14.2f %-15.2f\n", size, e.p50us,
                    e.p99us, p.p50us, p.p99us, e.packetsPerSecond, p.packetsPerSecond,
                    p.p50us > 0 ? e.p50us / p.p50us : 0.0,
                    p.packetsPerSecond > 0 ? e.packetsPerSecond / p.packetsPerSecond : 0.0);
        // The flush makes each row appear as soon as it is measured, even when stdout is a pipe.
        std::fflush(stdout);
    }
    return 0;
}
