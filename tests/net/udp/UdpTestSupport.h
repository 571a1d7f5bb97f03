/*
 * Gives the UDP peer tests bounded waits on an IUdpPeer and two loopback tools that each run on
 * their own thread. pump polls receive() about once a millisecond until a predicate accepts a
 * packet or the limit passes, and waitFor uses it to catch the first packet whose first byte is a
 * given id. CLossyRelay and CConnectForger each bind a loopback socket through udpSocket in their
 * constructor and then start a worker thread. On destruction each sets its stop flag, joins the
 * thread and closes the descriptor. Their counters are atomics, so the test thread can read them
 * while the worker runs.
 */
#pragma once
// Loopback helpers for the UDP peer tests: bounded waits for packets and a UDP relay that
// loses a share of the datagrams it forwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "net/udp/IUdpPeer.h"

namespace udptest {

using namespace std::chrono_literals;

// Takes packets from peer until want(packet) is true or the time is up; true when it was.
inline bool pump(kiln::net::IUdpPeer& peer, std::chrono::milliseconds limit,
                 const std::function<bool(const kiln::net::SUdpPacket&)>& want) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Packets the predicate rejects are still taken off the peer, so a later pump or waitFor
        // never sees them.
        auto p = peer.receive();
        if (!p) {
            // A null result means nothing is queued; the 1 ms sleep keeps the loop from spinning
            // while it waits for the deadline.
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (want(*p))
            return true;
    }
    return false;
}

// The next packet with that id (null on time-out).
inline std::unique_ptr<kiln::net::SUdpPacket> waitFor(kiln::net::IUdpPeer& peer, uint8_t id,
                                                      std::chrono::milliseconds limit = 3000ms) {
    std::unique_ptr<kiln::net::SUdpPacket> found;
    pump(peer, limit, [&](const kiln::net::SUdpPacket& p) {
        // An empty packet has no id byte, so it is skipped rather than indexed.
        if (p.data.empty() || p.data[0] != id)
            return false;
        // The packet is copied because p only lives for the duration of the predicate call.
        found = std::make_unique<kiln::net::SUdpPacket>(p);
        return true;
    });
    return found;
}

inline int udpSocket(sockaddr_in& bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    return fd;
}

