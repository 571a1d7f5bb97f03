// The UDP peer on 127.0.0.1: delivery promises under loss (through a relay that drops
// datagrams), receipts, lost connections, and hostile traffic (connection floods, ping floods,
// garbage, forged engine packets). Every wait is bounded.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cstring>
#include <optional>
#include <set>

#include "UdpTestSupport.h"
#include "net/HttpTestServer.h"
#include "net/udp/CUdpPeer.h"
#include "net/udp/MessageIds.h"
#include "net/udp/UdpWire.h"

using namespace kiln::net;
using namespace udptest;

namespace {

std::unique_ptr<CUdpPeer> startPeer(unsigned slots, unsigned incoming) {
    auto p = std::make_unique<CUdpPeer>();
    p->setMaximumIncomingConnections(incoming);
    EXPECT_EQ(p->startup(slots, 0, "127.0.0.1", false), RAKNET_STARTED);
    return p;
}

// Connects client to port and waits until both ends have told their users.
bool connectPair(IUdpPeer& host, IUdpPeer& client, uint16_t port) {
    // An attempt that cannot even start returns at once, without any wait.
    if (client.connect("127.0.0.1", port, 12, 500) != CONNECTION_ATTEMPT_STARTED)
        return false;
    auto accepted = waitFor(client, ID_CONNECTION_REQUEST_ACCEPTED, 5000ms);
    auto incoming = waitFor(host, ID_NEW_INCOMING_CONNECTION, 5000ms);
    // Comparing both guids makes sure each side's event names the other peer.
    return accepted && incoming && accepted->guid == host.getMyGuid() && incoming->guid == client.getMyGuid();
}

// Five bytes: the message id, then the value written by wire::putU32, which wire::getU32 reads
// back on the receiving side.
std::vector<uint8_t> message(uint8_t id, uint32_t value) {
    std::vector<uint8_t> m(5);
    m[0] = id;
    wire::putU32(m.data() + 1, value);
    return m;
}

// Returns send's result, which later tests match against the number carried in receipt events.
uint32_t send(IUdpPeer& from, RakGuid to, const std::vector<uint8_t>& m, EPacketReliability r) {
    return from.send(m.data(), m.size(), HIGH_PRIORITY, r, to, false);
}

// One round trip of a game packet between client and host.
bool exchange(IUdpPeer& host, IUdpPeer& client, uint32_t tag) {
    send(client, host.getMyGuid(), message(220, tag), RELIABLE_ORDERED);
    // Matching the tag as well makes the host skip replies from an earlier round that are still
    // queued.
    bool ok = pump(host, 3000ms, [&](const SUdpPacket& p) {
        return p.data.size() == 5 && p.data[0] == 220 && wire::getU32(p.data.data() + 1) == tag;
    });
    send(host, client.getMyGuid(), message(221, tag), RELIABLE_ORDERED);
    // If the host never saw the message, the client side is not waited for at all.
    return ok && pump(client, 3000ms, [&](const SUdpPacket& p) {
               return p.data.size() == 5 && p.data[0] == 221 && wire::getU32(p.data.data() + 1) == tag;
           });
}

TEST(UdpPeer, DeliveryPromisesHoldUnderLoss) {
    auto host = startPeer(4, 4);
    // The client talks to the relay's port, which forwards to the host and can drop datagrams.
    CLossyRelay relay(host->getBoundPort());
    auto client = startPeer(4, 0);
    ASSERT_TRUE(connectPair(*host, *client, relay.getPort()));
    // Loss starts only after the connection is up, so the handshake itself is never dropped.
    relay.setLossPercent(20);
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        // Immediate sends leave one datagram each, so the losses fall on many of them.
        const auto priority = i % 2 ? IMMEDIATE_PRIORITY : HIGH_PRIORITY;
        // One message per reliability each round: 200 must arrive in exact order, 201 must all
        // arrive in any order, 202 may be lost but must never go backwards.
        for (uint8_t id : {200, 201, 202}) {
            const auto m = message(id, i);
            client->send(m.data(), m.size(), priority,
                         id == 200 ? RELIABLE_ORDERED : id == 201 ? RELIABLE : UNRELIABLE_SEQUENCED, host->getMyGuid(),
                         false);
        }
    }
    int nextOrdered = 0;
    std::set<uint32_t> reliable;
    // -1 lets the first sequenced value, 0, count as a step forward.
    int64_t lastSequenced = -1;
    int sequenced = 0;
    bool sequencedBackwards = false;
    pump(*host, 60000ms, [&](const SUdpPacket& p) {
        const uint32_t v = wire::getU32(p.data.data() + 1);
        if (p.data[0] == 200) {
            EXPECT_EQ(v, static_cast<uint32_t>(nextOrdered)) << "reliable ordered out of order";
            ++nextOrdered;
        } else if (p.data[0] == 201) {
            reliable.insert(v);
        } else if (p.data[0] == 202) {
            // An equal value counts as backwards too, so a duplicate is also caught.
            sequencedBackwards = sequencedBackwards || static_cast<int64_t>(v) <= lastSequenced;
            lastSequenced = v;
            ++sequenced;
        }
        // Sequenced messages are not waited for, since some may be lost for good.
        return nextOrdered == n && reliable.size() == static_cast<size_t>(n);
    });
    EXPECT_EQ(nextOrdered, n);
    EXPECT_EQ(reliable.size(), static_cast<size_t>(n));
    EXPECT_FALSE(sequencedBackwards);
    EXPECT_LE(sequenced, n);
    EXPECT_GE(relay.getDropped(), 30); // about a fifth of some 500 datagrams
}

