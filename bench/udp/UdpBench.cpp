// Messages per second and round-trip latency of reliable ordered 64-byte messages between two
// endpoints on 127.0.0.1, in one process:
//   peer  two UDP peers of the raknet library (CUdpPeer: network thread, receive queue, the
//         user thread polling receive() as a game's loop would, without frame pacing)
//   enet  two raw ENet hosts with the same settings (6 channels, reliable flag, default MTU
//         and windows, unlimited bandwidth), each driven by its own thread that services its
//         host without waiting (the same polling the peer's users do)
// Throughput keeps up to 1024 messages in flight; latency is one message there and back,
// sent at once (IMMEDIATE priority / an ENet flush). Each figure is the best of the runs
// (argument, default 3), taken in turn. Prints one table; the ratio column is peer / enet.
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "net/udp/CUdpPeer.h"
#include "net/udp/MessageIds.h"
#include "net/udp/UdpWire.h"

using namespace kiln::net;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 100000;
// Caps how far the sender may run ahead of the receiver: with 1500 sent and 480 received, 1020 are
// in flight and one more may go; at 1024 the sender yields.
constexpr int kWindow = 1024;
// Number of timed round trips per run; the median taken below is element 1000 of these 2000.
constexpr int kRounds = 2000;
constexpr size_t kSize = 64;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// All zero when a connection fails, since the run functions then return an empty result; main
// reads a latency of 0 as no figure yet.
struct SResult {
    double rate = 0;    // messages a second
    double latency = 0; // median round trip, microseconds
};

// ---- the raknet library's peer ----

bool connectPeers(CUdpPeer& host, CUdpPeer& client) {
    // Only the host accepts incoming connections; the client connects out to it.
    host.setMaximumIncomingConnections(4);
    if (host.startup(4, 0, "127.0.0.1", false) != RAKNET_STARTED ||
        client.startup(4, 0, "127.0.0.1", false) != RAKNET_STARTED)
        return false;
    // Connects to whatever port the host actually bound.
    client.connect("127.0.0.1", host.getBoundPort(), 12, 500);
    bool a = false, b = false;
    const auto end = Clock::now() + std::chrono::seconds(5);
    // Polls both sides until the client has seen its acceptance and the host its new connection,
    // or five seconds pass; a missing half makes the pair count as unconnected.
    while ((!a || !b) && Clock::now() < end) {
        // The first byte of each received packet is read as its message id.
        if (auto p = client.receive())
            a = a || p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
        if (auto p = host.receive())
            b = b || p->data[0] == ID_NEW_INCOMING_CONNECTION;
        std::this_thread::yield();
    }
    return a && b;
}

SResult runPeer() {
    CUdpPeer host, client;
    if (!connectPeers(host, client))
        return {};
    std::vector<uint8_t> message(kSize, 0x5A);
    // First byte 200 tags the benchmark's own messages, so the receiver and the round-trip loop
    // count only these and pass over anything else the peers deliver.
    message[0] = 200;
    SResult r;

    std::atomic<int> received{0};
    // Drains the host on its own thread while this thread sends; the shared counter is what the
    // window check reads.
    std::thread receiver([&] {
        while (received.load() < kMessages) {
            if (auto p = host.receive())
                received.fetch_add(p->data[0] == 200);
            else
                std::this_thread::yield();
        }
    });
    const auto start = Clock::now();
    for (int sent = 0; sent < kMessages;) {
        // Sends only while fewer than kWindow messages are unaccounted for, otherwise yields so
        // the network and receiver threads can catch up.
        if (sent - received.load() < kWindow) {
            client.send(message.data(), message.size(), HIGH_PRIORITY, RELIABLE_ORDERED, host.getMyGuid(), false);
            ++sent;
        } else {
            std::this_thread::yield();
        }
    }
    receiver.join();
    // Timed until the receiver has counted the last message, so delivery of the whole stream is
    // included.
    r.rate = kMessages / seconds(Clock::now() - start);

    std::atomic<bool> stop{false};
    // Sends every packet straight back to the guid it came from, with IMMEDIATE priority, until
    // told to stop.
    std::thread echo([&] {
        while (!stop.load()) {
            if (auto p = host.receive())
                host.send(p->data.data(), p->data.size(), IMMEDIATE_PRIORITY, RELIABLE_ORDERED, p->guid, false);
            else
                std::this_thread::yield();
        }
    });
    std::vector<double> rtts;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = Clock::now();
        client.send(message.data(), message.size(), IMMEDIATE_PRIORITY, RELIABLE_ORDERED, host.getMyGuid(), false);
        for (;;) {
            auto p = client.receive();
            // Packets other than the echoed message are dropped and the wait goes on.
            if (p && p->data[0] == 200)
                break;
            if (!p)
                std::this_thread::yield();
        }
        rtts.push_back(seconds(Clock::now() - t0) * 1e6);
    }
    stop = true;
    echo.join();
    // Partial sort is enough for the median: only the element at size/2 is put in place.
    std::nth_element(rtts.begin(), rtts.begin() + rtts.size() / 2, rtts.end());
    r.latency = rtts[rtts.size() / 2];
    return r;
}

// ---- raw ENet ----

