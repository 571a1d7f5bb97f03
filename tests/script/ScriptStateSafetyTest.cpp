// Script state safety through the real libraries: objects made inside coroutines hand their
// results back on the coroutine and call back on the main thread after the coroutine is gone;
// finalizers that raise while the engine sets up a callback are reported and the game goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/SEvent.h"
#include "harness/GameHarness.h"

using marrow::testing::CGameHarness;
using namespace kiln::event;

namespace {

void postMouse(CGameHarness& game, int32_t kind, int x, int y) {
    SEvent e(EET_MOUSE);
    e.mouse.kind = kind;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.clicks = kind == EMK_MOVED ? 0 : 1;
    game.postEvent(e);
}

void leftClick(CGameHarness& game, int x, int y) {
    postMouse(game, EMK_MOVED, x, y);
    postMouse(game, EMK_LEFT_PRESSED, x, y);
    postMouse(game, EMK_LEFT_RELEASED, x, y);
}

size_t linesContaining(const CGameHarness& game, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : game.lines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace

TEST(CoroutineObjects, ResultsComeBackOnTheCoroutineAndHandlersRunOnTheMainThread) {
    setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1);
    CGameHarness game("coroutine_objects");
    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    EXPECT_TRUE(game.printed("coroutine_objects done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    ASSERT_TRUE(game.printed("hosting from a coroutine")) << game.transcript();
    EXPECT_TRUE(game.printed("faked a click from a coroutine")) << game.transcript();

    // The device's coroutine has been collected (the game collects every frame): its handler
    // still runs, on the main thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!game.printed("host started for a device made in a coroutine") && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(game.runFrames(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(game.printed("host started for a device made in a coroutine")) << game.transcript();

    leftClick(game, 20, 20);
    ASSERT_TRUE(game.runFrames(2));
    // Once from the coroutine's faked click, once from the real one.
    EXPECT_EQ(game.count("clicked component made in a coroutine true"), 2) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(FinalizerErrors, RaisedWhileTheEngineSetsUpACallbackAreReportedAndTheGameGoesOn) {
    CGameHarness game("finalizer_errors");
    ASSERT_TRUE(game.runFrames(3)) << game.transcript();
    const int framesBefore = game.count("frame 2");
    ASSERT_EQ(framesBefore, 1) << game.transcript();

    // F1 arms the finalizer as the last thing its hook does; the click that follows is the
    // engine's next work in the state.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        game.pressKey(112);
        leftClick(game, 20, 20);
        ASSERT_TRUE(game.runFrames(2)) << game.transcript();
        EXPECT_EQ(linesContaining(game, "finalizer boom"), static_cast<size_t>(round)) << game.transcript();
        // The click still reached onClick: the call was set up again after the report.
        EXPECT_TRUE(game.printed("clicked " + std::to_string(round))) << game.transcript();
    }
    // Frames go on after the errors.
    ASSERT_TRUE(game.runFrames(2));
    EXPECT_TRUE(game.printed("frame 9")) << game.transcript();
}

// Every script error names where it happened, a stack overflow too: the printed message
// carries a place in the script.
TEST(FinalizerErrors, StackOverflowsInGuiCallbacksNameTheCallbackAndThePlace) {
    CGameHarness game("finalizer_errors");
    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    for (const char* name : {"deep", "echo"}) {
        SCOPED_TRACE(name);
        const size_t before = game.lines().size();
        leftClick(game, 20, std::string(name) == "deep" ? 50 : 80);
        ASSERT_TRUE(game.runFrames(2)) << game.transcript();
        const std::vector<std::string> after(game.lines().begin() + static_cast<long>(before), game.lines().end());
        std::string text;
        for (const std::string& line : after)
            text += line + "\n";
        // A GUI callback's error is one printed message, not the error screen.
        EXPECT_EQ(text.find("A Lua script error has occurred!"), std::string::npos) << text;
        EXPECT_NE(text.find("stack overflow"), std::string::npos) << text;
        EXPECT_NE(text.find("main.lua:"), std::string::npos) << text;
    }
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_TRUE(game.printed("frame 5")) << game.transcript();
}