TEST(UdpPeer, ReceiptsAndLostConnectionsAreReported) {
    auto host = startPeer(4, 4);
    CLossyRelay relay(host->getBoundPort());
    auto client = startPeer(4, 0);
    ASSERT_TRUE(connectPair(*host, *client, relay.getPort()));

    // The number returned by send is the u32 carried in the acknowledgement that follows.
    const uint32_t acked = send(*client, host->getMyGuid(), message(210, 1), RELIABLE_WITH_ACK_RECEIPT);
    auto ack = waitFor(*client, ID_SND_RECEIPT_ACKED);
    ASSERT_TRUE(ack);
    EXPECT_EQ(wire::getU32(ack->data.data() + 1), acked);

    // From here every datagram vanishes: the unreliable receipt is given up, the reliable one
    // ends with the connection, and both ends learn that the connection is lost.
    relay.setLossPercent(100);
    const uint32_t unreliable = send(*client, host->getMyGuid(), message(211, 2), UNRELIABLE_WITH_ACK_RECEIPT);
    const uint32_t reliable = send(*client, host->getMyGuid(), message(212, 3), RELIABLE_WITH_ACK_RECEIPT);
    std::set<uint32_t> lost;
    bool clientLost = false;
    // Ends only when both receipts are reported lost and the connection is lost, or after 20 s.
    pump(*client, 20000ms, [&](const SUdpPacket& p) {
        if (p.data[0] == ID_SND_RECEIPT_LOSS)
            lost.insert(wire::getU32(p.data.data() + 1));
        if (p.data[0] == ID_CONNECTION_LOST) {
            EXPECT_EQ(p.guid, host->getMyGuid());
            clientLost = true;
        }
        return clientLost && lost.size() == 2;
    });
    EXPECT_TRUE(clientLost);
    EXPECT_EQ(lost, (std::set<uint32_t>{unreliable, reliable}));
    auto hostLost = waitFor(*host, ID_CONNECTION_LOST, 20000ms);
    ASSERT_TRUE(hostLost);
    EXPECT_EQ(hostLost->guid, client->getMyGuid());
    // With the connection gone there is no ping to average, and -1 marks that.
    EXPECT_EQ(client->getAveragePing(host->getMyGuid()), -1);
}

