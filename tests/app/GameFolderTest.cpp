// Finding and running the game: names in any letter case (folders made on Windows), the game
// folder given on the command line, and the pacing of a headless run. The last two start the
// real executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CommandLine.h"
#include "app/DeviceFactories.h"
#include "app/ProcessRunner.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"
#include "script/CLuaManager.h"

using marrow::test::TempDir;
using marrow::test::writeBytes;
using marrow::test::runProcess;
using marrow::test::SProcessResult;

namespace {

// Selects the null driver at 640 x 480, so the game starts without a window. The first test reads
// both values back through the device to prove that the case-varied settings file was found.
constexpr const char* kHeadless = "settings\n{\n\tscreenWidth = 640;\n\tscreenHeight = 480;\n\tdriver = NULL;\n}\n";

// True only when mkdir creates a new folder. An existing folder or a missing parent gives false,
// and the callers assert on that.
bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

} // namespace

// Folders made on Windows spell the names in any case; the game starts all the same, from
// disk and from the archive, and its settings file and font are found too.
TEST(GameFolder, NamesInAnyCaseStartTheGame) {
    TempDir fontDir;
    const std::string font = fontDir / "font.fnt";
    // The font is built by running the font-packing tool. If that fails, every case still runs,
    // expects the script to report the font as missing, and the test marks itself skipped at the
    // end.
    const bool haveFont = runProcess({MARROW_FONTPACK, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "12",
                                      "32-126", font},
                                     ".")
                              .exitCode == 0;
    // The script prints exactly one line. The measured text width picks its wording: a width above
    // zero means the engine found and loaded the copied font.
    const std::string script = "local w, h = video.getTextSize('Hello')\n"
                               "print('started, font ' .. ((w > 0) and 'found' or 'missing'))\n";
    struct Case {
        const char* what;
        const char* folder;
        const char* settings;
        bool archive;
    };
    // The cases vary the case of the folder and settings names. The archive case puts a lower-case
    // main.lua inside an upper-case INFO.PAK instead of writing the script to disk.
    const Case cases[] = {
        {"disk, capitalised", "Marrow", "Marrow.cfg", false},
        {"disk, upper case", "MARROW", "MARROW.CFG", false},
        {"archive, upper case", "MARROW", "MARROW.CFG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        ASSERT_TRUE(makeFolder(game / c.folder));
        ASSERT_TRUE(writeBytes(game / c.settings, kHeadless));
        // The script file's case follows the folder's: all upper case in the MARROW cases and
        // mixed otherwise, so neither lookup can depend on the lower-case name.
        const std::string upper = c.folder == std::string("MARROW") ? "MAIN.LUA" : "Main.lua";
        if (c.archive)
            ASSERT_TRUE(writeBytes(game / (std::string(c.folder) + "/INFO.PAK"),
                                   marrow::test::buildZip({{"main.lua", script}})));
        else
            ASSERT_TRUE(writeBytes(game / (std::string(c.folder) + "/" + upper), script));
        // Font.FNT mixes case once more, so the font is found only if that lookup also ignores
        // case.
        if (haveFont)
            std::filesystem::copy_file(font, game / (std::string(c.folder) + "/Font.FNT"));

        // CMarrowMain reads the game from the working directory, so each case moves into its
        // temporary root. The old directory is restored before the printed lines are checked.
        const std::string old = std::filesystem::current_path();
        ASSERT_EQ(chdir(game.path().c_str()), 0);
        std::vector<std::string> lines;
        // Script output is captured through the observer instead of stdout. The observer is
        // cleared after main is gone, because the lambda refers to a vector that dies at the end
        // of each case.
        marrow::lua::CLuaManager::setPrintObserver([&lines](const std::string& line) { lines.push_back(line); });
        // Installed factories let init build a device. They are reset to an empty set after main
        // is destroyed, as the MarrowMain fixture does.
        marrow::installDeviceFactories();
        {
            // The inner scope destroys main before the observer and the factories are removed.
            marrow::CMarrowMain main;
            EXPECT_EQ(main.init(), 0);
            EXPECT_TRUE(main.isRunning());
            // The settings file was read: the null driver at its size.
            ASSERT_NE(main.getDevice(), nullptr);
            // Driver type 0 is the value driverTypeFromName gives for "NULL", so this confirms
            // that the driver line of the settings file was applied.
            EXPECT_EQ(main.getDevice()->getDriverType(), 0);
            auto* driver = main.getDevice()->getVideoDriver();
            ASSERT_NE(driver, nullptr);
            EXPECT_EQ(driver->getRenderScreenSize(), kiln::Size2i(640, 480));
            main.shutdown();
        }
        marrow::lua::CLuaManager::setPrintObserver(nullptr);
        kiln::deviceFactories() = kiln::SDeviceFactories{};
        ASSERT_EQ(chdir(old.c_str()), 0);
        // Exactly one line shows that the script ran once for this case.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], haveFont ? "started, font found" : "started, font missing");
    }
    // The skip comes after every case has run, so the case-insensitive start is still checked
    // without a font; only the font-found branch goes untested.
    if (!haveFont)
        GTEST_SKIP() << "marrow-fontpack could not make a font; the font was not checked";
}

TEST(GameFolder, CommandLine) {
    using marrow::SCommandLine;
    struct Case {
        std::vector<const char*> args;
        SCommandLine::EAction action;
        const char* folder;
        std::vector<std::string> words; // the scripts' arg table
        bool watch;
    };
    // The table sets out the parsing rules. The first non-option word is the game folder, and
    // every word after it goes to the script unparsed, so --watch after mygame is a word while
    // --watch before it sets watch. -- ends the options, so a folder name may begin with a dash.
    // --new takes exactly one folder. Unknown options and an empty folder are rejected.
    const Case cases[] = {
        {{"marrow"}, SCommandLine::EA_RUN, "", {}, false},
        {{"marrow", "games/tetris"}, SCommandLine::EA_RUN, "games/tetris", {}, false},
        {{"marrow", "--version"}, SCommandLine::EA_VERSION, "", {}, false},
        {{"marrow", "--help"}, SCommandLine::EA_HELP, "", {}, false},
        {{"marrow", "-h"}, SCommandLine::EA_HELP, "", {}, false},
        // Every word after the game folder is the game's, options included.
        {{"marrow", "game", "--version"}, SCommandLine::EA_RUN, "game", {"--version"}, false},
        {{"marrow", "one", "two"}, SCommandLine::EA_RUN, "one", {"two"}, false},
        {{"marrow", "mygame", "--level", "3", ""}, SCommandLine::EA_RUN, "mygame", {"--level", "3", ""}, false},
        {{"marrow", "--watch", "mygame", "--watch"}, SCommandLine::EA_RUN, "mygame", {"--watch"}, true},
        {{"marrow", "--watch"}, SCommandLine::EA_RUN, "", {}, true},
        {{"marrow", "--", "-odd-name"}, SCommandLine::EA_RUN, "-odd-name", {}, false},
        {{"marrow", "--new", "mygame"}, SCommandLine::EA_NEW, "mygame", {}, false},
        {{"marrow", "--new"}, SCommandLine::EA_BAD, "", {}, false},
        {{"marrow", "--new", "a", "b"}, SCommandLine::EA_BAD, "", {}, false},
        {{"marrow", "--fullscreen"}, SCommandLine::EA_BAD, "", {}, false},
        {{"marrow", ""}, SCommandLine::EA_BAD, "", {}, false},
    };
    for (const Case& c : cases) {
        const SCommandLine parsed = marrow::parseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(parsed.action, c.action) << c.args.back();
        // Folder, words and watch are compared only for run and new; for version, help and bad
        // those fields are not checked.
        if (c.action == SCommandLine::EA_RUN || c.action == SCommandLine::EA_NEW) {
            EXPECT_EQ(parsed.gameFolder, c.folder);
            EXPECT_EQ(parsed.scriptArguments, c.words) << c.args.back();
            EXPECT_EQ(parsed.watch, c.watch) << c.args.back();
        }
        // The error text must be non-empty exactly when the action is EA_BAD, in every case of the
        // table.
        EXPECT_EQ(parsed.error.empty(), c.action != SCommandLine::EA_BAD) << c.args.back();
    }

    // The real executable applies the same rules: --version and --help exit with 0, an unknown
    // option with 2, and a missing game folder with 1, naming the folder in the output.
    const SProcessResult version = runProcess({MARROW_EXECUTABLE, "--version"}, ".");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Marrow 1.2.0 (engine 0.7)\n");
    const SProcessResult help = runProcess({MARROW_EXECUTABLE, "--help"}, ".");
    EXPECT_EQ(help.exitCode, 0);
    // Help is exactly five lines and must contain each listed usage fragment.
    EXPECT_EQ(std::count(help.output.begin(), help.output.end(), '\n'), 5) << help.output;
    for (const char* part : {"[game-folder [words...]]", "--watch", "--new <folder>", "--version"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    const SProcessResult bad = runProcess({MARROW_EXECUTABLE, "--fullscreen"}, ".");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("unknown option --fullscreen"), std::string::npos) << bad.output;
    const SProcessResult missing = runProcess({MARROW_EXECUTABLE, "no/such/game"}, ".");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("no/such/game"), std::string::npos) << missing.output;
}

// `marrow path/to/game` from elsewhere: the folder is the game root, so relative paths,
// $GAME_RESOURCES$ and $USERDATA$ all lead into it.
TEST(GameFolder, RunsTheGameGivenAsItsArgumentFromAnotherDirectory) {
    TempDir game, elsewhere;
    ASSERT_TRUE(makeFolder(game / "marrow"));
    // A frame rate of 0 lets the first frame run at once. The script saves through $USERDATA$,
    // reads its own file by a relative path, and exits on its first frame.
    ASSERT_TRUE(writeBytes(game / "marrow.cfg", "settings { driver = NULL; headlessFrameRate = 0; }\n"));
    ASSERT_TRUE(writeBytes(game / "marrow/main.lua",
                           "local w = WriteFile('$USERDATA$/saved.dat')\n"
                           "w:writeInt(42)\n"
                           "w:close()\n"
                           "local f = io.open('marrow/main.lua', 'rb')\n"
                           "print('own script ' .. (f and 'readable' or 'missing'))\n"
                           "if f then f:close() end\n"
                           "hook.add('frameUpdate', function() brindle.exitGame() end)\n"
                           "hook.add('gameClose', function() print('game closed') end)\n"));
    // The process starts in elsewhere and is given the game folder. saved.dat must then appear in
    // the game root and not in the working directory, which shows that $USERDATA$ resolves into
    // the game folder.
    const SProcessResult run = runProcess({MARROW_EXECUTABLE, game.path()}, elsewhere.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("own script readable"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("game closed"), std::string::npos) << run.output;
    struct stat st {};
    EXPECT_EQ(stat((game / "saved.dat").c_str(), &st), 0);
    EXPECT_NE(stat((elsewhere / "saved.dat").c_str(), &st), 0);

    // A relative folder works the same way.
    const std::string relative = "../" + game.path().substr(game.path().rfind('/') + 1);
    const SProcessResult relativeRun = runProcess({MARROW_EXECUTABLE, relative}, elsewhere.path());
    EXPECT_EQ(relativeRun.exitCode, 0) << relativeRun.output;
    EXPECT_NE(relativeRun.output.find("game closed"), std::string::npos) << relativeRun.output;

    // Without an argument the working directory is the game root, and here there is none.
    const SProcessResult none = runProcess({MARROW_EXECUTABLE}, elsewhere.path());
    // Only the message is checked here, not the exit code.
    EXPECT_NE(none.output.find("The game is missing"), std::string::npos) << none.output;
}

// A headless run holds itself to headlessFrameRate (60 by default) and so idles; 0 runs as
// fast as it can. The game measures its own loop: frames, the sum of dt, and the process's
// processor time (os.clock) from the first update on.
TEST(GameFolder, HeadlessRunIsPacedUnlessTheRateIsZero) {
    // cpu0 is taken on the first update, so startup cost is left out. The script sums frames and
    // dt until dt reaches 2 s, then prints RESULT with the processor time used since then and
    // exits.
    const char* script = "local frames, elapsed, cpu0 = 0, 0, nil\n"
                         "hook.add('frameUpdate', function(dt)\n"
                         "  cpu0 = cpu0 or os.clock()\n"
                         "  frames = frames + 1\n"
                         "  elapsed = elapsed + dt\n"
                         "  if elapsed >= 2 then\n"
                         "    print(string.format('RESULT %d %.3f %.4f', frames, elapsed, os.clock() - cpu0))\n"
                         "    brindle.exitGame()\n"
                         "  end\n"
                         "end)\n";
    struct Case {
        const char* what;
        const char* settings;
        bool paced;
    };
    const Case cases[] = {
        {"default rate", "settings { driver = NULL; }\n", true},
        {"unpaced", "settings { driver = NULL; headlessFrameRate = 0; }\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        ASSERT_TRUE(makeFolder(game / "marrow"));
        ASSERT_TRUE(writeBytes(game / "marrow.cfg", c.settings));
        ASSERT_TRUE(writeBytes(game / "marrow/main.lua", script));
        // The working directory is the game root here too, so only the pacing differs between the
        // two cases.
        const SProcessResult run = runProcess({MARROW_EXECUTABLE, game.path()}, game.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const size_t at = run.output.find("RESULT ");
        ASSERT_NE(at, std::string::npos) << run.output;
        int frames = 0;
        double elapsed = 0, cpu = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "RESULT %d %lf %lf", &frames, &elapsed, &cpu), 3);
        // share is processor seconds per second of game time: 0.05 s of CPU over 2.0 s of dt gives
        // 0.025, which prints as 2.5% of a core.
        const double share = cpu / elapsed;
        std::printf("%s: %d frames in %.2f s of dt, %.1f%% of a core\n", c.what, frames, elapsed, share * 100);
        // The share is stored as a property of the test in gtest's report.
        RecordProperty(c.paced ? "paced_cpu_share" : "unpaced_cpu_share", std::to_string(share));
        // dt is measured, not assumed: the frames still add up to the time that passed.
        EXPECT_LT(elapsed, 2.5);
        if (c.paced) {
            EXPECT_GE(frames, 60);  // a loaded machine may lose some, never gain
            EXPECT_LE(frames, 130); // 60 a second over 2 s, and the first update
            EXPECT_LT(share, 0.10);
        } else {
            // More than 1000 frames in 2 s of dt is far above the 60 per second a paced run
            // allows.
            EXPECT_GT(frames, 1000);
        }
    }
}
