// Script-level physics cases: game folders run headless through the real script host.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness/GameHarness.h"

using marrow::testing::CGameHarness;

// Passing needs all three checks on the printed output: the done line is there, no line begins
// with FAIL, and no Lua script error message appears. Each failing check prints the full
// transcript.
TEST(PhysicsGames, WorldChecksPassFrameByFrame) {
    CGameHarness game("physics_world");
    ASSERT_TRUE(game.runFrames(185));
    EXPECT_TRUE(game.printed("physics_world done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

TEST(PhysicsGames, PolygonMessagesReachThePrintConsole) {
    CGameHarness game("physics_polygons");
    ASSERT_TRUE(game.runFrames(2));
    const std::vector<std::string> expected = {
        "case mismatch", "X and Y counts mis-match", "result false",
        "case count", "Illegal polygon vertex count", "result false",
        "case nine", "Illegal polygon vertex count", "result false",
        "case hundred", "Illegal polygon vertex count", "result false",
        "case close", "Polygon vertices are too close", "result false",
        "case clockwise square", "Polygon is not convex", "result false",
        "case flat corner", "Polygon is not counter-clockwise", "result true",
        "case square", "result true",
        "captured Illegal polygon vertex count",
        "shapes 2",
        "physics_polygons done",
    };
    const auto& lines = game.lines();
    // Lines printed before the first "case mismatch" are skipped. From that line to the end, the
    // output must match the list exactly, in order and with nothing extra after "physics_polygons
    // done".
    auto first = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(first, lines.end()) << game.transcript();
    std::vector<std::string> got(first, lines.end());
    EXPECT_EQ(got, expected) << game.transcript();
}