TEST(UdpPeer, EndingsHaveTheirNotifications) {
    // A silent port: the attempt fails once its attempts are used up.
    sockaddr_in silent{};
    // A bound socket that never answers, so connection attempts to it get no reply.
    const int fd = udpSocket(silent);
    auto client = startPeer(4, 0);
    ASSERT_EQ(client->connect("127.0.0.1", ntohs(silent.sin_port), 2, 200), CONNECTION_ATTEMPT_STARTED);
    // A second attempt to the same address while the first is running is refused at once.
    EXPECT_EQ(client->connect("127.0.0.1", ntohs(silent.sin_port), 2, 200), CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS);
    EXPECT_TRUE(waitFor(*client, ID_CONNECTION_ATTEMPT_FAILED, 3000ms));
    close(fd);

    // A host that shuts down says goodbye; a host that accepts nobody says it is full.
    auto host = startPeer(4, 4);
    // The same client connects again, this time straight to the host's port without a relay.
    ASSERT_TRUE(connectPair(*host, *client, host->getBoundPort()));
    // Connecting to an address already connected is refused at once, not started.
    EXPECT_EQ(client->connect("127.0.0.1", host->getBoundPort(), 2, 200), ALREADY_CONNECTED_TO_ENDPOINT);
    host->shutdown(500);
    auto bye = waitFor(*client, ID_DISCONNECTION_NOTIFICATION);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->guid, host->getMyGuid());

    // Allows no incoming connections, so every attempt on it is turned away.
    auto closed = startPeer(4, 0);
    ASSERT_EQ(client->connect("127.0.0.1", closed->getBoundPort(), 12, 500), CONNECTION_ATTEMPT_STARTED);
    EXPECT_TRUE(waitFor(*client, ID_NO_FREE_INCOMING_CONNECTIONS));
    // .invalid is a reserved top-level domain that never resolves, so the call fails before
    // anything is sent.
    EXPECT_EQ(client->connect("nonexistent.invalid", 1, 1, 1), CANNOT_RESOLVE_DOMAIN_NAME);
}

TEST(UdpPeer, FourSlotsSurviveAThousandConnectionAttempts) {
    auto host = startPeer(4, 4);
    const uint16_t port = host->getBoundPort();
    auto a = startPeer(4, 0);
    auto b = startPeer(4, 0);
    // Two real players take two of the four slots before the flood starts.
    ASSERT_TRUE(connectPair(*host, *a, port));
    ASSERT_TRUE(connectPair(*host, *b, port));

    // The attacker speaks ENet: half its attempts claim our protocol and then never say
    // hello, half do not.
    ENetAddress local{};
    enet_address_set_host(&local, "127.0.0.1");
    // A separate ENet host with room for 1000 outgoing connections, using the same channel count
    // as the peer.
    ENetHost* attacker = enet_host_create(&local, 1000, wire::CHANNEL_COUNT, 0, 0);
    ASSERT_NE(attacker, nullptr);
    ENetAddress target{};
    enet_address_set_host(&target, "127.0.0.1");
    target.port = port;
    // Odd attempts send PROTOCOL_MAGIC as connect data, even ones send 0.
    for (int i = 0; i < 1000; ++i)
        enet_host_connect(attacker, &target, wire::CHANNEL_COUNT, i % 2 ? wire::PROTOCOL_MAGIC : 0);
    int refusals = 0;
    uint32_t tag = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastExchange = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Stops once at least 5 refusals have arrived and 2 s have passed, or after 15 s in any
        // case.
        if ((refusals >= 5 && now - start >= 2s) || now - start >= 15s)
            break;
        ENetEvent ev;
        while (enet_host_service(attacker, &ev, 5) > 0) {
            // A disconnect carrying non-zero data is counted as the host turning an attempt away.
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.data != 0)
                ++refusals;
            // Received ENet packets belong to the caller and are destroyed here.
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
        // The players keep playing meanwhile.
        if (now - lastExchange >= 200ms) {
            // Every 200 ms the first player completes a round trip with a fresh tag while the
            // flood runs.
            EXPECT_TRUE(exchange(*host, *a, ++tag));
            lastExchange = std::chrono::steady_clock::now();
        }
    }
    EXPECT_GT(refusals, 0);
    // The host must not pile up packets for its user during the flood.
    EXPECT_LT(host->getQueuedPacketCount(), 64u);
    enet_host_destroy(attacker);

    EXPECT_TRUE(exchange(*host, *b, ++tag));
    // Pings of 0 or more show that both players are still connected after the flood.
    EXPECT_GE(host->getAveragePing(a->getMyGuid()), 0);
    EXPECT_GE(host->getAveragePing(b->getMyGuid()), 0);
    // Squatters that never said hello are dropped, so the free slots come back: a newcomer
    // turned away as long as they hold them gets in on a later try.
    auto c = startPeer(4, 0);
    std::unique_ptr<SUdpPacket> accepted;
    const auto giveUp = std::chrono::steady_clock::now() + 15s;
    // Each try waits up to 3 s; a refusal for lack of slots ends that wait early and starts
    // another try, until 15 s are up.
    while (!accepted && std::chrono::steady_clock::now() < giveUp) {
        ASSERT_EQ(c->connect("127.0.0.1", port, 4, 500), CONNECTION_ATTEMPT_STARTED);
        pump(*c, 3000ms, [&](const SUdpPacket& p) {
            if (p.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                accepted = std::make_unique<SUdpPacket>(p);
            return accepted || p.data[0] == ID_NO_FREE_INCOMING_CONNECTIONS;
        });
    }
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->guid, host->getMyGuid());
    // Only the real players were ever announced.
    std::vector<RakGuid> announced;
    // connectPair already took the announcements for a and b, so anything arriving now came later.
    pump(*host, 1000ms, [&](const SUdpPacket& p) {
        if (p.data[0] == ID_NEW_INCOMING_CONNECTION)
            announced.push_back(p.guid);
        return false;
    });
    // Exactly one announcement, for c: none of the 1000 flooding attempts reached the user.
    EXPECT_EQ(announced, std::vector<RakGuid>{c->getMyGuid()});
}