// Forwards datagrams between the first sender it hears (the client) and a server port on
// 127.0.0.1, dropping lossPercent of them in each direction (a fixed random sequence).
class CLossyRelay {
public:
    explicit CLossyRelay(uint16_t serverPort) {
        sockaddr_in bound{};
        m_fd = udpSocket(bound);
        // bound.sin_port is in network order; getPort returns it in host order.
        m_port = ntohs(bound.sin_port);
        m_server.sin_family = AF_INET;
        m_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_server.sin_port = htons(serverPort);
        // The thread starts last, after m_fd and m_server are set, because run reads both.
        m_thread = std::thread([this] { run(); });
    }
    ~CLossyRelay() {
        // run checks m_stop at least every 10 ms, so join returns promptly; the descriptor is
        // closed only after the thread has ended.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t getPort() const { return m_port; }
    void setLossPercent(int percent) { m_loss = percent; }
    int getDropped() const { return m_dropped; }
    int getForwarded() const { return m_forwarded; }

private:
    void run() {
        // With a fixed seed, one loss percentage drops the same positions of the datagram stream
        // on every run. One sequence serves both directions.
        std::mt19937 random(12345);
        std::vector<uint8_t> buffer(65536);
        sockaddr_in client{};
        bool haveClient = false;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // Waits at most 10 ms so that m_stop is rechecked; timeouts and poll errors simply
            // loop.
            if (poll(&p, 1, 10) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            // Port and address are both compared in network order, as stored.
            const bool fromServer = from.sin_port == m_server.sin_port && from.sin_addr.s_addr == m_server.sin_addr.s_addr;
            // The first datagram not from the server fixes the client address for good. Later
            // non-server senders are still forwarded to the server, but replies go only to that
            // first client.
            if (!fromServer && !haveClient) {
                client = from;
                haveClient = true;
            }
            // A draw of 0..99 is compared with the percent: at 30, draws 0..29 drop the datagram
            // and 30..99 pass. At 0 nothing is dropped; at 100 everything is dropped.
            if (static_cast<int>(random() % 100) < m_loss.load()) {
                ++m_dropped;
                continue;
            }
            const sockaddr_in& to = fromServer ? client : m_server;
            // Server datagrams that arrive before any client has spoken have no destination. If
            // they survive the loss draw, they are discarded and counted neither as dropped nor as
            // forwarded.
            if (fromServer && !haveClient)
                continue;
            sendto(m_fd, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++m_forwarded;
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    sockaddr_in m_server{};
    // m_stop and m_loss are written by the test thread and read by run; m_dropped and m_forwarded
    // are written by run and read through the getters.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_loss{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_forwarded{0};
    std::thread m_thread;
};

// Sends ENet connect commands (52 bytes, a fresh connect id each) from one socket to a port on
// 127.0.0.1, `perSecond` of them, and never answers: every one starts a handshake that is
// never finished.
class CConnectForger {
public:
    CConnectForger(uint16_t port, int perSecond) {
        sockaddr_in bound{};
        m_fd = udpSocket(bound);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(port);
        // perSecond is captured by value, so the thread does not depend on the constructor
        // argument after it returns.
        m_thread = std::thread([this, perSecond] { run(perSecond); });
    }
    ~CConnectForger() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int getSent() const { return m_sent; }

    static std::vector<uint8_t> connectCommand(uint32_t connectId, uint16_t sentTime) {
        ENetProtocolHeader header{};
        // The peer id field holds ENET_PROTOCOL_MAXIMUM_PEER_ID, the value ENet uses before a peer
        // slot exists. It is combined with the sent-time flag, so the sentTime field is part of
        // the header.
        header.peerID = htons(static_cast<uint16_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID) | static_cast<uint16_t>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
        header.sentTime = htons(sentTime);
        ENetProtocolConnect c{};
        c.header.command = static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_CONNECT) | static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
        c.header.channelID = 0xFF;
        c.header.reliableSequenceNumber = htons(1);
        c.outgoingPeerID = htons(0);
        c.incomingSessionID = 0xFF;
        c.outgoingSessionID = 0xFF;
        c.mtu = htonl(1392);
        c.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
        c.channelCount = htonl(6);
        c.packetThrottleInterval = htonl(5000);
        c.packetThrottleAcceleration = htonl(2);
        c.packetThrottleDeceleration = htonl(2);
        // connectID is stored without byte swapping; it is a random value, so its byte order does
        // not matter.
        c.connectID = connectId;
        c.data = htonl(0x4D525531); // claims the engine's protocol
        std::vector<uint8_t> d(sizeof header + sizeof c);
        std::memcpy(d.data(), &header, sizeof header);
        // The command follows the header directly in the datagram buffer.
        std::memcpy(d.data() + sizeof header, &c, sizeof c);
        return d;
    }

private:
    void run(int perSecond) {
        std::mt19937 random(777);
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop) {
            // The nth connect is due n/perSecond seconds after start: with perSecond 100, send 250
            // is due 2,500,000 µs in. Measuring from start instead of from the previous send keeps
            // delays from piling up.
            const auto due = start + std::chrono::microseconds(1000000LL * m_sent / perSecond);
            if (std::chrono::steady_clock::now() < due) {
                // Sleeps in slices of at most 5 ms so that a stop request is noticed soon even at
                // low rates.
                std::this_thread::sleep_until(std::min(due, std::chrono::steady_clock::now() + 5ms));
                continue;
            }
            // Each connect gets a new random connect id and uses the running send count, cut to 16
            // bits, as its sent time.
            const auto d = connectCommand(static_cast<uint32_t>(random()), static_cast<uint16_t>(m_sent.load()));
            sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
            ++m_sent;
        }
    }

    int m_fd = -1;
    sockaddr_in m_to{};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

} // namespace udptest
