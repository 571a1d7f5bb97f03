// Script-level cases: game folders of tests/games run in-process, headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"

using marrow::testing::CGameHarness;

namespace {

// The error screen of a headless run: no screenshot is written, so none is mentioned.
const char* const kErrorScreen[] = {
    "A Lua script error has occurred!",
    "Press #4CTRL+R#7 to reset the script parser",
    "",
};
constexpr size_t kErrorScreenLines = std::size(kErrorScreen);

// Index of the first line equal to text, or -1.
int indexOf(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text)
            return static_cast<int>(i);
    return -1;
}

// True when the error screen starts at line i.
bool errorScreenAt(const std::vector<std::string>& lines, int i) {
    if (i < 0 || static_cast<size_t>(i) + kErrorScreenLines > lines.size())
        return false;
    for (size_t k = 0; k < kErrorScreenLines; ++k)
        if (lines[static_cast<size_t>(i) + k] != kErrorScreen[k])
            return false;
    return true;
}

// Everything the game writes to standard output (its log and print lines) while it starts
// and runs `frames` frames, read back from a file standing in for the terminal.
std::string standardOutputOf(const char* caseName, int frames) {
    const std::string path = std::string(MARROW_BINARY_DIR) + "/stdout-" + std::to_string(getpid()) + ".txt";
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return "(cannot capture standard output)";
    dup2(fd, 1);
    std::string captured;
    {
        CGameHarness game(caseName);
        game.runFrames(frames);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        captured = text.str();
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::remove(path.c_str());
    return captured;
}

// Games that check themselves: they print "FAIL ..." per mismatch and "<case> done" at the end.
class SelfCheckingGame : public ::testing::TestWithParam<const char*> {};

TEST_P(SelfCheckingGame, RunsWithoutFailures) {
    CGameHarness game(GetParam());
    EXPECT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed(std::string(GetParam()) + " done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

INSTANTIATE_TEST_SUITE_P(Script, SelfCheckingGame,
                         ::testing::Values("host_table", "wchar", "files", "video_args", "require_disk",
                                           "require_archive"));

TEST(ScriptHost, ClearPrintEmptiesTheConsole) {
    CGameHarness game("host_table"); // clears the console before its last line
    ASSERT_TRUE(game.runFrames(2));
    auto* state = static_cast<marrow::states::CRunLuaState*>(game.game()->getState());
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->getLuaManager(), nullptr);
    EXPECT_EQ(state->getLuaManager()->getPrintList(), std::vector<std::string>{"host_table done"});
    EXPECT_GT(game.lines().size(), 1u);
}

TEST(ScriptHost, ConsoleLinesReachStandardOutputAtOnce) {
    // Standard output goes to a file while the game runs; each line must be there as soon as
    // it is printed, without anyone flushing afterwards.
    const std::string captured = standardOutputOf("hook_init", 3);
    EXPECT_NE(captured.find("gameInit ran\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("update 2 dt>0 true\n"), std::string::npos) << captured;
}

TEST(ScriptHost, MissingOptionalFontIsOneInformationalLine) {
    // The console game has no marrow/font.fnt: one line says the built-in font is used, and no
    // loader reports a file it could not open.
    const std::string captured = standardOutputOf("console", 2);
    size_t mentions = 0;
    for (size_t at = captured.find("font.fnt"); at != std::string::npos; at = captured.find("font.fnt", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << captured;
    EXPECT_NE(captured.find("No marrow/font.fnt in the game: text uses the built-in font."), std::string::npos)
        << captured;
    EXPECT_EQ(captured.find("Could not"), std::string::npos) << captured;
}

TEST(ScriptHost, InputReachesCallbacksAndQueries) {
    using namespace kiln::event;
    CGameHarness game("input");
    ASSERT_TRUE(game.runFrames(2));
    EXPECT_TRUE(game.printed("mouse at 0 0, A up, left up")) << game.transcript();

    SEvent move(EET_MOUSE);
    move.mouse.kind = EMK_MOVED;
    move.mouse.x = 3;
    move.mouse.y = 4;
    game.postEvent(move);
    game.runFrames(1);
    EXPECT_TRUE(game.printed("mouse at 3 4, A up, left up")) << game.transcript();

    SEvent press(EET_MOUSE);
    press.mouse.kind = EMK_LEFT_PRESSED;
    press.mouse.x = 5;
    press.mouse.y = 6;
    press.mouse.clicks = 2;
    game.postEvent(press);
    EXPECT_TRUE(game.printed("mouseButton 5 6 0 2 left true")) << game.transcript();
    game.runFrames(1);
    EXPECT_TRUE(game.printed("mouse at 3 4, A up, left down")) << game.transcript();
    SEvent release = press;
    release.mouse.kind = EMK_LEFT_RELEASED;
    game.postEvent(release);

    SEvent wheel(EET_MOUSE);
    wheel.mouse.kind = EMK_WHEEL;
    wheel.mouse.x = 7;
    wheel.mouse.y = 8;
    wheel.mouse.wheel = -1.f;
    game.postEvent(wheel);
    wheel.mouse.wheel = 0.f;
    wheel.mouse.wheel2 = 2.f; // the second wheel counts when the first did not move
    game.postEvent(wheel);
    EXPECT_TRUE(game.printed("mouseButton 7 8 3 1 left false")) << game.transcript();
    EXPECT_TRUE(game.printed("mouseButton 7 8 4 1 left false")) << game.transcript();

    SEvent key(EET_KEY);
    key.key.kind = EKK_PRESSED;
    key.key.keyCode = 65;
    game.postEvent(key);
    game.runFrames(1);
    EXPECT_TRUE(game.printed("keyPress 65 down true")) << game.transcript();
    EXPECT_TRUE(game.printed("mouse at 3 4, A down, left up")) << game.transcript();
    key.key.kind = EKK_RELEASED;
    game.postEvent(key);
    game.runFrames(1);
    EXPECT_EQ(game.lines().back(), "mouse at 3 4, A up, left up");

    SEvent character(EET_KEY);
    character.key.kind = EKK_CHARACTER;
    character.key.character = 0xE9;
    game.postEvent(character);
    EXPECT_TRUE(game.printed("keyCharacter 233")) << game.transcript();

    SEvent joystick(EET_JOYSTICK);
    joystick.joystick.kind = EJK_BUTTON_PRESSED;
    joystick.joystick.number = 1;
    joystick.joystick.button = 2;
    game.postEvent(joystick);
    joystick.joystick.kind = EJK_BUTTON_RELEASED;
    game.postEvent(joystick);
    EXPECT_TRUE(game.linesStartingWith("joystick").empty()) << game.transcript();
}

TEST(ScriptHost, ExitGameEndsAfterTheFrame) {
    CGameHarness game("exit_game");
    EXPECT_FALSE(game.runFrames(10));
    EXPECT_EQ(game.lines(), (std::vector<std::string>{"update 1", "update 2", "after exitGame", "gameClose"}))
        << game.transcript();
}

TEST(ScriptHost, ResetGameRestartsAtTheEndOfTheFrame) {
    CGameHarness game("reset_game");
    EXPECT_TRUE(game.runFrames(6));
    EXPECT_EQ(game.lines(), (std::vector<std::string>{"start", "after resetGame", "gameClose", "start"}))
        << game.transcript();
}

TEST(ScriptHooks, FrameUpdateHookAddedInGameInitRuns) {
    CGameHarness game("hook_init");
    ASSERT_TRUE(game.runFrames(5));
    const auto& lines = game.lines();
    int init = indexOf(lines, "gameInit ran");
    ASSERT_GE(init, 0) << game.transcript();
    EXPECT_GT(indexOf(lines, "update 1 dt>0 true"), init);
    EXPECT_TRUE(game.printed("update 3 dt>0 true")) << game.transcript();
    EXPECT_FALSE(game.printed("gameClose ran"));
    game.shutdown();
    EXPECT_TRUE(game.printed("gameClose ran"));
}

TEST(ScriptHooks, HookAddedAfterFirstDeliveryNeverRuns) {
    CGameHarness game("hook_late");
    ASSERT_TRUE(game.runFrames(5));
    EXPECT_TRUE(game.printed("render 3")) << game.transcript();
    EXPECT_FALSE(game.printed("late update ran")) << game.transcript();

    // keyPress had a hook at its first delivery; mouseButton gets one only afterwards.
    kiln::event::SEvent click(kiln::event::EET_MOUSE);
    click.mouse.kind = kiln::event::EMK_LEFT_PRESSED;
    click.mouse.clicks = 1;
    game.postEvent(click);
    game.pressKey(65);
    game.postEvent(click);
    game.pressKey(66);
    game.runFrames(1);
    EXPECT_TRUE(game.printed("key 65"));
    EXPECT_TRUE(game.printed("key 66"));
    EXPECT_FALSE(game.printed("late mouse ran")) << game.transcript();
}

TEST(ScriptHooks, ErrorShowsScreenAndDisablesOnlyThatCallback) {
    CGameHarness game("hook_error");
    ASSERT_TRUE(game.runFrames(6));
    const auto& lines = game.lines();
    EXPECT_TRUE(game.printed("Hook 'gameInit' tried to call a nil function!")) << game.transcript();
    EXPECT_TRUE(game.printed("second init hook ran")) << game.transcript();
    game.pressKey(65);
    EXPECT_TRUE(game.printed("kept hook ran")) << game.transcript();
    EXPECT_FALSE(game.printed("removed hook ran"));

    int screen = indexOf(lines, kErrorScreen[0]);
    ASSERT_TRUE(errorScreenAt(lines, screen)) << game.transcript();
    const std::string& message = lines[static_cast<size_t>(screen) + kErrorScreenLines];
    EXPECT_NE(message.find("main.lua:"), std::string::npos) << message;
    EXPECT_NE(message.find("render broke"), std::string::npos) << message;
    EXPECT_EQ(lines[static_cast<size_t>(screen) + kErrorScreenLines + 1], "stack traceback:");
    // The render callback is off after its first error; updates go on.
    EXPECT_EQ(game.count(kErrorScreen[0]), 1);
    EXPECT_TRUE(game.printed("update 3")) << game.transcript();

    // CTRL+R builds a new host: every callback state starts afresh, so the render hook runs
    // (and fails) again.
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(4));
    EXPECT_EQ(game.count(kErrorScreen[0]), 2) << game.transcript();
    EXPECT_EQ(game.count("update 1"), 2);
}

TEST(ScriptHooks, WithoutDebugLibraryTheMessageIsBare) {
    CGameHarness game("hook_nodebug");
    ASSERT_TRUE(game.runFrames(4));
    const auto& lines = game.lines();
    int screen = indexOf(lines, kErrorScreen[0]);
    ASSERT_TRUE(errorScreenAt(lines, screen)) << game.transcript();
    ASSERT_EQ(lines.size(), static_cast<size_t>(screen) + kErrorScreenLines + 1) << game.transcript();
    EXPECT_NE(lines.back().find("update broke"), std::string::npos);
    EXPECT_EQ(lines.back().find("traceback"), std::string::npos);
}

TEST(ScriptLoading, DofileIsRelativeToTheCallingScriptOnDisk) {
    CGameHarness game("dofile_disk");
    game.runFrames(2);
    EXPECT_TRUE(game.printed("a got marrow/scripts/b.lua")) << game.transcript();
    EXPECT_TRUE(game.printed("a returned 1 two"));
    EXPECT_TRUE(game.printed("main got marrow/b.lua"));
    EXPECT_TRUE(game.printed("Unable to locate missing.lua"));
    EXPECT_TRUE(game.printed("missing returned 0 values"));
    // A disk script that does not compile raises its message to the caller.
    EXPECT_TRUE(game.printed("bad raised true bad.lua:2:")) << game.transcript();
    EXPECT_TRUE(game.printed("dofile_disk done"));
}

TEST(ScriptLoading, DofileIsRelativeToTheCallingScriptInArchive) {
    CGameHarness game("dofile_archive");
    game.runFrames(2);
    EXPECT_TRUE(game.printed("a got info.pak scripts/b.lua")) << game.transcript();
    EXPECT_TRUE(game.printed("a returned 1 two"));
    EXPECT_TRUE(game.printed("main got info.pak b.lua"));
    EXPECT_TRUE(game.printed("Unable to locate missing.lua"));
    // An archived script that does not compile looks missing.
    EXPECT_TRUE(game.printed("Unable to locate scripts/bad.lua"));
    EXPECT_TRUE(game.printed("bad archived true 0"));
    EXPECT_TRUE(game.printed("dofile_archive done"));
}

TEST(ScriptLoading, RuntimeErrorInMainShowsTheErrorScreenWithTraceback) {
    CGameHarness game("main_runtime_error");
    ASSERT_TRUE(game.runFrames(3));
    const auto& lines = game.lines();
    const int screen = indexOf(lines, kErrorScreen[0]);
    ASSERT_TRUE(errorScreenAt(lines, screen)) << game.transcript();
    ASSERT_GT(lines.size(), static_cast<size_t>(screen) + kErrorScreenLines + 1) << game.transcript();
    const std::string& message = lines[static_cast<size_t>(screen) + kErrorScreenLines];
    EXPECT_NE(message.find("main.lua:4:"), std::string::npos) << message;
    EXPECT_EQ(lines[static_cast<size_t>(screen) + kErrorScreenLines + 1], "stack traceback:");
    // The traceback names the function and the top-level line that called it.
    EXPECT_NE(game.transcript().find("main.lua:7:"), std::string::npos) << game.transcript();
    EXPECT_FALSE(game.printed("never"));
    EXPECT_EQ(game.count(kErrorScreen[0]), 1);
}

TEST(ScriptLoading, SyntaxErrorInMainStaysOnScreenUntilCtrlR) {
    CGameHarness game("syntax_error");
    ASSERT_TRUE(game.runFrames(10));
    ASSERT_EQ(game.lines().size(), 1u) << game.transcript();
    EXPECT_NE(game.lines()[0].find("main.lua:4:"), std::string::npos) << game.lines()[0];
    EXPECT_FALSE(game.printed("never"));

    // Still alive; once the script is fixed, CTRL+R brings the game up.
    std::ofstream(std::filesystem::path(game.root()) / "marrow" / "main.lua")
        << "hook.add('gameInit', function() print('fixed') end)\n";
    ASSERT_TRUE(game.runFrames(5));
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed("fixed")) << game.transcript();
}

} // namespace

// Games that break what the host reads (the hook registry, print, _G itself) get the error
// screen; the process lives on and CTRL+R starts the game again.
TEST(ScriptHooks, BrokenHostReadsShowTheErrorScreen) {
    const struct {
        const char* game;
        const char* message;
    } cases[] = {
        {"hook_raising_table", "hook table broke"},
        {"print_broken", "update broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        CGameHarness game(c.game);
        ASSERT_TRUE(game.runFrames(4));
        const auto& lines = game.lines();
        int screen = indexOf(lines, kErrorScreen[0]);
        ASSERT_TRUE(errorScreenAt(lines, screen)) << game.transcript();
        ASSERT_GT(lines.size(), static_cast<size_t>(screen) + kErrorScreenLines);
        EXPECT_NE(lines[static_cast<size_t>(screen) + kErrorScreenLines].find(c.message), std::string::npos) << game.transcript();
        EXPECT_EQ(game.count(kErrorScreen[0]), 1) << game.transcript();
        game.pressCtrlR();
        ASSERT_TRUE(game.runFrames(4));
        EXPECT_EQ(game.count(kErrorScreen[0]), 2) << game.transcript();
    }
}
