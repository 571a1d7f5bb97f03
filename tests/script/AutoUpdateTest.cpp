// The `autoupdate` table in the whole engine (tests/games/autoupdate) against real servers on
// 127.0.0.1: a complete update of a game folder from Python's http.server, and a list request
// answered with 404 by the scripted server of tests/net/http_test_server.py.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "harness/GameHarness.h"
#include "io/TempDir.h"
#include "net/HttpTestServer.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using httptest::CTestServer;
using marrow::testing::CGameHarness;

uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string listLine(const std::string& name, const std::string& data) {
    return "0;" + std::to_string(data.size()) + ";" + std::to_string(crcOf(data)) + ";" + name + "\n";
}

// Runs frames until the line is printed (bounded in time; the network needs real time).
bool runUntil(CGameHarness& game, const std::string& line, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!game.printed(line) && std::chrono::steady_clock::now() < until) {
        if (!game.runFrames(1))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return game.printed(line);
}

TEST(AutoUpdate, UpdatesAGameFolderAndNeverWritesOutsideIt) {
    // The server: its list and its files under /files/.
    marrow::test::TempDir served;
    const std::string fresh = "fresh " + std::string(20000, 'n') + std::string(100, '\0');
    const std::string outside = "/tmp/marrow-autoupdate-abs-" + std::to_string(getpid()) + ".txt";
    std::map<std::string, std::string> files = {
        {"a/b/c.txt", "two levels down"},
        {"changed.txt", "new text!"}, // same size as the local "old text!"
        {"same.txt", "unchanged"},
        {"new.txt", fresh},
        {"locked.txt", "locked target"},
    };
    std::string list = "# comment lines and lines of other shapes are ignored\n1;2;3\n";
    for (const auto& [name, data] : files) {
        fs::create_directories(fs::path(served / ("files/" + name)).parent_path());
        httptest::writeFile(served / ("files/" + name), data);
        list += listLine(name, data);
    }
    // The server's copy does not match its own list: downloaded, but never swapped in.
    httptest::writeFile(served / "files/bad.txt", "tampered");
    list += listLine("bad.txt", "original");
    // Names that would write outside the game folder.
    httptest::writeFile(served / "evil.txt", "evil");
    for (const std::string& name : {std::string("../evil.txt"), std::string("a/../../evil.txt"), outside,
                                    std::string("a\\..\\..\\evil.txt"), std::string("C:/evil.txt")})
        list += listLine(name, "evil");
    httptest::writeFile(served / "list.txt", list);
    httptest::writeFile(served / "version.html", "<p>The current version is \"2.0\" (1.0 is old).</p>");
    CTestServer server = CTestServer::files(served.path());
    ASSERT_GT(server.port(), 0);
    setenv("MARROW_TEST_HTTP_PORT", std::to_string(server.port()).c_str(), 1);
    setenv("MARROW_TEST_LIST_PATH", "/list.txt", 1);

    CGameHarness game("autoupdate");
    const std::string root = game.root();
    // The local game folder before the update; locked.txt cannot be removed (a folder).
    httptest::writeFile(root + "/changed.txt", "old text!");
    httptest::writeFile(root + "/same.txt", "unchanged");
    httptest::writeFile(root + "/bad.txt", "original but older");
    fs::create_directories(root + "/locked.txt/inside");

    ASSERT_TRUE(runUntil(game, "finalize: 2")) << game.transcript();
    EXPECT_TRUE(game.printed("finished before: nil"));
    EXPECT_TRUE(game.printed("successful before: autoupdate:notStarted"));
    EXPECT_TRUE(game.printed("updates before: nil"));
    EXPECT_TRUE(game.printed("download before: false"));
    EXPECT_TRUE(game.printed("poll before: autoupdate:notStarted"));
    EXPECT_TRUE(game.printed("finalize before: -1"));
    EXPECT_TRUE(game.printed("version current: true"));
    EXPECT_TRUE(game.printed("version old: false")) << "1.0 is on the page, but not in quotes";
    EXPECT_TRUE(game.printed("version one argument: false"));
    EXPECT_TRUE(game.printed("findUpdates: true"));
    EXPECT_TRUE(game.printed("list: done true autoupdate:successful"));
    // In list order, without the unchanged file or the refused names.
    EXPECT_EQ(game.linesStartingWith("update: "),
              (std::vector<std::string>{"update: a/b/c.txt 15", "update: changed.txt 9", "update: locked.txt 13",
                                        "update: new.txt " + std::to_string(fresh.size()), "update: bad.txt 8"}))
        << game.transcript();
    EXPECT_TRUE(game.printed("startDownload: true"));
    EXPECT_TRUE(game.printed("download: 100 0")) << game.transcript(); // the file counters reset once done

    // Swapped: every file that matches the list. Left: bad.txt (wrong CRC) and locked.txt.
    EXPECT_EQ(httptest::readFile(root + "/a/b/c.txt"), "two levels down");
    EXPECT_EQ(httptest::readFile(root + "/changed.txt"), "new text!");
    EXPECT_EQ(httptest::readFile(root + "/same.txt"), "unchanged");
    EXPECT_FALSE(fs::exists(root + "/same.txt.new")) << "unchanged files are not downloaded";
    EXPECT_TRUE(httptest::readFile(root + "/new.txt") == fresh);
    EXPECT_EQ(httptest::readFile(root + "/bad.txt"), "original but older");
    EXPECT_FALSE(fs::exists(root + "/a/b/c.txt.new"));
    EXPECT_TRUE(fs::exists(root + "/locked.txt.new"));

    // Freed, the next finalize finishes it.
    fs::remove_all(root + "/locked.txt");
    ASSERT_TRUE(runUntil(game, "autoupdate done")) << game.transcript();
    EXPECT_TRUE(game.printed("finalize again: 1"));
    EXPECT_EQ(httptest::readFile(root + "/locked.txt"), "locked target");
    EXPECT_FALSE(fs::exists(root + "/locked.txt.new"));

    // Nothing outside the folder.
    EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(fs::path(root).parent_path() / "evil.txt.new"));
    EXPECT_FALSE(fs::exists(outside + ".new"));
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(AutoUpdate, AListAnsweredWithAnErrorStatusFails) {
    CTestServer server = CTestServer::scripted();
    ASSERT_GT(server.port(), 0);
    setenv("MARROW_TEST_HTTP_PORT", std::to_string(server.port()).c_str(), 1);
    setenv("MARROW_TEST_LIST_PATH", "/status/404", 1);
    CGameHarness game("autoupdate");
    ASSERT_TRUE(runUntil(game, "autoupdate done")) << game.transcript();
    EXPECT_TRUE(game.printed("list: failed false autoupdate:httpError:404")) << game.transcript();
    EXPECT_TRUE(game.printed("no updates"));
}

