/*
 * Runs CSocketNetworkDevice over loopback as host and as client, against real devices and against
 * hand-made peers from NetTestSupport.h. The cases cover the handshake, framing, refusals, client
 * limits, sends that are not drained, per-frame and memory budgets, compression, scrambling, raw
 * text lines, replay and fairness between senders. The Loopback fixture owns a host device with
 * its receiver and any number of device clients. Each test starts the host, admits peers, then
 * pumps every receiver until the expected events or packets appear, always with a time limit.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "NetTestSupport.h"

using namespace nettest;
using brindle::net::CSocketNetworkDevice;
using namespace kiln::net;

namespace {

// Hosts listen on loopback only.
const bool g_loopbackOnly = [] {
    setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
    return true;
}();

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<CSocketNetworkDevice>("host", false);
        // Zero accept pauses keep the handshakes in these tests fast. The fifty-idle-sockets test
        // builds a host with the defaults instead.
        host->setAcceptPauses(0, 0);
    }
    void TearDown() override {
        // Clients are destroyed before the host, so no client is still connected while the host
        // shuts down.
        clients.clear();
        host.reset();
    }

    void startHost(int maxClients = 8, const std::string& version = "game1.0") {
        // Port 0 lets the host pick a free port, which is read back for the clients.
        ASSERT_EQ(host->host(&hostEvents, settings(u"server", version, 0, maxClients)), 0);
        port = host->getListenPort();
        ASSERT_GT(port, 0);
        // Hosting is reported only after about half a second (see
        // HostingIsReportedAfterHalfASecond), so every startHost waits that long.
        ASSERT_TRUE(pumpUntil({{&hostEvents, host.get()}}, [&] { return hostEvents.count(ENE_HOST_STARTED) == 1; }));
    }

    struct Client {
        CRecordingReceiver events; // outlives the device and its threads
        std::unique_ptr<CSocketNetworkDevice> device;
    };
    Client& addClient(const std::u16string& name, const std::string& version = "game1.0") {
        auto c = std::make_unique<Client>();
        c->device = std::make_unique<CSocketNetworkDevice>("client", false);
        EXPECT_EQ(c->device->connect(&c->events, settings(name, version, port)), 0);
        clients.push_back(std::move(c));
        // Each Client lives in its own heap object, so a returned reference stays valid when later
        // calls grow the vector.
        return *clients.back();
    }
    // Rebuilt on every call so that it includes clients added since, with the host first.
    std::vector<std::pair<CRecordingReceiver*, INetworkDevice*>> everyone() {
        std::vector<std::pair<CRecordingReceiver*, INetworkDevice*>> all = {{&hostEvents, host.get()}};
        for (auto& c : clients)
            all.push_back({&c->events, c->device.get()});
        return all;
    }
    // A hand-made peer that has been admitted; returns its id.
    int32_t admitPeer(CRawPeer& peer, const std::u16string& name = u"peer") {
        EXPECT_TRUE(peer.connectTo(port));
        const int32_t id = peer.handshake(name, "game1.0");
        EXPECT_GT(id, 0);
        EXPECT_TRUE(pumpUntil(everyone(), [&] {
            for (const auto& e : hostEvents.events)
                if (e.kind == ENE_CLIENT_CONNECTED && e.id == id)
                    return true;
            return false;
        }));
        return id;
    }

    CRecordingReceiver hostEvents; // outlives the host device and its threads
    std::unique_ptr<CSocketNetworkDevice> host;
    std::vector<std::unique_ptr<Client>> clients;
    int port = 0;
};

} // namespace

TEST_F(Loopback, HandshakeAdmitsAClientAndPacketsTravelBothWays) {
    startHost();
    const auto* started = hostEvents.find(ENE_HOST_STARTED);
    // The host itself uses SERVER_ID. The event's text is the name given to the device's
    // constructor.
    EXPECT_EQ(started->id, SERVER_ID);
    EXPECT_EQ(started->narrow, "host");

    Client& ann = addClient(u"Ann\u00e9");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return ann.events.count(ENE_CONNECTED) && hostEvents.count(ENE_CLIENT_CONNECTED); }));
    const auto* joined = hostEvents.find(ENE_CLIENT_CONNECTED);
    // The first admitted client gets id 1. The client learns its own id as the value of
    // ENE_CONNECTED.
    EXPECT_EQ(joined->id, 1);
    EXPECT_EQ(joined->value, 1);
    EXPECT_EQ(joined->wide, u"Ann\u00e9");
    EXPECT_EQ(ann.events.find(ENE_CONNECTED)->value, 1);

    const Bytes up = gamePacket(12, 345);
    // With 0 as the length, send returns the packet's full size, so the length is taken from the
    // packet itself.
    EXPECT_EQ(ann.device->send(SERVER_ID, up.data(), 0, 0), static_cast<int>(up.size()));
    const Bytes down = gamePacket(13, -6);
    host->send(1, down.data(), 0, 0);
    const Bytes all = gamePacket(14, 7);
    EXPECT_EQ(host->broadcast(all.data(), 0, 0, -1), 0);
    // The host receives one packet, and Ann receives two: the direct one first, then the
    // broadcast.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() == 1 && ann.events.packets.size() == 2; }));
    EXPECT_EQ(hostEvents.packets[0].sender, 1);
    EXPECT_EQ(hostEvents.packets[0].bytes, up);
    EXPECT_EQ(ann.events.packets[0].sender, SERVER_ID);
    EXPECT_EQ(ann.events.packets[0].bytes, down);
    EXPECT_EQ(ann.events.packets[1].bytes, all);
}

TEST_F(Loopback, FramesArriveWholeAndInOrderHoweverTheyAreCut) {
    startHost();
    CRawPeer peer;
    const int32_t id = admitPeer(peer);
    const Bytes a = gamePacket(1, 10), b = gamePacket(2, 20), c = gamePacket(3, 30);
    // Two packets in one send (one recv on the other side) ...
    ASSERT_TRUE(peer.sendAll(concat({a, b})));
    // ... and one packet cut in two, the second part late.
    ASSERT_TRUE(peer.sendAll(Bytes(c.begin(), c.begin() + 5)));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(peer.sendAll(Bytes(c.begin() + 5, c.end())));
    // After three packets arrive, a short wait and one more dispatch would catch any duplicate or
    // split piece. The exact count of 3 rules both out.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() >= 3; }));
    std::this_thread::sleep_for(20ms);
    hostEvents.dispatch(host.get());
    ASSERT_EQ(hostEvents.packets.size(), 3u);
    EXPECT_EQ(hostEvents.packets[0].bytes, a);
    EXPECT_EQ(hostEvents.packets[1].bytes, b);
    EXPECT_EQ(hostEvents.packets[2].bytes, c);
    for (const auto& p : hostEvents.packets)
        EXPECT_EQ(p.sender, id);
}

TEST_F(Loopback, InvalidFrameSizesAreNeverDeliveredAndOthersAreStillServed) {
    startHost();
    CRawPeer good;
    const int32_t goodId = admitPeer(good, u"good");
    // 3 is below the 4-byte header. The two larger sizes are ones the host does not deliver
    // either. Each round uses a new bad peer beside the same good one.
    for (int size : {3, 20000, 0xFFFF}) {
        SCOPED_TRACE(size);
        CRawPeer bad;
        const int32_t badId = admitPeer(bad, u"bad");
        const size_t before = hostEvents.packets.size();
        // A frame header of type 1 with the claimed size in little-endian, followed by a valid
        // packet that must never reach the game.
        Bytes header = {1, 0, static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
        ASSERT_TRUE(bad.sendAll(concat({header, gamePacket(5, 5)})));
        ASSERT_TRUE(good.sendAll(gamePacket(6, 6)));
        // The good peer's packet arriving shows that the host still serves other lines while one
        // is stuck on a bad header.
        ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() > before; }));
        // Bytes behind the bad header pile up until the receive buffer is full, then the line
        // counts as closed.
        Bytes filler(4096, 0x00);
        for (int i = 0; i < 20 && !bad.closed(); ++i)
            bad.sendAll(filler);
        EXPECT_TRUE(bad.waitClosed());
        ASSERT_TRUE(pumpUntil(everyone(), [&] {
            for (const auto& e : hostEvents.events)
                if (e.kind == ENE_CLIENT_DISCONNECTED && e.id == badId)
                    return true;
            return false;
        }));
        for (const auto& p : hostEvents.packets)
            EXPECT_EQ(p.sender, goodId);
    }
    // After the three rounds only the good peer remains, since each bad one was removed.
    EXPECT_EQ(host->getClientIds(), std::vector<int32_t>{goodId});
}

TEST_F(Loopback, RefusedIdentitiesGetTheirCodeAndAreClosedSilently) {
    startHost();
    struct Case {
        std::u16string name;
        std::string version;
        int32_t code;
    };
    const Case cases[] = {
        {u"Bob", "Game1.0", HCSR_INCORRECT_VERSION}, // differs by case only
        {u"Bob", "game1.", HCSR_INCORRECT_VERSION},
        {u"", "game1.0", HCSR_ERROR},
    };
    for (const Case& c : cases) {
        CRawPeer peer;
        ASSERT_TRUE(peer.connectTo(port));
        const Bytes h = peer.readFrame();
        ASSERT_EQ(h.size(), 16u);
        // The host's first frame carries the id it has set aside for this line.
        const int32_t id = intAt(h, 4);
        ASSERT_TRUE(peer.sendAll(clientInfo(c.name, c.version)));
        const Bytes reply = peer.readFrame();
        ASSERT_EQ(reply.size(), 16u);
        // A refusal comes back as a HELLO-type frame carrying the id, the refusal code and a zero
        // key, and the line is then closed.
        EXPECT_EQ(intAt(reply, 0) & 0xFFFF, SPI_HELLO);
        EXPECT_EQ(intAt(reply, 4), id);
        EXPECT_EQ(intAt(reply, 8), c.code);
        EXPECT_EQ(intAt(reply, 12), 0);
        EXPECT_TRUE(peer.waitClosed());
    }
    // The condition is never true, so this only gives any stray event 100 ms to appear before the
    // counts are checked.
    pumpUntil(everyone(), [] { return false; }, 100ms);
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_CONNECTED), 0);
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
    EXPECT_TRUE(host->getClientIds().empty());
}

TEST_F(Loopback, WithMaximumTwoTheSecondClientIsTurnedAway) {
    startHost(2);
    Client& first = addClient(u"first");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return first.events.count(ENE_CONNECTED) == 1; }));
    Client& second = addClient(u"second");
    // The refused client sees ENE_SERVER_FULL alone, not a connection followed by a loss.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return second.events.count(ENE_SERVER_FULL) == 1; }));
    EXPECT_EQ(second.events.count(ENE_CONNECTED), 0);
    EXPECT_EQ(second.events.count(ENE_CONNECTION_LOST), 0);
    // The hand-made view of the same refusal.
    CRawPeer third;
    ASSERT_TRUE(third.connectTo(port));
    const Bytes h = third.readFrame();
    ASSERT_EQ(h.size(), 16u);
    // A full host sends HCSR_SERVER_FULL where HCSR_HELLO would be and closes, without waiting for
    // client information.
    EXPECT_EQ(intAt(h, 8), HCSR_SERVER_FULL);
    EXPECT_TRUE(third.waitClosed());
    EXPECT_EQ(host->getClientIds(), std::vector<int32_t>{1});
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_CONNECTED), 1);
}

TEST_F(Loopback, DisconnectingAClientIsSilentThereButTheHostSeesItLeave) {
    startHost();
    Client& a = addClient(u"a");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.count(ENE_CONNECTED) && hostEvents.count(ENE_CLIENT_CONNECTED); }));
    a.device->disconnect();
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.count(ENE_CLIENT_DISCONNECTED) == 1; }));
    const auto* left = hostEvents.find(ENE_CLIENT_DISCONNECTED);
    EXPECT_EQ(left->id, 1);
    // A departure through disconnect carries reason 0.
    EXPECT_EQ(left->reason, 0);
    pumpUntil(everyone(), [] { return false; }, 100ms);
    EXPECT_EQ(a.events.count(ENE_CONNECTION_LOST), 0);
    EXPECT_TRUE(host->getClientIds().empty());

    // The other way round: a host going away is a lost connection for its client, and a new
    // client gets a fresh id.
    Client& b = addClient(u"b");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return b.events.count(ENE_CONNECTED) == 1; }));
    // Ids are not reused: after id 1 has left, the next client gets 2.
    EXPECT_EQ(b.events.find(ENE_CONNECTED)->value, 2);
    host->disconnect();
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return b.events.count(ENE_CONNECTION_LOST) == 1; }));
    // The count stays at 1, so the host going down reports no departure for client b on its own
    // side.
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 1);
}

TEST_F(Loopback, SendingToAnUnknownIdFailsAndChangesNothing) {
    startHost();
    Client& a = addClient(u"a");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.count(ENE_CONNECTED) == 1; }));
    const Bytes p = gamePacket(3, 3);
    // An unknown id fails with -1 with or without ESF_SCRAMBLE, as does null data for a known id.
    // None of these touches the client list.
    EXPECT_EQ(host->send(99, p.data(), 0, 0), -1);
    EXPECT_EQ(host->send(99, p.data(), 0, ESF_SCRAMBLE), -1);
    EXPECT_EQ(host->send(1, nullptr, 0, 0), -1);
    EXPECT_EQ(host->getClientIds(), std::vector<int32_t>{1});
    // The one valid send must still arrive, so the failed calls left the line intact.
    host->send(1, p.data(), 0, 0);
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.packets.size() == 1; }));
}

TEST_F(Loopback, KickingAClientIsSilentOnTheHost) {
    startHost();
    Client& a = addClient(u"a");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.count(ENE_CONNECTED) == 1; }));
    host->kickClient(1);
    // kickClient removes the id before it returns. The client side learns of it as a lost
    // connection.
    EXPECT_TRUE(host->getClientIds().empty());
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.count(ENE_CONNECTION_LOST) == 1; }));
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
}

// Sends that the peer does not drain: the caller's thread never waits, and the connection is
// dropped with the lost-connection event (exactly once) when the peer has not read for the
// stall limit or lets the outgoing bound fill.
TEST_F(Loopback, AClientThatStopsReadingIsDroppedWithTheEventInsteadOfStallingTheHost) {
    // Set before startHost so that the host already uses the 300 ms stall limit.
    host->setSendStallTimeout(300);
    startHost();
    CRawPeer stuck;
    const int32_t id = admitPeer(stuck, u"stuck");
    kiln::net::CVariablePacketBuilder big(3);
    big.writeString(std::string(16000, 'b'));
    big.finish();
    const auto start = std::chrono::steady_clock::now();
    int sends = 0;
    // The loop stops as soon as the client is dropped, with limits on sends and time. The short
    // sleep every 64 sends lets the device's own threads run.
    while (!host->getClientIds().empty() && sends < 5000 && std::chrono::steady_clock::now() - start < 10s) {
        host->send(id, big.getData(), 0, 0);
        ++sends;
        if (sends % 64 == 0)
            std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(host->getClientIds().empty()) << sends << " sends";
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.count(ENE_CLIENT_DISCONNECTED) == 1; }));
    EXPECT_EQ(hostEvents.find(ENE_CLIENT_DISCONNECTED)->id, id);
    pumpUntil(everyone(), [] { return false; }, 100ms);
    // Sends that continue after the drop must not produce a second departure event. Sending to the
    // dropped id then fails.
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 1);
    EXPECT_EQ(host->send(id, big.getData(), 0, 0), -1);
}

// The other direction: a host that accepts and never reads. Every send of the client returns
// at once; the client loses the connection with its event once the host has not read for the
// stall limit.
TEST(SocketNetworkDevice, AHostThatStopsReadingNeverBlocksItsClient) {
    CRawListener listener;
    CRecordingReceiver events;
    // A lone device with no fixture; the raw listener plays a host that never answers the
    // handshake.
    CSocketNetworkDevice client("client", false);
    client.setSendStallTimeout(300);
    ASSERT_EQ(client.connect(&events, settings(u"c", "v", listener.port())), 0);
    std::unique_ptr<CRawPeer> hostSide = listener.accept();
    ASSERT_TRUE(hostSide);
    kiln::net::CVariablePacketBuilder big(3);
    big.writeString(std::string(16000, 'c'));
    big.finish();
    std::atomic<bool> sendsDone{false};
    // The sends run on their own thread so that the test can notice a blocked send and still end.
    std::thread sender([&] {
        for (int i = 0; i < 2000; ++i)
            client.send(SERVER_ID, big.getData(), 0, 0);
        sendsDone = true;
    });
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!sendsDone && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    const bool returned = sendsDone;
    if (!returned)
        ::shutdown(hostSide->fd(), SHUT_RDWR); // frees a blocked sender so the test can end
    sender.join();
    // The check comes after the join, so the thread is never left running when the assertion
    // fails.
    ASSERT_TRUE(returned) << "32 MB of sends to a host that does not read did not return within 10 s";
    ASSERT_TRUE(pumpUntil({{&events, &client}}, [&] { return events.count(ENE_CONNECTION_LOST) == 1; }));
    EXPECT_EQ(client.send(SERVER_ID, big.getData(), 0, 0), -1);
}

// More than a frame's budget arriving between two dispatches waits for the following ones:
// nothing is lost, and the order holds.
TEST_F(Loopback, WhatExceedsTheFrameBudgetWaitsForTheNextDispatch) {
    startHost();
    CRawPeer peer;
    const int32_t id = admitPeer(peer);
    // One dispatch, then clearing the packets, keeps what came before the burst out of the counts
    // below.
    hostEvents.dispatch(host.get());
    hostEvents.packets.clear();

    Bytes burst;
    for (int i = 0; i < 20000; ++i) {
        const Bytes p = gamePacket(1, i);
        burst.insert(burst.end(), p.begin(), p.end());
    }
    ASSERT_TRUE(peer.sendAll(burst));
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Every packet is offered to the receiver before the single dispatch, so that the dispatch
    // meets the whole backlog at once.
    while (hostEvents.offered < 20000 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(hostEvents.offered.load(), 20000);
    hostEvents.dispatch(host.get());
    // One dispatch delivers exactly MAX_PACKETS, and the rest wait for the dispatches that follow.
    EXPECT_EQ(hostEvents.packets.size(), static_cast<size_t>(IPacketEventReceiver::MAX_PACKETS));
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() == 20000; }));
    // Each packet's value is its index, so this checks that none was lost or reordered across the
    // split.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(intAt(hostEvents.packets[static_cast<size_t>(i)].bytes, 4), i);

    // 20 packets of 4000 bytes: 16 fit the byte budget of one dispatch, 4 come with the next.
    hostEvents.packets.clear();
    kiln::net::CVariablePacketBuilder big(2);
    big.writeString(std::string(3995, 'z'));
    big.finish();
    ASSERT_EQ(big.getSize(), 4000);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(peer.sendAll(Bytes(big.getData(), big.getData() + big.getSize())));
    const auto until2 = std::chrono::steady_clock::now() + 5s;
    // 20000 earlier offers plus these 20.
    while (hostEvents.offered < 20020 && std::chrono::steady_clock::now() < until2)
        std::this_thread::sleep_for(2ms);
    hostEvents.dispatch(host.get());
    EXPECT_EQ(hostEvents.packets.size(), 16u);
    hostEvents.dispatch(host.get());
    EXPECT_EQ(hostEvents.packets.size(), 20u);
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
    EXPECT_EQ(host->getClientIds(), std::vector<int32_t>{id});
}

// A peer that sends more than the receiver may hold for it before the game dispatches is
// disconnected with the event; what was kept is still delivered.
TEST_F(Loopback, APeerThatOutrunsTheGameByTheMemoryBoundIsDisconnected) {
    startHost();
    CRawPeer flood;
    const int32_t id = admitPeer(flood, u"flood");
    hostEvents.dispatch(host.get());
    kiln::net::CVariablePacketBuilder big(5);
    big.writeString(std::string(16000, 'f'));
    big.finish();
    const Bytes one(big.getData(), big.getData() + big.getSize());
    // Enough packets to pass the per-sender bound by 50. The sending loop stops early once the
    // host closes the line.
    const size_t needed = IPacketEventReceiver::MAX_QUEUED_BYTES / one.size() + 50;
    for (size_t i = 0; i < needed && flood.sendAll(one); ++i) {
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!host->getClientIds().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(host->getClientIds().empty());
    EXPECT_TRUE(flood.waitClosed());
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.count(ENE_CLIENT_DISCONNECTED) == 1; }));
    EXPECT_EQ(hostEvents.find(ENE_CLIENT_DISCONNECTED)->id, id);
    // Packets that were kept before the drop are still handed over until the queue is empty.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.getQueuedPacketCount() == 0; }));
    // Between half the bound's worth and fewer than were sent: part was kept, and the rest was
    // refused.
    EXPECT_GT(hostEvents.packets.size(), IPacketEventReceiver::MAX_QUEUED_BYTES / one.size() / 2);
    EXPECT_LT(hostEvents.packets.size(), needed);
}

TEST_F(Loopback, AFloodOfTinyPacketsDoesNotStopTheHost) {
    startHost();
    CRawPeer flood;
    admitPeer(flood, u"flood");
    Client& calm = addClient(u"calm");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return calm.events.count(ENE_CONNECTED) == 1; }));
    // Each tiny frame is 4 bytes, only a header. 8192 of them make a 32 KiB block, and 40 blocks
    // make 327680 packets.
    const Bytes tiny = frame(9, {});
    Bytes block;
    for (int i = 0; i < 8192; ++i)
        block.insert(block.end(), tiny.begin(), tiny.end());
    std::thread flooder([&] {
        for (int i = 0; i < 40; ++i)
            flood.sendAll(block);
    });
    const Bytes hi = gamePacket(77, 1);
    const int32_t calmId = calm.events.find(ENE_CONNECTED)->value;
    // The host sends to the calm client while the flood is being read, on the test's own thread.
    for (int i = 0; i < 5; ++i) {
        host->send(calmId, hi.data(), 0, 0);
        std::this_thread::sleep_for(5ms);
    }
    // The host keeps dispatching and sending while the flood comes in.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return calm.events.packets.size() == 5; }));
    flooder.join();
    // The flood is delivered whole, or (when it outruns the game by the memory bound) its
    // sender is disconnected with the event; either way the host serves the others.
    ASSERT_TRUE(pumpUntil(everyone(), [&] {
        return hostEvents.offered.load() == 40 * 8192 || hostEvents.count(ENE_CLIENT_DISCONNECTED) == 1;
    }, 15000ms));
    // An empty queue means that everything from the flood has been dispatched, so the one packet
    // after the clear can only be calm's.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.getQueuedPacketCount() == 0; }, 15000ms));
    hostEvents.packets.clear();
    calm.device->send(SERVER_ID, hi.data(), 0, 0);
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() == 1; }));
    EXPECT_EQ(hostEvents.packets[0].sender, calmId);
}

TEST_F(Loopback, AClientThatNeverIdentifiesGivesUpItsPlace) {
    // A short handshake timeout keeps the test quick. It is set before startHost so that the host
    // uses it.
    host->setHandshakeTimeout(200);
    startHost(2);
    CRawPeer silent;
    ASSERT_TRUE(silent.connectTo(port));
    // Reads HELLO, then never sends client information.
    ASSERT_EQ(silent.readFrame().size(), 16u);
    // Closed on time with nobody else arriving, and without an event: the game never saw it.
    EXPECT_TRUE(silent.waitClosed(3000ms));
    Client& late = addClient(u"late");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return late.events.count(ENE_CONNECTED) == 1; }));
    // A line that was never admitted leaves with no departure event.
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
}

// Fifty sockets that connect and say nothing neither keep a player waiting nor take the places.
TEST_F(Loopback, APlayerJoinsWithinFiveSecondsWhileFiftyIdleSocketsAreOpen) {
    host.reset();
    // Replacing the fixture's host drops the zero accept pauses, so this case runs with the
    // defaults.
    host = std::make_unique<CSocketNetworkDevice>("host", false); // the default pauses and limits
    startHost(4);
    std::vector<std::unique_ptr<CRawPeer>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<CRawPeer>());
        ASSERT_TRUE(idle.back()->connectTo(port));
    }
    const auto start = std::chrono::steady_clock::now();
    Client& player = addClient(u"player");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return player.events.count(ENE_CONNECTED) == 1; }, 5000ms));
    // The player must get in within 5 seconds even though all fifty sockets were accepted first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_CONNECTED), 1);
    // The idle ones are closed within a few seconds, silently.
    for (auto& peer : idle)
        EXPECT_TRUE(peer->waitClosed(8000ms));
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
}

TEST_F(Loopback, GamePacketsBeforeAdmissionAreNotDelivered) {
    startHost();
    CRawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    ASSERT_EQ(peer.readFrame().size(), 16u);
    // Game data sent before the client information is not delivered, and it does not stop the
    // later handshake.
    ASSERT_TRUE(peer.sendAll(gamePacket(1, 1)));
    ASSERT_TRUE(peer.sendAll(clientInfo(u"p", "game1.0")));
    ASSERT_EQ(intAt(peer.readFrame(), 8), HCSR_WELCOME);
    ASSERT_TRUE(peer.sendAll(gamePacket(2, 2)));
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return !hostEvents.packets.empty(); }));
    // The pump sees the first packet. A further 50 ms shows that the early packet is not just
    // late.
    pumpUntil(everyone(), [] { return false; }, 50ms);
    ASSERT_EQ(hostEvents.packets.size(), 1u);
    EXPECT_EQ(hostEvents.packets[0].bytes, gamePacket(2, 2));
}

TEST_F(Loopback, CompressedFramesUnpackWithAPersistentTableAndBadOnesAreDropped) {
    startHost();
    CRawPeer peer;
    const int32_t id = admitPeer(peer);
    // One encoder across all calls, so its table persists as the host's per-line decoder does.
    kiln::algo::CSimplePress sender;
    auto compressed = [&](const Bytes& frames) {
        Bytes body;
        sender.compress(body, frames.data(), static_cast<int>(frames.size()));
        return frame(SPI_COMPRESSED, body);
    };
    const Bytes a = gamePacket(1, 111), b = gamePacket(2, 222), c = gamePacket(3, 333);
    ASSERT_TRUE(peer.sendAll(compressed(concat({a, b}))));
    ASSERT_TRUE(peer.sendAll(compressed(concat({a, c})))); // decodes only with the first call's table
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() == 4; }));
    EXPECT_EQ(hostEvents.packets[0].bytes, a);
    EXPECT_EQ(hostEvents.packets[1].bytes, b);
    EXPECT_EQ(hostEvents.packets[2].bytes, a);
    EXPECT_EQ(hostEvents.packets[3].bytes, c);

    // Garbage, a body that would unpack past the unpack buffer, a compressed frame inside a
    // compressed frame and one that unpacks to an invalid size: all dropped, the line stays.
    std::mt19937 rng(7);
    Bytes garbage(3000);
    for (auto& g : garbage)
        g = static_cast<uint8_t>(rng());
    ASSERT_TRUE(peer.sendAll(frame(SPI_COMPRESSED, garbage)));
    // 5000 all-guess flag bytes unpack to 40000 bytes, more than the 32768-byte unpack buffer.
    ASSERT_TRUE(peer.sendAll(frame(SPI_COMPRESSED, Bytes(5000, 0xFF))));
    ASSERT_TRUE(peer.sendAll(compressed(frame(SPI_COMPRESSED, {0x00, 1, 0, 8, 0}))));
    // This unpacks to a frame of type 1 claiming a size of 2, below its own 4-byte header.
    ASSERT_TRUE(peer.sendAll(compressed({1, 0, 2, 0, 9, 9})));
    const Bytes last = gamePacket(4, 444);
    ASSERT_TRUE(peer.sendAll(last));
    // The plain packet after the bad frames still arrives, and the line is kept.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return !hostEvents.packets.empty() && hostEvents.packets.back().bytes == last; }));
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
    EXPECT_EQ(host->getClientIds(), std::vector<int32_t>{id});
}

TEST_F(Loopback, ScrambledPacketsAreRestoredWithTheClientsKey) {
    uint8_t zeros[8] = {};
    // Fixes the scramble output for one key, so a change to the scrambling shows up here first.
    CSocketNetworkDevice::scramble(zeros, 8, 0x01020304u);
    const uint8_t expected[8] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x81, 0x01, 0x82};
    EXPECT_EQ(Bytes(zeros, zeros + 8), Bytes(expected, expected + 8));

    startHost();
    Client& a = addClient(u"a");
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return a.events.count(ENE_CONNECTED) == 1; }));
    kiln::net::CVariablePacketBuilder b(21);
    b.writeString("a secret that is long enough");
    b.finish();
    const Bytes plain(b.getData(), b.getData() + b.getSize());
    a.device->send(SERVER_ID, plain.data(), 0, ESF_SCRAMBLE);
    host->send(1, plain.data(), 0, ESF_SCRAMBLE);
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.packets.size() == 1 && a.events.packets.size() == 1; }));
    Bytes up = hostEvents.packets[0].bytes, down = a.events.packets[0].bytes;
    EXPECT_NE(up, plain);
    // Both directions use the client's single key, so the same plain packet scrambles to the same
    // bytes either way.
    EXPECT_EQ(up, down); // one key per client, both directions
    // Decoding happens in place, keyed by the id of the line the packet came from.
    host->decodePacket(up.data(), 1);
    a.device->decodePacket(down.data(), SERVER_ID);
    EXPECT_EQ(up, plain);
    EXPECT_EQ(down, plain);
}

TEST_F(Loopback, RawDevicesCarryTextOnly) {
    CRecordingReceiver events; // outlives the device and its threads
    CSocketNetworkDevice raw("raw", true);
    // A raw device cannot host. It can only connect.
    EXPECT_EQ(raw.host(&events, settings(u"x", "v", 0)), -1);

    CRawListener listener;
    ASSERT_EQ(raw.connect(&events, settings(u"x", "v", listener.port())), 0);
    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    events.dispatch(&raw);
    ASSERT_EQ(events.count(ENE_CONNECTED), 1);
    // A raw line has no handshake, so ENE_CONNECTED comes at once with value 0 instead of an id.
    EXPECT_EQ(events.find(ENE_CONNECTED)->value, 0);

    const Bytes packet = gamePacket(1, 1);
    // A game packet is refused on a raw line. With ESF_TEXT and length 0, send returns the text's
    // 18 bytes.
    EXPECT_EQ(raw.send(SERVER_ID, packet.data(), 0, 0), -1);
    EXPECT_EQ(raw.send(SERVER_ID, "GET / HTTP/1.1\r\n\r\n", 0, ESF_TEXT), 18);
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (got.size() < 18 && std::chrono::steady_clock::now() < until) {
        pollfd p{peer->fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            uint8_t buf[64];
            const ssize_t n = ::recv(peer->fd(), buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
    }
    EXPECT_EQ(std::string(got.begin(), got.end()), "GET / HTTP/1.1\r\n\r\n");

    // What arrives is delivered as it comes, in pieces short enough for 16-bit lengths.
    Bytes text(40000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>('a' + i % 26);
    ASSERT_TRUE(peer->sendAll(text));
    Bytes joined;
    ASSERT_TRUE(pumpUntil({{&events, &raw}}, [&] {
        joined.clear();
        for (const auto& p : events.packets) {
            // Every piece must fit in 32767 bytes, and the pieces joined in order must give back
            // the 40000 bytes sent.
            EXPECT_LE(p.bytes.size(), 32767u);
            joined.insert(joined.end(), p.bytes.begin(), p.bytes.end());
        }
        return joined.size() >= text.size();
    }));
    EXPECT_EQ(joined, text);
    // Closing the peer's socket is what the device reports as the lost connection.
    peer.reset();
    ASSERT_TRUE(pumpUntil({{&events, &raw}}, [&] { return events.count(ENE_CONNECTION_LOST) == 1; }));
    // In the order of the line: connected, the text, the loss.
    ASSERT_FALSE(events.timeline.empty());
    EXPECT_EQ(events.timeline.front().kind, ENE_CONNECTED);
    EXPECT_EQ(events.timeline.back().kind, ENE_CONNECTION_LOST);
}

TEST_F(Loopback, ConnectAndHostFailuresAreReported) {
    CRawListener taken; // a port that is bound and listening elsewhere
    CRecordingReceiver events;
    CSocketNetworkDevice second("second", false);
    // Hosting on a port that is already listening fails with -1.
    EXPECT_EQ(second.host(&events, settings(u"x", "v", taken.port())), -1);

    int closedPort;
    {
        CRawListener gone;
        // The listener is closed at the end of this block, so nothing listens on the port any
        // more.
        closedPort = gone.port();
    }
    EXPECT_EQ(second.connect(&events, settings(u"x", "v", closedPort)), -1);
    auto bad = settings(u"x", "v", 1);
    bad.hostAddress = u""; // nothing to resolve (no lookups leave this machine in tests)
    EXPECT_EQ(second.connect(&events, bad), -1);
    events.dispatch(&second);
    // Only the two failed connects report ENE_UNABLE_TO_CONNECT. The failed host adds no event of
    // that kind.
    EXPECT_EQ(events.count(ENE_UNABLE_TO_CONNECT), 2);
}

TEST_F(Loopback, AClientAnswersTheHostsHandshakeAndPings) {
    CRawListener fakeHost;
    CRecordingReceiver events;
    CSocketNetworkDevice dev("joiner", false);
    ASSERT_EQ(dev.connect(&events, settings(u"Zo\u00eb", "v2", fakeHost.port())), 0);
    auto line = fakeHost.accept();
    ASSERT_TRUE(line);
    // A fake host sends HELLO with id 5. The client must answer with its name and version in
    // SPI_CLIENT_INFO.
    ASSERT_TRUE(line->sendAll(hello(5, HCSR_HELLO, 0)));
    const Bytes info = line->readFrame();
    ASSERT_FALSE(info.empty());
    CVariablePacketParser parser(info.data(), static_cast<int32_t>(info.size()));
    EXPECT_EQ(parser.getType(), SPI_CLIENT_INFO);
    kiln::stringw name;
    std::string version;
    parser.readWideString(name);
    parser.readString(version);
    EXPECT_EQ(name, u"Zo\u00eb");
    EXPECT_EQ(version, "v2");

    // Welcome, a ping and a game packet in one piece.
    ASSERT_TRUE(line->sendAll(concat({hello(5, HCSR_WELCOME, 0xABCDEF01u), frame(SPI_PING, {}), gamePacket(8, 8)})));
    const Bytes pong = line->readFrame();
    // The ping, which arrived in the same write as WELCOME and a game packet, gets a PONG.
    EXPECT_EQ(pong, frame(SPI_PONG, {}));
    ASSERT_TRUE(pumpUntil({{&events, &dev}}, [&] { return events.packets.size() == 1; }));
    // The client's id is the one from HELLO, 5.
    EXPECT_EQ(events.find(ENE_CONNECTED)->value, 5);

    // Leaving says goodbye and closes the line.
    dev.disconnect();
    EXPECT_EQ(line->readFrame(), frame(SPI_GOODBYE, {}));
    EXPECT_TRUE(line->waitClosed());
}

TEST_F(Loopback, RefusalsFromTheHostEndTheConnection) {
    struct Case {
        int32_t code, kind;
    };
    // Each refusal code the host may send maps to its own event kind on the client.
    for (const Case c : {Case{HCSR_SERVER_FULL, ENE_SERVER_FULL}, Case{HCSR_INCORRECT_VERSION, ENE_INCORRECT_VERSION},
                         Case{HCSR_ERROR, ENE_UNABLE_TO_CONNECT}}) {
        CRawListener fakeHost;
        CRecordingReceiver events;
        CSocketNetworkDevice dev("joiner", false);
        ASSERT_EQ(dev.connect(&events, settings(u"z", "v", fakeHost.port())), 0);
        auto line = fakeHost.accept();
        ASSERT_TRUE(line);
        ASSERT_TRUE(line->sendAll(hello(1, c.code, 0)));
        EXPECT_TRUE(line->waitClosed()) << c.code;
        ASSERT_TRUE(pumpUntil({{&events, &dev}}, [&] { return events.count(c.kind) == 1; })) << c.code;
        pumpUntil({{&events, &dev}}, [] { return false; }, 50ms);
        EXPECT_EQ(events.count(ENE_CONNECTION_LOST), 0) << c.code;
        // The refusal event is the only event: no connection and no lost connection.
        EXPECT_EQ(events.events.size(), 1u) << c.code;
    }
}

TEST(SocketNetworkDevice, HostingIsReportedAfterHalfASecond) {
    CRecordingReceiver events;
    CSocketNetworkDevice host("paced", false);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(host.host(&events, settings(u"s", "v", 0)), 0);
    ASSERT_TRUE(pumpUntil({{&events, &host}}, [&] { return events.count(ENE_HOST_STARTED) == 1; }));
    // 450 ms leaves room for timer slack below the half second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
}

TEST(SocketNetworkDevice, ReplayFeedsFrameProcessingWithoutSockets) {
    CRecordingReceiver events;
    CSocketNetworkDevice dev("replay", false);
    dev.beginReplay(&events, settings(u"s", "v", 0), true);
    // The concat temporary lives to the end of this full statement, so its data stays valid during
    // replay. The length is the sum of the two sizes.
    dev.replay(concat({clientInfo(u"r", "v"), gamePacket(3, 4)}).data(),
               static_cast<int32_t>(clientInfo(u"r", "v").size() + gamePacket(3, 4).size()));
    events.dispatch(&dev);
    // Replayed client information produces the admission event, and the game packet after it is
    // delivered. No socket takes part.
    ASSERT_EQ(events.count(ENE_CLIENT_CONNECTED), 1);
    ASSERT_EQ(events.packets.size(), 1u);
    EXPECT_EQ(events.packets[0].bytes, gamePacket(3, 4));
}

// ---- several senders at once ---------------------------------------------------------------

namespace {

// A game packet of `size` bytes (header included) whose first int is `value`.
Bytes sizedPacket(int16_t type, int32_t value, int size) {
    kiln::net::CVariablePacketBuilder b(type);
    b.writeInt(value);
    b.writeString(std::string(static_cast<size_t>(size - 14), 'f'));
    b.finish();
    return Bytes(b.getData(), b.getData() + b.getSize());
}

// Sends `count` packets of `size` bytes on the peer from a thread of its own.
std::thread flood(CRawPeer& peer, int count, int size) {
    // The thread refers to the peer, so the caller must join it before the peer is destroyed. The
    // whole block goes out in one sendAll.
    return std::thread([&peer, count, size] {
        Bytes block;
        for (int i = 0; i < count; ++i) {
            const Bytes p = sizedPacket(5, i, size);
            block.insert(block.end(), p.begin(), p.end());
        }
        peer.sendAll(block);
    });
}

// Returns whether the count was reached within the limit.
bool waitOffered(CRecordingReceiver& r, int count, std::chrono::milliseconds limit = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (r.offered < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    return r.offered >= count;
}

} // namespace

// Two clients with megabytes waiting do not hold back a third one: its packet reaches the game
// with the next frame instead of after theirs.
TEST_F(Loopback, APlayerIsServedAtOnceWhileTwoOthersHaveMegabytesWaiting) {
    startHost();
    CRawPeer floodA, floodB, player;
    admitPeer(floodA, u"floodA");
    admitPeer(floodB, u"floodB");
    const int32_t playerId = admitPeer(player, u"player");
    hostEvents.dispatch(host.get());
    hostEvents.packets.clear();
    // Offers made during the handshakes are left out of the counts that follow.
    const int baseline = hostEvents.offered;

    // 2 x 6 MB: almost two hundred frames' budget of backlog.
    const int each = 375;
    std::thread a = flood(floodA, each, 16000), b = flood(floodB, each, 16000);
    a.join();
    b.join();
    ASSERT_TRUE(waitOffered(hostEvents, baseline + 2 * each));
    ASSERT_TRUE(player.sendAll(gamePacket(77, 1)));
    ASSERT_TRUE(waitOffered(hostEvents, baseline + 2 * each + 1));

    auto playerPackets = [&] {
        int n = 0;
        for (const auto& p : hostEvents.packets)
            n += p.sender == playerId;
        return n;
    };
    // A single dispatch: the player's one packet must be among those it hands over, despite the
    // backlog ahead of it.
    hostEvents.dispatch(host.get());
    EXPECT_EQ(playerPackets(), 1) << "the player waited behind " << hostEvents.getQueuedPacketCount() << " packets";
    // The floods are served alternately, each in its own order.
    std::map<int32_t, int32_t> next;
    for (const auto& p : hostEvents.packets) {
        if (p.sender != playerId) {
            // next starts at 0 for each flood's id and counts its values. Each flood must deliver
            // 0, 1, 2 and so on without a gap.
            EXPECT_EQ(intAt(p.bytes, 4), next[p.sender]++);
        }
    }
    ASSERT_EQ(next.size(), 2u);
    // After one dispatch the two floods differ by at most one packet, so they were served in
    // turns.
    EXPECT_LE(std::abs(next.begin()->second - next.rbegin()->second), 1);
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.getQueuedPacketCount() == 0; }, 20000ms));
    EXPECT_EQ(hostEvents.packets.size(), static_cast<size_t>(2 * each + 1));
    EXPECT_EQ(hostEvents.count(ENE_CLIENT_DISCONNECTED), 0);
}

// Each sender stays under its own limit, but together they would pass the total: the total
// holds, the one that passes it is dropped, and a player sending little is never refused.
TEST_F(Loopback, TheBacklogOfAllSendersTogetherIsBounded) {
    startHost(8);
    const int floods = 4;
    std::vector<std::unique_ptr<CRawPeer>> peers;
    for (int i = 0; i < floods; ++i) {
        peers.push_back(std::make_unique<CRawPeer>());
        admitPeer(*peers.back(), u"flood" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    }
    CRawPeer player;
    const int32_t playerId = admitPeer(player, u"player");
    hostEvents.dispatch(host.get());

    // 4 x 7.5 MB, each just under the per-sender limit.
    const int each = static_cast<int>(IPacketEventReceiver::MAX_QUEUED_BYTES * 15 / 16 / 16064);
    std::vector<std::thread> threads;
    for (auto& p : peers)
        threads.push_back(flood(*p, each, 16000));
    for (auto& t : threads)
        t.join();
    // Wait until the readers have handed over everything they will (the count stops moving).
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Samples every 300 ms and stops once two samples agree, or after 20 s.
    for (int last = -1; last != hostEvents.offered && std::chrono::steady_clock::now() < until;) {
        last = hostEvents.offered;
        std::this_thread::sleep_for(300ms);
    }
    // The total may pass MAX_TOTAL_QUEUED_BYTES by at most one reserve per line, with four floods
    // and the player making five lines.
    EXPECT_LE(hostEvents.getQueuedBytes(),
              IPacketEventReceiver::MAX_TOTAL_QUEUED_BYTES + (floods + 1) * IPacketEventReceiver::RESERVED_BYTES);
    // Fewer than five remaining ids means that at least one flood was dropped.
    EXPECT_LT(host->getClientIds().size(), static_cast<size_t>(floods + 1)) << "no flood was refused";

    // The player is still served: a small packet is taken and delivered.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(player.sendAll(gamePacket(77, i)));
    ASSERT_TRUE(pumpUntil(everyone(), [&] {
        int n = 0;
        for (const auto& p : hostEvents.packets)
            n += p.sender == playerId;
        return n == 20;
    }, 20000ms));
    const auto ids = host->getClientIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), playerId), ids.end()) << "the player was dropped";
}

// Clients that leave while their packets still wait: the game gets every packet a client sent
// before leaving, then its departure, and nothing of it afterwards.
TEST_F(Loopback, AClientsPacketsReachTheGameBeforeItsDeparture) {
    startHost();
    CRawPeer floodA, floodB;
    auto player = std::make_unique<CRawPeer>();
    const int32_t idA = admitPeer(floodA, u"floodA");
    const int32_t idB = admitPeer(floodB, u"floodB");
    const int32_t playerId = admitPeer(*player, u"player");
    hostEvents.dispatch(host.get());
    // Only what happens after admission is checked, so the timeline starts empty here.
    hostEvents.timeline.clear();
    const int baseline = hostEvents.offered;
    std::thread a = flood(floodA, 200, 16000), b = flood(floodB, 200, 16000);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(player->sendAll(gamePacket(77, i)));
    // The player's socket closes right after its 40 packets, while both floods are still running.
    player.reset(); // leaves at once
    a.join();
    b.join();
    // 200 + 200 + 40 offers since the baseline.
    ASSERT_TRUE(waitOffered(hostEvents, baseline + 440));
    ::shutdown(floodA.fd(), SHUT_RDWR);
    // The player's departure and floodA's make two. floodB's departure is then checked on its own.
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.count(ENE_CLIENT_DISCONNECTED) == 2; }, 20000ms));
    ::shutdown(floodB.fd(), SHUT_RDWR);
    ASSERT_TRUE(pumpUntil(everyone(), [&] { return hostEvents.count(ENE_CLIENT_DISCONNECTED) == 3; }, 20000ms));

    const std::map<int32_t, int> sent = {{idA, 200}, {idB, 200}, {playerId, 40}};
    for (const auto& [id, count] : sent) {
        SCOPED_TRACE(id);
        int packets = 0;
        bool departed = false;
        // For each id in turn, every packet must come before its single departure, and the number
        // of packets must equal what was sent.
        for (const auto& t : hostEvents.timeline) {
            if (t.sender != id)
                continue;
            if (t.kind == ENE_CLIENT_DISCONNECTED) {
                EXPECT_FALSE(departed) << "a second departure";
                departed = true;
            } else if (t.kind == ENE_DATA) {
                EXPECT_FALSE(departed) << "a packet after the departure";
                ++packets;
            }
        }
        EXPECT_TRUE(departed);
        EXPECT_EQ(packets, count);
    }
}