std::vector<uint8_t> offline(uint8_t id, const std::vector<uint8_t>& body) {
    // The id byte, then OFFLINE_MAGIC from byte 1, then the body from OFFLINE_HEADER on.
    std::vector<uint8_t> d(wire::OFFLINE_HEADER + body.size());
    d[0] = id;
    std::memcpy(d.data() + 1, wire::OFFLINE_MAGIC, sizeof wire::OFFLINE_MAGIC);
    std::copy(body.begin(), body.end(), d.begin() + wire::OFFLINE_HEADER);
    return d;
}

TEST(UdpPeer, PingFloodsAreAnsweredAtABoundedRate) {
    auto host = startPeer(4, 4);
    auto client = startPeer(4, 0);
    ASSERT_TRUE(connectPair(*host, *client, host->getBoundPort()));
    sockaddr_in me{};
    // udpSocket fills me with the bound address; this one socket sends the pings and receives the
    // pongs.
    const int fd = udpSocket(me);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host->getBoundPort());
    const auto ping = offline(wire::OFF_PING, std::vector<uint8_t>(24, 7));
    const auto start = std::chrono::steady_clock::now();
    // 5000 pings are sent back to back, without waiting for any answer.
    for (int i = 0; i < 5000; ++i)
        sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int pongs = 0;
    std::vector<uint8_t> buffer(2048);
    // Pongs are counted for 700 ms after the burst; each poll waits at most 20 ms, so the loop
    // ends close to time.
    const auto listenUntil = std::chrono::steady_clock::now() + 700ms;
    while (std::chrono::steady_clock::now() < listenUntil) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && recv(fd, buffer.data(), buffer.size(), 0) > 0 && buffer[0] == wire::OFF_PONG)
            ++pongs;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(pongs, 16);
    // The ceiling allows one second's worth of pongs plus the rate over the elapsed time, and 2
    // more for timing slack.
    EXPECT_LE(pongs, static_cast<int>(CUdpPeer::PONGS_PER_SECOND * (1 + seconds)) + 2);
    close(fd);
    // The ping flood must leave the real connection working.
    EXPECT_TRUE(exchange(*host, *client, 1));
}

TEST(UdpPeer, GarbageDatagramsChangeNothing) {
    auto host = startPeer(4, 4);
    auto client = startPeer(4, 0);
    ASSERT_TRUE(connectPair(*host, *client, host->getBoundPort()));
    sockaddr_in me{};
    const int fd = udpSocket(me);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host->getBoundPort());
    // A fixed seed yields the same 20000 datagrams on every run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int i = 0; i < 20000; ++i) {
        // Sizes run from 0 to 1499 bytes, so empty datagrams are included.
        std::vector<uint8_t> d(random() % 1500);
        for (auto& b : d)
            b = static_cast<uint8_t>(random());
        // Every third datagram long enough gets the real offline magic, so it passes that first
        // check and reaches the parsing behind it.
        if (i % 3 == 0 && d.size() >= wire::OFFLINE_HEADER) // our offline header, then nonsense
            std::memcpy(d.data() + 1, wire::OFFLINE_MAGIC, sizeof wire::OFFLINE_MAGIC);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    EXPECT_TRUE(exchange(*host, *client, 5));
    // exchange consumed its own packets, so any packet still queued would have come from the
    // garbage.
    EXPECT_EQ(host->getQueuedPacketCount(), 0u);
}

