// The first minutes with the engine, run as a separate process the way a player starts it:
// without a sound device it says so in one line (no wall of sound-library errors), and in a
// folder without a game it says what to create.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "docs/DocsTestSupport.h"

namespace {

namespace fs = std::filesystem;

struct SRun {
    std::string output; // stdout and stderr together
    int exitCode = -1;
};

// Runs the engine in folder with extra environment assignments ("NAME=value ...").
SRun runEngine(const fs::path& folder, const std::string& environment) {
    const std::string command = "cd '" + folder.string() + "' && env " + environment + " timeout 60 '" +
                                MARROW_EXECUTABLE + "' 2>&1";
    SRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int countLines(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

fs::path headlessGame(const std::string& name) {
    const fs::path root = marrow::docs::writeGameFolder(
        name, "print('game running')\nhook.add('frameUpdate', function() brindle.exitGame() end)\n");
    std::ofstream(fs::path(root) / "marrow.cfg") << "settings { driver = NULL; }\n";
    return root;
}

class NoSoundDevice : public ::testing::TestWithParam<const char*> {};

TEST_P(NoSoundDevice, SaysSoInOneLineAndTheGameRuns) {
    const std::string drivers = GetParam();
    if (drivers == "alsa" && fs::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has a sound card";
    const SRun run = runEngine(headlessGame("first-run-" + drivers), "ALSOFT_DRIVERS=" + drivers);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countLines(run.output, "no sound device: sound is off"), 1) << run.output;
    EXPECT_EQ(countLines(run.output, "game running"), 1) << run.output;
    for (const char* noise : {"ALSA lib", "AL lib", "(EE)", "(WW)"})
        EXPECT_EQ(run.output.find(noise), std::string::npos) << noise << " in:\n" << run.output;
}

// "none": no output at all; "null": OpenAL's silent output; "alsa": a sound library that
// finds no card (the wall of errors this replaces).
INSTANTIATE_TEST_SUITE_P(Drivers, NoSoundDevice, ::testing::Values("none", "null", "alsa"));

TEST(FirstRun, AFolderWithoutAGameSaysWhatToCreate) {
    const fs::path empty = fs::path(MARROW_BINARY_DIR) / "docs-games" / "first-run-empty";
    std::error_code ec;
    fs::remove_all(empty, ec);
    fs::create_directories(empty / "marrow");
    const SRun run = runEngine(empty, "ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen");
    EXPECT_NE(run.output.find("marrow/main.lua"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("marrow/info.pak"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("create marrow/main.lua"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("marrow.cfg"), std::string::npos) << run.output;
}

// A mistake in marrow.cfg is shown where it is; the settings before it still count (the
// headless driver here) and the game runs.
TEST(FirstRun, AMistakeInTheSettingsFileIsShownWhereItIs) {
    const fs::path root = headlessGame("first-run-bad-settings");
    std::ofstream(root / "marrow.cfg") << "settings\n{\n  driver = NULL;\n  screen_width = 640;\n}\n";
    const SRun run = runEngine(root, "ALSOFT_DRIVERS=null");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("marrow.cfg has an error near \"_width = 640;\""), std::string::npos) << run.output;
    EXPECT_EQ(countLines(run.output, "game running"), 1) << run.output;

    std::ofstream(root / "marrow.cfg") << "settings\n{\n  driver = NULL;\n  screenWidth = 640;\n}\n";
    EXPECT_EQ(runEngine(root, "ALSOFT_DRIVERS=null").output.find("has an error"), std::string::npos)
        << "a good file says nothing";
}

// The two files the message tells a newcomer to create make a game that runs.
TEST(FirstRun, TheFilesTheMessageNamesMakeAGame) {
    const fs::path root = fs::path(MARROW_BINARY_DIR) / "docs-games" / "first-run-new";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
    const std::string message = runEngine(root, "ALSOFT_DRIVERS=null").output;
    auto quoted = [&](const std::string& after) {
        const size_t at = message.find(after);
        if (at == std::string::npos)
            return std::string();
        const size_t start = message.find_first_not_of(' ', message.find('\n', at) + 1);
        return message.substr(start, message.find('\n', start) - start);
    };
    const std::string mainLine = quoted("create marrow/main.lua");
    std::string cfgLine = quoted("marrow.cfg with");
    ASSERT_FALSE(mainLine.empty()) << message;
    ASSERT_FALSE(cfgLine.empty()) << message;
    cfgLine.replace(cfgLine.find("OpenGL"), 6, "NULL"); // no window in the test
    fs::create_directories(root / "marrow");
    std::ofstream(root / "marrow" / "main.lua")
        << mainLine << "\nhook.add('frameUpdate', function() print('new game runs') brindle.exitGame() end)\n";
    std::ofstream(root / "marrow.cfg") << cfgLine << "\n";
    const SRun run = runEngine(root, "ALSOFT_DRIVERS=null");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("new game runs"), std::string::npos) << run.output;
}

} // namespace
