// marrow-bundle as a game maker uses it: a game bundled with its scripts packed, the archive
// unpacked into a temporary folder, the game started there by its launcher with an empty
// environment, and every library the engine loads (but those left to the system) found
// inside the bundle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProcessRunner.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using marrow::test::runProcess;
using marrow::test::SProcessResult;
using marrow::test::TempDir;

const std::string kBundler = std::string(MARROW_BINARY_DIR) + "/tools/marrow-bundle";

// The patterns of the libraries a bundle leaves to the system.
std::vector<std::regex> systemLibraries() {
    std::ifstream in(std::string(MARROW_SOURCE_DIR) + "/tools/bundle/system-libraries.txt");
    std::vector<std::regex> patterns;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            patterns.emplace_back(line, std::regex::extended);
    return patterns;
}

TEST(Bundle, UnpackedAnywhereItRunsWithAnEmptyEnvironmentOnItsOwnLibraries) {
    TempDir work;
    const std::string game = work / "space-race";
    fs::create_directories(game + "/marrow");
    ASSERT_TRUE(marrow::test::writeBytes(game + "/marrow.cfg", "settings { driver = NULL; headlessFrameRate = 0; }\n"));
    ASSERT_TRUE(marrow::test::writeBytes(game + "/marrow/main.lua",
                                         "local n = 0\n"
                                         "hook.add('frameUpdate', function() n = n + 1\n"
                                         "  if n == 10 then brindle.exitGame() end end)\n"
                                         "local out = WriteFile('$USERDATA$/saved.dat') out:writeInt(5) out:close()\n"
                                         "print('bundled game running: ' .. table.concat(arg, ' ') .. ', saved '\n"
                                         "      .. tostring(ReadFile('$USERDATA$/saved.dat'):readInt()))\n"));
    const SProcessResult made = runProcess({"/bin/sh", kBundler, game, work / "out/space-race.tar.gz", "--pack"},
                                           work.path(), 120);
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const std::string unpacked = work / "somewhere";
    fs::create_directories(unpacked);
    ASSERT_EQ(runProcess({"/bin/tar", "-C", unpacked, "-xzf", work / "out/space-race.tar.gz"}, work.path()).exitCode, 0);
    const std::string top = unpacked + "/space-race";
    // One executable at the top: the launcher, beside the .desktop file and the icon.
    std::vector<std::string> executables;
    for (const auto& entry : fs::directory_iterator(top))
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
            executables.push_back(entry.path().filename().string());
    EXPECT_EQ(executables, std::vector<std::string>{"space-race"});
    EXPECT_TRUE(fs::is_regular_file(top + "/space-race.desktop"));
    EXPECT_TRUE(fs::is_regular_file(top + "/space-race.png"));
    // --pack: the scripts are in marrow/info.pak only.
    EXPECT_TRUE(fs::is_regular_file(top + "/game/marrow/info.pak"));
    EXPECT_FALSE(fs::exists(top + "/game/marrow/main.lua"));

    // Started from elsewhere with nothing in the environment (env -i), words for the game.
    const SProcessResult run = runProcess({"/usr/bin/env", "-i", top + "/space-race", "--level", "2"}, "/", 60);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("bundled game running: --level 2, saved 5"), std::string::npos) << run.output;

    // Every library of the engine resolves inside the bundle unless the system provides it.
    const SProcessResult ldd =
        runProcess({"/usr/bin/env", "-i", "LD_LIBRARY_PATH=" + top + "/engine/lib", "/usr/bin/ldd", top + "/engine/marrow"},
                   "/");
    ASSERT_EQ(ldd.exitCode, 0) << ldd.output;
    const std::vector<std::regex> system = systemLibraries();
    ASSERT_FALSE(system.empty());
    std::istringstream lines(ldd.output);
    int bundled = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string soname, arrow, path;
        words >> soname >> arrow >> path;
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        bool fromSystem = false;
        for (const std::regex& pattern : system)
            fromSystem = fromSystem || std::regex_search(soname, pattern);
        if (fromSystem || arrow != "=>")
            continue;
        EXPECT_EQ(path.rfind(top + "/engine/lib/", 0), 0u) << soname << " resolves outside the bundle: " << path;
        ++bundled;
    }
    EXPECT_GT(bundled, 10) << ldd.output; // LuaJIT, SDL2, OpenAL, libcurl and theirs
}

} // namespace