TEST(UdpPeer, PeersCannotForgeTheEnginesPackets) {
    auto peer = startPeer(4, 4);
    // feedPayload hands the peer a payload as if it came from this address on the given channel,
    // with no socket involved.
    const SSystemAddress from{0x7F000001, 40000};
    std::vector<uint8_t> hello(17);
    hello[0] = wire::WK_HELLO;
    wire::putU64(hello.data() + 1, 777);
    // The hello names guid 777 and a sender clock of 0.
    wire::putU64(hello.data() + 9, 0);
    // Game packets before the hello wait for it; then the hello is announced first.
    const std::vector<uint8_t> early = {wire::WK_DATA, 199, 1};
    // Data sent before the hello; the expected order shows it is held and delivered after the
    // announcement.
    peer->feedPayload(from, wire::CH_RELIABLE, early.data(), early.size());
    peer->feedPayload(from, wire::CH_CONTROL, hello.data(), hello.size());
    std::vector<uint8_t> stamp(10, 0);
    stamp[0] = ID_TIMESTAMP;
    // Engine event ids sent as data, a stamp too short, a stamp hiding a disconnection
    // notification, receipt and plugin kinds, a lone pong byte, an unknown kind 99 and an empty
    // data packet: none may reach the user.
    const std::vector<std::vector<uint8_t>> forged = {
        {wire::WK_DATA, ID_CONNECTION_LOST},
        {wire::WK_DATA, ID_NEW_INCOMING_CONNECTION},
        {wire::WK_DATA, ID_TIMESTAMP, 1, 2},
        {wire::WK_DATA, ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, ID_DISCONNECTION_NOTIFICATION},
        {wire::WK_DATA_RECEIPT, 0, 0},
        {wire::WK_RECEIPT_ACK, 0, 0, 0, 9},
        {wire::WK_PLUGIN},
        {wire::WK_TIME_PONG, 1},
        {99, 1, 2, 3},
        {wire::WK_DATA},
    };
    for (const auto& f : forged)
        peer->feedPayload(from, wire::CH_RELIABLE, f.data(), f.size());
    // A real stamped game packet: ID_TIMESTAMP, an 8-byte stamp, then id 200 and one byte.
    const std::vector<uint8_t> game = {wire::WK_DATA, ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 5, 200, 42};
    peer->feedPayload(from, wire::CH_RELIABLE, game.data(), game.size());
    std::vector<int> ids;
    while (auto p = peer->receive()) {
        // In a stamped packet the game id is at byte 9, after the id byte and the 8-byte stamp.
        ids.push_back(p->data.size() > 9 && p->data[0] == ID_TIMESTAMP ? p->data[9] : p->data[0]);
        EXPECT_EQ(p->guid, 777u);
    }
    // Only the announcement, the held 199 and the stamped 200 come through, in that order, all
    // from guid 777.
    EXPECT_EQ(ids, (std::vector<int>{ID_NEW_INCOMING_CONNECTION, 199, 200}));
}

} // namespace

namespace {

// A peer whose clock runs a long way ahead: its stamps arrive in our clock, so that now minus
// the stamp is the time the packet travelled.
TEST(UdpPeer, TimestampsArriveInOurClock) {
    auto peer = startPeer(4, 4);
    const SSystemAddress from{0x7F000001, 40001};
    // The sender's clock runs 10^9 ms ahead of ours.
    const uint64_t ahead = 1000000000;
    std::vector<uint8_t> hello(17);
    hello[0] = wire::WK_HELLO;
    wire::putU64(hello.data() + 1, 4242);
    // The hello carries the sender's clock, from which the peer can tell how far the two clocks
    // differ.
    wire::putU64(hello.data() + 9, getRakTime() + ahead);
    peer->feedPayload(from, wire::CH_CONTROL, hello.data(), hello.size());
    std::vector<uint8_t> stamped(12);
    stamped[0] = wire::WK_DATA;
    stamped[1] = ID_TIMESTAMP;
    wire::putU64(stamped.data() + 2, getRakTime() + ahead - 30); // sent 30 ms ago, their clock
    stamped[10] = 200;
    stamped[11] = 1;
    peer->feedPayload(from, wire::CH_RELIABLE, stamped.data(), stamped.size());
    ASSERT_TRUE(waitFor(*peer, ID_NEW_INCOMING_CONNECTION));
    auto p = waitFor(*peer, ID_TIMESTAMP);
    ASSERT_TRUE(p);
    // Bytes 1 to 8 hold the stamp converted to our clock; now minus it is the 30 ms plus the time
    // spent here, well under a second.
    const int64_t latency = static_cast<int64_t>(getRakTime() - wire::getU64(p->data.data() + 1));
    EXPECT_GE(latency, 30);
    EXPECT_LT(latency, 1000);
}

} // namespace

