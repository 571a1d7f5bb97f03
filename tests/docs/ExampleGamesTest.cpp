// The example games of examples/, as the build assembles them in build/games/examples/, run
// headless (and on the offscreen OpenGL driver) for a few seconds' worth of frames with some
// input, and must raise no script error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "device/IBrindleDevice.h"
#include "docs/DocsTestSupport.h"
#include "harness/GameHarness.h"
#include "video/CVideoOpenGL.h"

namespace {

namespace fs = std::filesystem;

struct SExampleCase {
    const char* folder;
    // A line the example prints once it did what it shows (the chat: a round trip through
    // the host and both clients).
    const char* expected;
};

const SExampleCase kExamples[] = {
    {"sprites", "sprites example ready: states coin, ship, spark; ship 16 x 16"},
    {"text", "you typed: Helloa"},
    {"sound", "music on"},
    {"chat", "[chat] bot: echo: hello everyone"},
    {"physics", "physics example ready: 8 bodies"},
    {"3d", "3d example ready: cube node 0, light node 1"},
};

using Param = std::tuple<SExampleCase, const char*>;

class ExampleGames : public ::testing::TestWithParam<Param> {};

TEST_P(ExampleGames, RunWithoutErrors) {
    const SExampleCase& example = std::get<0>(GetParam());
    const std::string driver = std::get<1>(GetParam());
    marrow::docs::listenOnLoopbackOnly();
    marrow::testing::SGameOptions options;
    options.sourceFolder = std::string(MARROW_BINARY_DIR) + "/games/examples/" + example.folder;
    options.replaceConfig = true;
    options.driver = driver;
    options.width = 640;
    options.height = 480;
    marrow::testing::CGameHarness game(std::string("example-") + example.folder + "-" + driver, options);
    if (driver == "OpenGL" && !(game.device() && dynamic_cast<brindle::video::CVideoOpenGL*>(
                                                     game.device()->getVideoDriver())))
        GTEST_SKIP() << "no OpenGL 3.3 context available";

    ASSERT_TRUE(game.runFrames(2)) << game.transcript();
    // A click, a typed character and ENTER, a key: what every example answers to.
    kiln::event::SEvent click(kiln::event::EET_MOUSE);
    click.mouse.kind = kiln::event::EMK_LEFT_PRESSED;
    click.mouse.x = 300;
    click.mouse.y = 100;
    click.mouse.clicks = 1;
    game.postEvent(click);
    for (char16_t c : {u'a', u'\r'}) {
        kiln::event::SEvent character(kiln::event::EET_KEY);
        character.key.kind = kiln::event::EKK_CHARACTER;
        character.key.character = c;
        game.postEvent(character);
    }
    game.pressKey(32);
    game.pressKey(77);
    // Network replies take real time: frames go on until the line is there, a few seconds
    // at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frames = 0;
    while ((frames < 30 || !game.printed(example.expected)) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(game.runFrames(1)) << game.transcript();
        if (++frames >= 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    game.pressKey(27);
    EXPECT_FALSE(game.runFrames(2)) << "ESC ends every example";
    game.shutdown();

    EXPECT_TRUE(game.printed(example.expected)) << game.transcript();
    const std::vector<std::string> errors = marrow::docs::errorLines(game.lines());
    EXPECT_TRUE(errors.empty()) << "errors:\n" << game.transcript();
}

// Every folder of examples/ must be in the table above.
TEST(ExampleGames, EveryExampleFolderIsRun) {
    for (const auto& entry : fs::directory_iterator(fs::path(MARROW_SOURCE_DIR) / "examples")) {
        if (!entry.is_directory())
            continue;
        bool listed = false;
        for (const SExampleCase& example : kExamples)
            listed |= entry.path().filename() == example.folder;
        EXPECT_TRUE(listed) << entry.path() << " is not run by the tests";
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleGames,
                         ::testing::Combine(::testing::ValuesIn(kExamples), ::testing::Values("NULL", "OpenGL")),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string("_") + std::get<0>(info.param).folder + "_" +
                                    std::get<1>(info.param);
                         });

} // namespace
