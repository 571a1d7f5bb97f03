// The `net` script library with a real device and real loopback sockets: the game case
// tests/games/net_selfjoin runs in the whole engine; the other cases drive the library in a
// bare Lua state, dispatched once per frame before frameUpdate as the script host does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/CDeviceSDL.h"
#include "device/DeviceServices.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "net/CSocketNetworkDevice.h"
#include "script/CLuaNetLibrary.h"
#include "script/LuaPacketTable.h"

namespace {

std::vector<std::string> g_printed;

int capturePrint(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1)
            line += "\t";
        const char* s = lua_tostring(L, i);
        line += s ? s : luaL_typename(L, i);
    }
    g_printed.push_back(line);
    std::printf("%s\n", line.c_str());
    return 0;
}

// The hook functions of the script host's prelude, enough to run a game's frameUpdate.
const char kMiniPrelude[] = R"lua(
hook = { Hooks = {} }
function hook.add(name, fn)
    hook.Hooks[name] = hook.Hooks[name] or {}
    table.insert(hook.Hooks[name], fn)
end
function hook.call(name, ...)
    for _, fn in ipairs(hook.Hooks[name] or {}) do fn(...) end
end
)lua";

bool printed(const std::string& line) {
    for (const auto& p : g_printed)
        if (p == line)
            return true;
    return false;
}

class NetLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
        kiln::deviceFactories().createNetworkDevice = [](kiln::IBrindleDevice&, const std::string& name, int type)
            -> kiln::net::IDeviceNetworkDevice* { return brindle::net::createNetworkDevice(name, type); };
        device = brindle::createDevice("0.7");
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "print", capturePrint);
        ASSERT_EQ(luaL_dostring(L, kMiniPrelude), 0);
        kiln::lua::SLuaLibraryContext ctx;
        ctx.L = L;
        ctx.device = device;
        library = new kiln::lua::CLuaNetLibrary(ctx);
        g_printed.clear();
    }
    void TearDown() override {
        delete library;
        lua_close(L);
        device->drop();
        kiln::deviceFactories().createNetworkDevice = nullptr;
    }

    void runFile(const std::string& path) {
        if (luaL_dofile(L, path.c_str()) != 0)
            FAIL() << lua_tostring(L, -1);
    }
    void runString(const char* code) {
        if (luaL_dostring(L, code) != 0)
            FAIL() << lua_tostring(L, -1);
    }
    // Frames until the line appears (bounded): library dispatch, frameUpdate, device update.
    bool runFramesUntil(const std::string& line, std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            library->onFrameUpdate();
            runString("hook.call('frameUpdate', 0.016)");
            device->updateNetworkDevices();
            if (printed(line))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    kiln::IBrindleDevice* device = nullptr;
    lua_State* L = nullptr;
    kiln::lua::CLuaNetLibrary* library = nullptr;
};

} // namespace

TEST(NetGame, AGameHostsAndJoinsItselfAndExchangesTables) {
    setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
    marrow::testing::CGameHarness game("net_selfjoin");
    // Real sockets need real time: frames with short sleeps, bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!game.printed("net test finished") && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(game.runFrames(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(game.printed("net test finished")) << game.transcript();
    EXPECT_TRUE(game.printed("hosting true"));
    EXPECT_TRUE(game.printed("host started lnd1"));
    EXPECT_TRUE(game.printed("client connect joiner 1"));
    EXPECT_TRUE(game.printed("connected as 1"));
    EXPECT_TRUE(game.printed("client got 7 from 1000: number:42,number:-3,number:2.5,string:hello,boolean:true,"
                             "boolean:false,number:16777217,number:3"))
        << game.transcript();
    EXPECT_TRUE(game.printed("host got 9 from 1: number:1,number:0.25,string:up,boolean:true"));
    // The first packet's handler failed; its message was printed and the next packet and the
    // disconnect still reached their handlers.
    bool reported = false;
    for (const auto& line : game.lines())
        reported = reported || line.find("handler broke") != std::string::npos;
    EXPECT_TRUE(reported) << game.transcript();
    EXPECT_TRUE(game.printed("host got 10 from 1: string:second,boolean:false"));
    EXPECT_TRUE(game.printed("client left 1"));
    // The early send, the raw device's packet and the game device's text went nowhere, and the
    // client's own disconnect is not reported to it.
    EXPECT_TRUE(game.linesStartingWith("host got 1 ").empty());
    // Unsendable packets: each refusal printed its reason and returned false; none arrived.
    for (const char* line : {"many false", "huge false", "type false", "negative false", "protocol false", "fraction false"})
        EXPECT_TRUE(game.printed(line)) << line << "\n" << game.transcript();
    EXPECT_EQ(game.count("Packet type must be a whole number from 0 to 16383; nothing was sent"), 4);
    EXPECT_EQ(game.linesStartingWith("Packet of ").size(), 2u) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("host got 11 ").empty());
    EXPECT_FALSE(game.printed("client saw a disconnect"));
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0);
    EXPECT_NE(game.device()->findNetworkDevice("lnd3"), nullptr);
    game.shutdown();
}

TEST_F(NetLibrary, FailuresReachOnFailAndMethodsIgnoreForeignSelves) {
    runString(R"lua(
        local a = net.createDevice()
        a.onFail = function(self, why) print("fail: " .. why) end
        -- Nothing listens on port 1 of this machine.
        a:joinHost("g", "p", "127.0.0.1", 1)
        a.disconnect({})            -- a foreign table: nothing happens
        print("dot call gives " .. select("#", a.startHost()))
        local b = net.createDevice()
        local held = net.createDevice()
        held:startHost("g", "p", 47170, 2)
        print("port taken: " .. tostring(b:startHost("g", "p", 47170, 2)))
    )lua");
    ASSERT_TRUE(runFramesUntil("fail: Unable to connect"));
    EXPECT_TRUE(printed("dot call gives 0"));
    EXPECT_TRUE(printed("port taken: false"));
}