TEST(AutoUpdate, AnUnreachableListServerFailsWithCodeZero) {
    setenv("MARROW_TEST_HTTP_PORT", std::to_string(httptest::closedPort()).c_str(), 1);
    setenv("MARROW_TEST_LIST_PATH", "/list.txt", 1);
    CGameHarness game("autoupdate");
    ASSERT_TRUE(runUntil(game, "autoupdate done")) << game.transcript();
    EXPECT_TRUE(game.printed("list: failed false autoupdate:httpError:0")) << game.transcript();
    // No version page either: an unreachable server never holds the game back.
    EXPECT_TRUE(game.printed("version old: true")) << game.transcript();
}

// A list saved with Windows line ends (CR LF), served by Python's http.server: its entries are
// read and the update completes.
TEST(AutoUpdate, AListWithWindowsLineEndsIsRead) {
    marrow::test::TempDir served;
    const std::string data = "from a list made on Windows";
    fs::create_directories(served / "files");
    httptest::writeFile(served / "files/crlf.txt", data);
    std::string line = listLine("crlf.txt", data);
    line.insert(line.size() - 1, "\r");
    httptest::writeFile(served / "list.txt", "# made on Windows\r\n" + line);
    CTestServer server = CTestServer::files(served.path());
    ASSERT_GT(server.port(), 0);
    setenv("MARROW_TEST_HTTP_PORT", std::to_string(server.port()).c_str(), 1);
    setenv("MARROW_TEST_LIST_PATH", "/list.txt", 1);
    CGameHarness game("autoupdate");
    ASSERT_TRUE(runUntil(game, "autoupdate done")) << game.transcript();
    EXPECT_TRUE(game.printed("list: done true autoupdate:successful")) << game.transcript();
    EXPECT_EQ(game.linesStartingWith("update: "),
              std::vector<std::string>{"update: crlf.txt " + std::to_string(data.size())})
        << game.transcript();
    EXPECT_TRUE(game.printed("finalize: 0")) << game.transcript();
    EXPECT_EQ(httptest::readFile(game.root() + "/crlf.txt"), data);
}