struct SEnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    // The client host is destroyed before the server host.
    ~SEnetPair() {
        if (client)
            enet_host_destroy(client);
        if (server)
            enet_host_destroy(server);
    }
};

bool connectEnet(SEnetPair& p) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    // Port 0 lets the system pick a free port for each host, so both can bind the same address.
    a.port = 0;
    // Slot and channel counts match what the peer uses; the two zeros leave bandwidth unlimited.
    p.server = enet_host_create(&a, 4 + CUdpPeer::SPARE_SLOTS, wire::CHANNEL_COUNT, 0, 0);
    p.client = enet_host_create(&a, 4 + CUdpPeer::SPARE_SLOTS, wire::CHANNEL_COUNT, 0, 0);
    if (!p.server || !p.client)
        return false;
    ENetAddress target{};
    // Reads back the server's bound port for the client to connect to.
    enet_socket_get_address(p.server->socket, &target);
    enet_address_set_host(&target, "127.0.0.1");
    p.toServer = enet_host_connect(p.client, &target, wire::CHANNEL_COUNT, 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    // Services both hosts in turn with 1 ms waits; the server's CONNECT event supplies the peer
    // used for echoing later.
    while ((!p.toClient || p.toServer->state != ENET_PEER_STATE_CONNECTED) && Clock::now() < end) {
        ENetEvent ev;
        if (enet_host_service(p.server, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            p.toClient = ev.peer;
        enet_host_service(p.client, &ev, 1);
    }
    return p.toClient && p.toServer->state == ENET_PEER_STATE_CONNECTED;
}

SResult runEnet() {
    SEnetPair p;
    if (!connectEnet(p))
        return {};
    std::vector<uint8_t> message(kSize + 1, 0x5A); // the same bytes on the wire as the peer's
    SResult r;

    std::atomic<int> received{0};
    // Each host is serviced by a single thread: the server here, the client by the sending loop
    // below.
    std::thread receiver([&] {
        ENetEvent ev;
        while (received.load() < kMessages) {
            const int rc = enet_host_service(p.server, &ev, 0);
            if (rc > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                received.fetch_add(1);
                enet_packet_destroy(ev.packet);
            } else if (rc <= 0) {
                std::this_thread::yield();
            }
        }
    });
    const auto start = Clock::now();
    int sent = 0;
    while (received.load() < kMessages) {
        // Tops the window up to kWindow outstanding, then services the client once so queued
        // packets go out and acknowledgements come in.
        while (sent < kMessages && sent - received.load() < kWindow) {
            enet_peer_send(p.toServer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            ++sent;
        }
        ENetEvent ev;
        const int rc = enet_host_service(p.client, &ev, 0);
        if (rc > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
        else if (rc <= 0)
            std::this_thread::yield();
    }
    receiver.join();
    r.rate = kMessages / seconds(Clock::now() - start);

    std::atomic<bool> stop{false};
    std::thread echo([&] {
        ENetEvent ev;
        while (!stop.load()) {
            if (enet_host_service(p.server, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                // The received packet is sent back as is rather than destroyed and copied; the
                // flush sends it without waiting for the next service call.
                enet_peer_send(p.toClient, 0, ev.packet);
                enet_host_flush(p.server);
            }
        }
    });
    std::vector<double> rtts;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = Clock::now();
        enet_peer_send(p.toServer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        // Flushing sends the message at once instead of at the next service call, matching the
        // peer's IMMEDIATE priority.
        enet_host_flush(p.client);
        ENetEvent ev;
        for (;;) {
            // Waits in 1 ms service calls until the echo arrives; there is no timeout here.
            if (enet_host_service(p.client, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
                break;
            }
        }
        rtts.push_back(seconds(Clock::now() - t0) * 1e6);
    }
    stop = true;
    echo.join();
    std::nth_element(rtts.begin(), rtts.begin() + rtts.size() / 2, rtts.end());
    r.latency = rtts[rtts.size() / 2];
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Constructed before any ENet call and kept for the whole of main.
    CUdpPeer warmUp; // initialises ENet
    SResult peer, enet;
    // Each run measures both libraries one after the other, so both see the machine in much the
    // same state.
    for (int i = 0; i < runs; ++i) {
        const SResult a = runPeer();
        const SResult b = runEnet();
        peer.rate = std::max(peer.rate, a.rate);
        enet.rate = std::max(enet.rate, b.rate);
        // The first run's latency is taken as it is; later runs keep the lowest, while rates keep
        // the highest.
        peer.latency = peer.latency == 0 ? a.latency : std::min(peer.latency, a.latency);
        enet.latency = enet.latency == 0 ? b.latency : std::min(enet.latency, b.latency);
    }
    std::printf("reliable ordered %zu-byte messages on 127.0.0.1, best of %d runs\n", kSize, runs);
    std::printf("%-28s %14s %14s %8s\n", "", "raknet peer", "raw ENet", "ratio");
    // For the rate a ratio above 1 means the peer is faster; in the latency row below, above 1
    // means the peer is slower.
    std::printf("%-28s %14.0f %14.0f %8.2f\n", "messages per second", peer.rate, enet.rate, peer.rate / enet.rate);
    std::printf("%-28s %14.1f %14.1f %8.2f\n", "median round trip (us)", peer.latency, enet.latency,
                peer.latency / enet.latency);
    return 0;
}
