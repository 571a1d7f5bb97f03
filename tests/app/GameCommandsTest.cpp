// What a game maker does with the executable beyond running a game: words after the game folder
// for the scripts (arg), saving from a read-only (installed) game folder, a new game from the
// starter (--new), and restarting on saved files (--watch). Each starts the real executable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ProcessRunner.h"
#include "device/COSOperator.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using marrow::test::CRunningProcess;
using marrow::test::runProcess;
using marrow::test::SProcessResult;
using marrow::test::TempDir;
using marrow::test::writeBytes;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeadless = "settings { driver = NULL; headlessFrameRate = 0; }\n";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

bool makeGame(const TempDir& dir, const std::string& mainLua, const char* settings = kHeadless) {
    return mkdir((dir / "marrow").c_str(), 0755) == 0 && writeBytes(dir / "marrow.cfg", settings) &&
           writeBytes(dir / "marrow/main.lua", mainLua);
}

} // namespace

// `marrow mygame --level 3`: the words reach the scripts as arg[1..n], the folder as arg[0],
// and a restart (CTRL+R, brindle.resetGame) keeps them.
TEST(GameCommands, WordsAfterTheGameFolderReachTheScriptsAsArg) {
    TempDir game, elsewhere;
    ASSERT_TRUE(makeGame(game, "print('arg ' .. #arg .. ' [' .. arg[0] .. '] ' .. table.concat(arg, '|'))\n"
                               "local f = io.open('started.txt', 'a') f:write('x') f:close()\n"
                               "local n = #io.open('started.txt'):read('*a')\n"
                               "hook.add('frameUpdate', function()\n"
                               "  if n == 1 then brindle.resetGame() else brindle.exitGame() end\n"
                               "end)\n"));
    const SProcessResult run =
        runProcess({MARROW_EXECUTABLE, game.path(), "--level", "3", "two words", ""}, elsewhere.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string expected = "arg 4 [" + game.path() + "] --level|3|two words|";
    EXPECT_EQ(countOf(run.output, expected + "\n"), 2u) << run.output;

    // Without words the table is empty, arg[0] the folder as given.
    fs::remove(game / "started.txt");
    const SProcessResult plain = runProcess({MARROW_EXECUTABLE}, game.path());
    EXPECT_NE(plain.output.find("arg 0 [.] \n"), std::string::npos) << plain.output;
}

// $USERDATA$ is the game folder while it can be written; an installed (read-only) game saves
// below the user's data folder instead of failing.
TEST(GameCommands, UserDataFolderRules) {
    struct Case {
        const char* root;
        bool writable;
        const char* xdg; // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ann/mygame", true, "/x", "/home/ann", "/home/ann/mygame"},
        {"/usr/share/marrow/examples/physics", false, "/home/ann/.data", "/home/ann",
         "/home/ann/.data/marrow/physics"},
        {"/usr/share/marrow/demo", false, nullptr, "/home/ann", "/home/ann/.local/share/marrow/demo"},
        {"/usr/share/marrow/demo", false, "relative/ignored", "/home/ann", "/home/ann/.local/share/marrow/demo"},
        {"/", false, nullptr, "/root", "/root/.local/share/marrow/game"},
        {"/opt/game", false, nullptr, nullptr, "/opt/game"}, // nowhere else: as before
    };
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    for (const Case& c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(brindle::userDataFolderFor(c.root, c.writable), c.expected) << c.root;
    }
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST(GameCommands, AReadOnlyGameFolderSavesIntoTheUsersFolder) {
    TempDir top;
    const std::string gameRoot = top / "installed-game", data = top / "data";
    ASSERT_EQ(mkdir(gameRoot.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((gameRoot + "/marrow").c_str(), 0755), 0);
    ASSERT_TRUE(writeBytes(gameRoot + "/marrow.cfg", kHeadless));
    ASSERT_TRUE(writeBytes(gameRoot + "/marrow/main.lua",
                           "hook.add('frameUpdate', function() brindle.exitGame() end)\n"
                           "local out = WriteFile('$USERDATA$/best.dat')\n"
                           "out:writeInt(1234)\n"
                           "out:close()\n"
                           "print('read back ' .. tostring(ReadFile('$USERDATA$/best.dat'):readInt()))\n"));
    chmod(gameRoot.c_str(), 0555);
    chmod((gameRoot + "/marrow").c_str(), 0555);
    chmod(top.path().c_str(), 0755);
    chmod(data.c_str(), 0777);
    // Root writes anywhere: the game runs as an ordinary user then, as a player would.
    std::vector<std::string> argv = {MARROW_EXECUTABLE, gameRoot};
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + data, "HOME=/nonexistent",
                                                  "PATH=/usr/bin:/bin"};
    const SProcessResult run = runProcess(argv, top.path(), 30, &environment);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("read back 1234"), std::string::npos) << run.output;
    struct stat st {};
    EXPECT_EQ(stat((data + "/marrow/installed-game/best.dat").c_str(), &st), 0) << run.output;
    EXPECT_EQ(st.st_size, 4);
    EXPECT_NE(stat((gameRoot + "/best.dat").c_str(), &st), 0);
    chmod(gameRoot.c_str(), 0755);
    chmod((gameRoot + "/marrow").c_str(), 0755);
}

// `marrow --new mygame` makes a game that runs at once (here headless), with its content and
// the editor settings; it never writes into a folder that holds something.
TEST(GameCommands, NewMakesAStarterGameThatRuns) {
    TempDir top;
    const std::string game = top / "mygame";
    const SProcessResult made = runProcess({MARROW_EXECUTABLE, "--new", game}, top.path());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const char* file : {"marrow.cfg", "marrow/main.lua", "marrow/sprites.spr", "marrow/font.fnt",
                             "marrow/pickup.wav", ".luarc.json"})
        EXPECT_TRUE(fs::is_regular_file(game + "/" + file)) << file;
    const std::string luarc = readText(game + "/.luarc.json");
    EXPECT_EQ(luarc.find("@DEFINITIONS@"), std::string::npos) << luarc;
    EXPECT_NE(luarc.find("\"workspace.library\""), std::string::npos) << luarc;
    // It points the editor at the definitions this engine was built with.
    const std::string definitions = std::string(MARROW_BINARY_DIR) + "/content/definitions";
    EXPECT_NE(luarc.find("[\"" + fs::weakly_canonical(definitions).string() + "\"]"), std::string::npos) << luarc;
    EXPECT_TRUE(fs::is_regular_file(definitions + "/marrow.lua"));

    // A folder with something in it is refused and left alone; an empty one is fine.
    const std::string before = readText(game + "/marrow/main.lua");
    ASSERT_TRUE(writeBytes(game + "/marrow/main.lua", "-- mine\n"));
    const SProcessResult again = runProcess({MARROW_EXECUTABLE, "--new", game}, top.path());
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_NE(again.output.find("not empty"), std::string::npos) << again.output;
    EXPECT_EQ(readText(game + "/marrow/main.lua"), "-- mine\n");
    ASSERT_TRUE(writeBytes(game + "/marrow/main.lua", before));
    ASSERT_EQ(mkdir((top / "empty").c_str(), 0755), 0);
    EXPECT_EQ(runProcess({MARROW_EXECUTABLE, "--new", top / "empty"}, top.path()).exitCode, 0);

    // Headless, with a line that ends it after a second of frames; its art and sound load.
    std::string settings = readText(game + "/marrow.cfg");
    const size_t driver = settings.find("driver = OpenGL;");
    ASSERT_NE(driver, std::string::npos) << settings;
    settings.replace(driver, 16, "driver = NULL; headlessFrameRate = 0;");
    ASSERT_TRUE(writeBytes(game + "/marrow.cfg", settings));
    ASSERT_TRUE(writeBytes(game + "/marrow/main.lua",
                           before + "\nlocal frames = 0\n"
                                    "hook.add('frameUpdate', function() frames = frames + 1\n"
                                    "  if frames == 60 then print('ran 60 frames') brindle.exitGame() end end)\n"));
    const SProcessResult run = runProcess({MARROW_EXECUTABLE, game}, top.path(), 60);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Starter game running"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ran 60 frames"), std::string::npos) << run.output;
    for (const char* failure : {"Could not", "error", "Failed"})
        EXPECT_EQ(run.output.find(failure), std::string::npos) << failure << " in\n" << run.output;
}

