// 2D lines light their start pixel and leave out their end pixel, whichever way they run, so
// that lines sharing end points (the sides of a box) meet without gaps or double pixels.
#include <set>
#include <utility>

#include "video/VideoTestSupport.h"

namespace {

using namespace videotest;

// The read-back square; every line end point in both tests lies between 2 and 28, so each line
// fits even in the smallest 32x32 window of the parameter list.
constexpr int kSize = 32;
// The clear colour; litPixels counts any pixel that differs from it as lit, so a faint or partly
// covered pixel still shows up as lit.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The lit pixels of a kSize x kSize frame.
std::set<std::pair<int, int>> litPixels(CVideoOpenGL* d) {
    // Row-major read of the top-left kSize square, indexed y * kSize + x; .at throws if the buffer
    // holds fewer than kSize * kSize values.
    const std::vector<uint32_t> pixels = d->readPixels(Rect2i(0, 0, kSize, kSize));
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (pixels.at(size_t(y) * kSize + x) != kBlack)
                lit.insert({x, y});
    return lit;
}

// Lists pixels as "(x,y) " in the set's order (by x, then y), so the lit and expected lists in a
// failure message line up for comparison.
std::string describe(const std::set<std::pair<int, int>>& pixels) {
    std::string out;
    for (const auto& [x, y] : pixels)
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return out;
}

// The parameter is the window's width and height; the same lines in several sizes, including the
// odd 333x257, check that pixel placement doesn't depend on the frame size.
class OpenGLLines : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(OpenGLLines, LightTheStartPixelAndLeaveOutTheEndInEveryDirection) {
    GLWindow window(GetParam().first, GetParam().second);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    struct Case {
        const char* name;
        Pos2i from, to;
    };
    const Case cases[] = {
        {"right", {4, 10}, {20, 10}},     {"left", {20, 12}, {4, 12}},      {"down", {10, 4}, {10, 20}},
        {"up", {12, 20}, {12, 4}},        {"down-right", {3, 3}, {13, 13}}, {"up-left", {13, 13}, {3, 3}},
        {"down-left", {20, 5}, {10, 15}}, {"up-right", {10, 15}, {20, 5}},  {"two pixels", {7, 7}, {8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->beginScene(true, true, kBlack);
        d->draw2DLine(c.from, c.to, kWhite);
        const std::set<std::pair<int, int>> lit = litPixels(d);
        d->endScene();
        // Every step moves by at most one pixel in each axis; the end is not reached.
        const int sx = (c.to.x > c.from.x) - (c.to.x < c.from.x);
        // (a > b) - (a < b) gives -1, 0 or 1. For "down-left", (20,5) to (10,15): sx = -1, sy = 1,
        // steps = 10, so (20,5), (19,6) ... (11,14) are expected and (10,15) is not.
        const int sy = (c.to.y > c.from.y) - (c.to.y < c.from.y);
        const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        std::set<std::pair<int, int>> expected;
        // i < steps leaves the end out; for "two pixels", (7,7) to (8,7), steps is 1 and only
        // (7,7) is expected.
        for (int i = 0; i < steps; ++i)
            expected.insert({c.from.x + i * sx, c.from.y + i * sy});
        EXPECT_EQ(lit, expected) << "lit: " << describe(lit) << "\nexpected: " << describe(expected);
    }
}

TEST_P(OpenGLLines, FourLinesAroundABoxCloseItWithoutGaps) {
    GLWindow window(GetParam().first, GetParam().second);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, kBlack);
    // Clockwise and counter-clockwise boxes: each corner is the start of exactly one side.
    d->draw2DLine(Pos2i(2, 2), Pos2i(12, 2), kWhite);
    d->draw2DLine(Pos2i(12, 2), Pos2i(12, 9), kWhite);
    d->draw2DLine(Pos2i(12, 9), Pos2i(2, 9), kWhite);
    d->draw2DLine(Pos2i(2, 9), Pos2i(2, 2), kWhite);
    d->draw2DLine(Pos2i(16, 16), Pos2i(16, 28), kWhite);
    d->draw2DLine(Pos2i(16, 28), Pos2i(28, 28), kWhite);
    d->draw2DLine(Pos2i(28, 28), Pos2i(28, 16), kWhite);
    d->draw2DLine(Pos2i(28, 16), Pos2i(16, 16), kWhite);
    const std::set<std::pair<int, int>> lit = litPixels(d);
    d->endScene();
    // Both boxes are expected whole, corners included: each corner is lit once, by the side that
    // starts there. The set absorbs the corners inserted twice by the row and column loops.
    std::set<std::pair<int, int>> expected;
    for (int x = 2; x <= 12; ++x)
        expected.insert({x, 2}), expected.insert({x, 9});
    for (int y = 2; y <= 9; ++y)
        expected.insert({2, y}), expected.insert({12, y});
    // The second box is the square from 16 to 28 on both axes, so one index fills all four of its
    // sides.
    for (int i = 16; i <= 28; ++i)
        expected.insert({i, 16}), expected.insert({i, 28}), expected.insert({16, i}), expected.insert({28, i});
    EXPECT_EQ(lit, expected) << "lit: " << describe(lit) << "\nexpected: " << describe(expected);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, OpenGLLines,
                         ::testing::Values(std::pair{32, 32}, std::pair{800, 600}, std::pair{640, 480},
                                           std::pair{333, 257}));

} // namespace