// ---- forged connect floods -----------------------------------------------------------------

namespace {

// Connects a newcomer to port and says how long the acceptance took (nothing within 2 s: none).
std::optional<std::chrono::milliseconds> joinTime(uint16_t port, std::unique_ptr<CUdpPeer>& newcomer) {
    // The newcomer is handed back through the reference, so it stays alive for the caller's later
    // exchanges.
    newcomer = startPeer(4, 0);
    const auto start = std::chrono::steady_clock::now();
    if (newcomer->connect("127.0.0.1", port, 12, 500) != CONNECTION_ATTEMPT_STARTED)
        return std::nullopt;
    // A join that takes over 2 s counts as no join.
    if (!waitFor(*newcomer, ID_CONNECTION_REQUEST_ACCEPTED, 2000ms))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

// Forged connect requests from one socket, 300 a second, against a host with 8 places: a
// newcomer still joins within 2 s and a player already connected keeps playing.
TEST(UdpPeer, ANewcomerJoinsWithinTwoSecondsDuringAForgedConnectFlood) {
    // Eight places, one of them taken by the player below.
    auto host = startPeer(8, 8);
    const uint16_t port = host->getBoundPort();
    auto player = startPeer(4, 0);
    ASSERT_TRUE(connectPair(*host, *player, port));
    CConnectForger forger(port, 300);
    std::this_thread::sleep_for(1500ms); // long enough to fill every slot of the host
    EXPECT_TRUE(exchange(*host, *player, 1));
    std::unique_ptr<CUdpPeer> newcomer;
    const auto took = joinTime(port, newcomer);
    EXPECT_TRUE(took) << "no place for a newcomer after " << forger.getSent() << " forged requests";
    if (took) {
        EXPECT_TRUE(waitFor(*host, ID_NEW_INCOMING_CONNECTION, 2000ms));
        EXPECT_TRUE(exchange(*host, *newcomer, 2));
    }
    EXPECT_TRUE(exchange(*host, *player, 3));
    // 1.5 s at 300 a second is 450 forged requests, far more than the 8 places.
    EXPECT_GE(forger.getSent(), 450);
}

// The facilitator (marrow-natserver) under the same flood: 300 a second against 64 places,
// and 2000 a second against its default 1024 places.
TEST(UdpPeer, TheFacilitatorTakesNewcomersDuringAForgedConnectFlood) {
    struct SCase {
        const char* places;
        int perSecond;
    };
    for (const SCase& c : {SCase{"64", 300}, SCase{"1024", 2000}}) {
        SCOPED_TRACE(std::string(c.places) + " places, " + std::to_string(c.perSecond) + " a second");
        // Starts the server binary on port 0 bound to loopback; port() then reports the port it
        // actually got.
        httptest::CTestServer server({MARROW_NATSERVER, "--port", "0", "--bind", "127.0.0.1", "--max-clients", c.places});
        const uint16_t port = static_cast<uint16_t>(server.port());
        ASSERT_GT(port, 0);
        auto player = startPeer(4, 0);
        ASSERT_EQ(player->connect("127.0.0.1", port, 12, 500), CONNECTION_ATTEMPT_STARTED);
        auto accepted = waitFor(*player, ID_CONNECTION_REQUEST_ACCEPTED, 5000ms);
        ASSERT_TRUE(accepted);
        CConnectForger forger(port, c.perSecond);
        std::this_thread::sleep_for(1500ms);
        std::unique_ptr<CUdpPeer> newcomer;
        const auto took = joinTime(port, newcomer);
        EXPECT_TRUE(took) << "no place for a newcomer after " << forger.getSent() << " forged requests";
        // The player that was there keeps its connection (no loss reported, pings measured).
        EXPECT_FALSE(pump(*player, 500ms, [](const SUdpPacket& p) {
            return p.data[0] == ID_CONNECTION_LOST || p.data[0] == ID_DISCONNECTION_NOTIFICATION;
        }));
        EXPECT_GE(player->getAveragePing(accepted->guid), 0);
        // At least 1.5 s worth of requests: 450 at 300 a second, 3000 at 2000 a second.
        EXPECT_GE(forger.getSent(), c.perSecond * 3 / 2);
    }
}
