// The script library `raknet` on a bare Lua state with real sockets on 127.0.0.1: each case is
// a Lua file of tests/script/raknet that drives two or more RaknetInstance objects, polls them
// with bounded waits, prints "FAIL <what>" per mismatch and "<case> done" at the end.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "harness/GameHarness.h"
#include "net/udp/PeerTypes.h"
#include "script/CLuaRaknetLibrary.h"
#include "script/CLuaWChar.h"

extern char** environ;

namespace {

// Every case runs on its own fresh Lua state made in SetUp and closed in TearDown, so globals,
// `print` output and RaknetInstance objects never carry over from one case to the next.
class RaknetScript : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // The fixture's address is stored as the closure's only upvalue, so the static
        // capturePrint can reach this test's `printed` list.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, capturePrint, 1);
        lua_setglobal(L, "print");
        // The lambdas capture nothing, so they convert to plain lua_CFunction. `now` gives the
        // scripts the same clock as the network layer for their bounded waits.
        lua_register(L, "now", [](lua_State* L) {
            lua_pushinteger(L, static_cast<lua_Integer>(kiln::net::getRakTime()));
            return 1;
        });
        // This blocks the whole test thread, sockets included. luaL_checkinteger raises a Lua
        // error if the argument is not a number.
        lua_register(L, "sleep", [](lua_State* L) {
            std::this_thread::sleep_for(std::chrono::milliseconds(luaL_checkinteger(L, 1)));
            return 0;
        });
        kiln::lua::Lunar<kiln::lua::CLuaWChar>::registerClass(L);
        library = std::make_unique<kiln::lua::CLuaRaknetLibrary>(L);
    }
    void TearDown() override {
        lua_close(L);
        library.reset();
    }

    // Joins the arguments with tabs, as Lua's own print does. lua_tostring converts strings and
    // numbers only; anything else gets its type name, so a table prints as "table" and nil as
    // "nil".
    static int capturePrint(lua_State* L) {
        auto* self = static_cast<RaknetScript*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::string line;
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (i > 1)
                line += "\t";
            const char* s = lua_tostring(L, i);
            line += s ? s : luaL_typename(L, i);
        }
        self->printed.push_back(line);
        return 0;
    }

    // Runs tests/script/raknet/<name>.lua after the shared helpers.
    void runCase(const std::string& name) {
        const std::string dir = std::string(MARROW_SOURCE_DIR) + "/tests/script/raknet/";
        // helpers.lua runs first in the same state, so the globals it defines are there when the
        // case file runs. A load or runtime error in either file reports the message, pops it and
        // ends the case without checking any output.
        for (const std::string& file : {dir + "helpers.lua", dir + name + ".lua"}) {
            if (luaL_dofile(L, file.c_str()) != 0) {
                ADD_FAILURE() << file << ": " << lua_tostring(L, -1);
                lua_pop(L, 1);
                return;
            }
        }
        std::string transcript;
        int failures = 0;
        bool done = false;
        for (const auto& line : printed) {
            transcript += line + "\n";
            // A line counts as a failure only when it starts with "FAIL". The case counts as
            // finished only if a line equals "<name> done" exactly.
            failures += line.rfind("FAIL", 0) == 0;
            done = done || line == name + " done";
        }
        EXPECT_TRUE(done) << transcript;
        EXPECT_EQ(failures, 0) << transcript;
    }

    lua_State* L = nullptr;
    std::unique_ptr<kiln::lua::CLuaRaknetLibrary> library;
    std::vector<std::string> printed;
};

TEST_F(RaknetScript, TableClassNamesAndReservedIds) { runCase("basics"); }
TEST_F(RaknetScript, HostConnectGuidsAndRoundTrips) { runCase("connect"); }
TEST_F(RaknetScript, BroadcastExcludesOneGuid) { runCase("broadcast"); }
TEST_F(RaknetScript, ReceiptsAndReliabilities) { runCase("receipts"); }
TEST_F(RaknetScript, UnconnectedPingAndPong) { runCase("ping"); }

// The library in the whole engine: registered by the host, polled once per frame.
TEST(RaknetGame, HostAndClientTalkFrameByFrame) {
    marrow::testing::CGameHarness game("raknet_loop");
    // Runs at most 600 frames, with a 2 ms pause after each so packets can arrive between polls.
    // The loop stops as soon as the done line is printed.
    for (int i = 0; i < 600 && !game.printed("raknet_loop done"); ++i) {
        ASSERT_TRUE(game.runFrames(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(game.printed("raknet_loop done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

// The facilitator is the real program, started on a free port of 127.0.0.1.
TEST_F(RaknetScript, PunchThroughThroughTheFacilitator) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end and the read end is closed, so
    // the parent sees only what the facilitator prints.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = MARROW_NATSERVER;
    // Port 0 lets the facilitator take any free port; the number it actually bound is read back
    // from its first line of output.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"), const_cast<char*>("0"),
                    const_cast<char*>("--bind"), const_cast<char*>("127.0.0.1"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end. If the child exits without a newline, read then
    // returns 0 instead of blocking.
    close(out[1]);
    // First line: "listening on port N".
    std::string line;
    char c;
    // Reads one byte at a time up to the first newline, 100 characters or end of file.
    while (line.size() < 100 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    unsigned port = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "listening on port %u", &port), 1) << line;
    lua_pushinteger(L, port);
    lua_setglobal(L, "NAT_PORT");
    // If no port could be parsed, the nat case is skipped; the EXPECT above has already failed.
    if (port)
        runCase("nat");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    // The test needs the facilitator to end through a normal exit with status 0 after SIGTERM, not
    // to be killed by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