TEST_F(NetLibrary, RawDevicesDeliverWhatArrivesToOnData) {
    // A raw device joined to a game host receives the host's greeting as bytes, zeros included.
    runString(R"lua(
        local host = net.createDevice()
        local raw = net.createDevice(true)
        raw.onConnect = function(self, id) print("raw connected " .. id) end
        raw.onData = function(self, bytes)
            print("raw got " .. #bytes .. " bytes, starting " .. bytes:byte(1) .. " " .. bytes:byte(2))
        end
        host.onHostStarted = function(self)
            raw:joinHost("g", "p", "127.0.0.1", PORT)
            raw:sendData("hi there")
        end
        for p = 47180, 47199 do
            if host:startHost("g", "p", p, 4) then PORT = p break end
        end
        print("raw test port " .. tostring(PORT ~= nil))
    )lua");
    ASSERT_TRUE(printed("raw test port true"));
    ASSERT_TRUE(runFramesUntil("raw got 16 bytes, starting 0 64"));
    EXPECT_TRUE(printed("raw connected 0"));
}

// A finalizer that raises while the library sets up a handler call (here while it pushes the
// handler's arguments) is reported naming the handler, and the handler still runs.
TEST_F(NetLibrary, FinalizerRaisingWhileAHandlerIsSetUpIsReportedAndTheHandlerStillRuns) {
    runFile(MARROW_SOURCE_DIR "/tests/games/finalizer_errors/marrow/bomb.lua");
    runString(R"lua(
        host = net.createDevice()
        host.onHostStarted = function(self, name) print("host started " .. name) end
        for p = 47300, 47360 do
            if host:startHost("fin", "hoster", p, 2) then PORT = p break end
        end
        print("finalizer test port " .. tostring(PORT ~= nil))
    )lua");
    ASSERT_TRUE(printed("finalizer test port true"));
    // Armed as the last thing a chunk does; the library's dispatch is the next to allocate.
    runString("armFinalizer('finalizer boom net')");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!printed("host started lnd1") && std::chrono::steady_clock::now() < until) {
        library->onFrameUpdate();
        device->updateNetworkDevices();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(printed("host started lnd1"));
    EXPECT_TRUE(printed("onHostStarted: finalizer boom net"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(LuaPacketTable, TheDocumentedTableIsTwentyBytesAndReadsBack) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "return {1, 2.5, 'x', true}"), 0);
    kiln::net::CVariablePacketBuilder b(5);
    kiln::lua::writeTableToPacket(L, -1, b);
    b.finish();
    EXPECT_EQ(b.getSize(), 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.getData()) + 4), "ifsb");

    kiln::net::CVariablePacketParser p(b.getData(), b.getSize());
    kiln::lua::pushPacketAsTable(L, p);
    lua_setglobal(L, "t");
    ASSERT_EQ(luaL_dostring(L, "assert(#t == 4 and t[1] == 1 and t[2] == 2.5 and t[3] == 'x' and t[4] == true)"), 0)
        << lua_tostring(L, -1);
    lua_close(L);
}

TEST(LuaPacketTable, NumbersPickTheirEncoding) {
    struct Case {
        double n;
        bool integral;
        int32_t value;
    };
    const Case cases[] = {
        {3.0, true, 3},           {2.5, false, 0},          {-2.0, true, -2},        {1e10, false, 0},
        {16777217.0, true, 16777217}, {2147483647.0, true, 2147483647}, {-2147483648.0, true, INT32_MIN},
        {2147483648.0, false, 0}, {0.1, false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(kiln::lua::packetIntegerOf(c.n, v), c.integral) << c.n;
        if (c.integral) {
            EXPECT_EQ(v, c.value) << c.n;
        }
    }
}

TEST(LuaPacketTable, OddSignaturesAndShortPacketsStayInBounds) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Nested tables and functions are left out; the receiver's sequence is shorter.
    ASSERT_EQ(luaL_dostring(L, "return {7, {1}, print, 'after'}"), 0);
    kiln::net::CVariablePacketBuilder b(1);
    kiln::lua::writeTableToPacket(L, -1, b);
    b.finish();
    kiln::net::CVariablePacketParser p(b.getData(), b.getSize());
    kiln::lua::pushPacketAsTable(L, p);
    lua_setglobal(L, "t");
    EXPECT_EQ(luaL_dostring(L, "assert(#t == 2 and t[1] == 7 and t[2] == 'after')"), 0) << lua_tostring(L, -1);

    // An unknown letter gives nil and the next value is read from the same place; values
    // missing at the end read as 0 / unchanged.
    kiln::net::CVariablePacketBuilder odd(1);
    odd.writeString("ixis");
    odd.writeInt(5);
    odd.writeInt(6);
    odd.finish();
    kiln::net::CVariablePacketParser q(odd.getData(), odd.getSize());
    kiln::lua::pushPacketAsTable(L, q);
    lua_setglobal(L, "u");
    EXPECT_EQ(luaL_dostring(L, "assert(u[1] == 5 and u[2] == nil and u[3] == 6 and u[4] == '')"), 0)
        << lua_tostring(L, -1);
    lua_close(L);
}