// `marrow --watch`: each saved file restarts the scripts once and is named; what the game
// writes itself does not count.
TEST(GameCommands, WatchRestartsOncePerSavedFile) {
    TempDir game;
    // The game saves twice as it starts: straight into the file, and beside it then renamed
    // over it (how a save that keeps the old file until the new one is whole does it).
    ASSERT_TRUE(makeGame(game, "print('started')\n"
                               "local out = WriteFile('$USERDATA$/progress.dat')\n"
                               "out:writeInt(7)\n"
                               "out:close()\n"
                               "out = WriteFile('$USERDATA$/best.dat.partial')\n"
                               "out:writeInt(8)\n"
                               "out:close()\n"
                               "assert(os.rename('best.dat.partial', 'best.dat'))\n",
                         "settings { driver = NULL; }\n"));
    CRunningProcess run({MARROW_EXECUTABLE, "--watch", game.path()}, game.path());
    ASSERT_TRUE(run.waitFor("started", 30)) << run.output();
    ASSERT_NE(run.output().find("Watching"), std::string::npos) << run.output();

    struct Save {
        const char* file;
        bool byRename; // written beside, then moved over (how many editors save)
    };
    const Save saves[] = {{"marrow/level.txt", false}, {"marrow/main.lua", true}, {"marrow.cfg", false}};
    size_t starts = 1;
    for (const Save& save : saves) {
        SCOPED_TRACE(save.file);
        const std::string path = game / save.file;
        const std::string text = readText(path) + "\n-- edited\n";
        if (save.byRename) {
            ASSERT_TRUE(writeBytes(path + ".new", text));
            fs::rename(path + ".new", path);
        } else {
            ASSERT_TRUE(writeBytes(path, text));
        }
        ASSERT_TRUE(run.waitFor(std::string("Changed: ") + save.file, 10)) << run.output();
        ++starts;
        // The restart runs main.lua again (which saves again, unnoticed).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (countOf(run.output(), "started\n") < starts && std::chrono::steady_clock::now() < deadline)
            run.waitFor("\n", 0.2, run.output().size());
        EXPECT_EQ(countOf(run.output(), "started\n"), starts) << run.output();
    }
    // Quiet for a while: no further restarts.
    run.waitFor("never printed", 1.5);
    EXPECT_EQ(countOf(run.output(), "started\n"), starts) << run.output();
    EXPECT_EQ(countOf(run.output(), "Changed: "), 3u) << run.output();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(30).exitCode, 0) << run.output();
}