// finalize, resetGame and exitGame while the update waits for a file server that never
// completes a connection (a listening socket that never accepts): no frame waits for it.
TEST(AutoUpdate, FinalizeResetAndExitNeverWaitForAServerThatDoesNotAnswer) {
    marrow::test::TempDir served;
    fs::create_directories(served / "files");
    httptest::writeFile(served / "list.txt", listLine("stalled.txt", "never arrives"));
    CTestServer server = CTestServer::files(served.path());
    ASSERT_GT(server.port(), 0);
    httptest::CStalledListener stalled;
    setenv("MARROW_TEST_HTTP_PORT", std::to_string(server.port()).c_str(), 1);
    setenv("MARROW_TEST_STALL_PORT", std::to_string(stalled.port()).c_str(), 1);

    CGameHarness game("autoupdate_stall");
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    std::string longestAfter;
    bool running = true;
    const auto until = Clock::now() + 40s;
    while (running && Clock::now() < until) {
        const auto t0 = Clock::now();
        running = game.runFrames(1);
        const auto took = Clock::now() - t0;
        // Frames from the download on (the first ones load the game and wait for the list).
        if (game.printed("startDownload: true") && took > longest) {
            longest = took;
            longestAfter = game.lines().empty() ? "" : game.lines().back();
        }
        std::this_thread::sleep_for(30ms); // about a second for the 30 frames of each step
    }
    const auto t0 = Clock::now();
    game.shutdown();
    const auto closing = Clock::now() - t0;
    EXPECT_FALSE(running) << "the game did not exit\n" << game.transcript();
    EXPECT_TRUE(game.printed("finalize: 1")) << game.transcript();
    EXPECT_TRUE(game.printed("poll: Interrupted")) << game.transcript();
    EXPECT_TRUE(game.printed("findUpdates stalled: true")) << game.transcript();
    EXPECT_TRUE(game.printed("resetGame")) << game.transcript();
    EXPECT_TRUE(game.printed("second run")) << game.transcript();
    EXPECT_TRUE(game.printed("exitGame")) << game.transcript();
    EXPECT_LT(longest, 100ms) << "a frame took "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                              << " ms, after \"" << longestAfter << "\"\n"
                              << game.transcript();
    EXPECT_LT(closing, 100ms);
}

// The demo's update screen: off by default; with a server in its marrow.cfg it updates its
// files and then plays.
TEST(AutoUpdate, TheDemoUpdatesItselfFromTheServerInItsSettings) {
    marrow::test::TempDir served;
    const std::string extra = "downloaded by the demo";
    fs::create_directories(served / "demo/marrow");
    httptest::writeFile(served / "demo/marrow/extra.txt", extra);
    httptest::writeFile(served / "files.txt", listLine("marrow/extra.txt", extra));
    CTestServer server = CTestServer::files(served.path());
    ASSERT_GT(server.port(), 0);

    marrow::testing::SGameOptions options;
    options.sourceFolder = std::string(MARROW_BINARY_DIR) + "/games/demo";
    options.replaceConfig = true;
    {
        CGameHarness game("demo-update-off", options);
        ASSERT_TRUE(game.runFrames(5));
        EXPECT_TRUE(game.linesStartingWith("update:").empty()) << game.transcript();
    }
    CGameHarness game("demo-update", options);
    // The update screen reads the settings on its first frame update.
    std::ofstream(game.root() + "/marrow.cfg", std::ios::app)
        << "update { server = 127.0.0.1; port = " << server.port() << "; list = /files.txt; files = /demo/; }\n";
    ASSERT_TRUE(runUntil(game, "update: 1 of 1 files updated")) << game.transcript();
    EXPECT_EQ(httptest::readFile(game.root() + "/marrow/extra.txt"), extra);
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

} // namespace
