// The host's network catcher behind brindle.startHost/sendPacket, with a real socket device
// as the client, over 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "net/CVariablePacket.h"
#include "net/INetworkDevice.h"
#include "net/IPacketEventReceiver.h"
#include "script/CLuaManager.h"
#include "script/CNetCatcher.h"

namespace {

int freeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Records the kind of each network event and the type of each packet in arrival order; only
// packetTypes is checked below.
class CClientReceiver : public kiln::net::IPacketEventReceiver {
public:
    void handleNetworkEvent(const kiln::event::SEvent& e) override { kinds.push_back(e.network.kind); }
    // Parses only the packet's type; the third argument is ignored.
    void onPacketData(const void* data, int32_t length, int32_t) override {
        packetTypes.push_back(kiln::net::CVariablePacketParser(data, length).getType());
    }
    std::vector<int> kinds;
    std::vector<int> packetTypes;
};

TEST(ScriptNetCatcher, HostCallbacksAndPackets) {
    // Set before the harness is built, so the game sees it when it starts.
    setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
    CClientReceiver client; // outlives the game and its devices' threads
    marrow::testing::CGameHarness game("net_catcher");
    const int port = freeLoopbackPort();
    // The chosen port goes into port.txt under the game's root before any frame runs.
    std::ofstream(std::filesystem::path(game.root()) / "port.txt") << port << "\n";
    ASSERT_TRUE(game.runFrames(2));

    // Assumes the running state is a CRunLuaState; the catcher is installed after the first two
    // frames and before the key press that should print "hosting".
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    marrow::lua::CLuaManager* host = state->getLuaManager();
    host->setNetCatcher(new marrow::lua::CNetCatcher(host));
    game.pressKey(72);
    ASSERT_TRUE(game.printed("hosting")) << game.transcript();

    auto* device = static_cast<kiln::net::INetworkDevice*>(game.device()->getNetworkDevice("testClient", 0));
    ASSERT_NE(device, nullptr);
    kiln::net::SNetworkSettings settings;
    settings.playerName = u"guest";
    settings.hostAddress = u"127.0.0.1";
    settings.port = port;
    settings.gameVersion = "catcherGame";
    device->connect(&client, settings);

    // Each pass runs one game frame, dispatches the client device's queued events to client, and
    // sleeps 5 ms, for at most 400 passes; done() is checked once more at the end so a success on
    // the last pass still counts.
    auto runUntil = [&](auto done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            game.runFrames(1);
            client.dispatch(device);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return !game.linesStartingWith("clientConnected guest ").empty(); }))
        << game.transcript();
    // "clientConnected guest " is 22 characters, so the rest of the line is the client's id.
    const std::string id = game.linesStartingWith("clientConnected guest ")[0].substr(22);

    kiln::net::CVariablePacketBuilder packet(5);
    packet.writeString("is");
    packet.writeInt(42);
    packet.writeString("hello");
    packet.sendTo(device, 1000, 0);
    ASSERT_TRUE(runUntil([&] { return game.printed("packetReceived 5 42 hello " + id); })) << game.transcript();
    ASSERT_TRUE(runUntil([&] { return !client.packetTypes.empty(); }));
    EXPECT_EQ(client.packetTypes[0], 7);
    EXPECT_TRUE(game.printed("bad type false")) << game.transcript();
    EXPECT_TRUE(game.printed("too big false")) << game.transcript();
    // With a condition that never holds, this runs all 400 passes so any extra reply has time to
    // arrive before the exact check below.
    runUntil([] { return false; });
    EXPECT_EQ(client.packetTypes, std::vector<int>{7});

    // The host should report the disconnect under the same id it printed on connect.
    device->disconnect();
    EXPECT_TRUE(runUntil([&] { return game.printed("clientDisconnected " + id); })) << game.transcript();
    game.shutdown();
}

} // namespace
