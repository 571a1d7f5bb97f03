/*
 * Exercises the operating-system helper. Its number store is a text file with one tab-separated
 * line per root, key, name and value. The tests also check where that file lives, the system
 * queries, command-line splitting and program launching. Each store test points the operator at a
 * file in a temporary directory through setRegistryFile, so no real configuration is touched.
 * Tests that change the environment or the working directory restore them at the end.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/COSOperator.h"
#include "io/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file into a string. A file that cannot be opened yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The boolean root selects an independent set of values: true holds 9 while false holds -5 under
// the same key and name. Missing values read as 0, and a write returns 0 on success. The sub
// directory does not exist beforehand, so this write succeeding shows the store creates it.
TEST(OSOperator, StoredNumbersRoundTripPerRootKeyAndName) {
    marrow::test::TempDir dir;
    brindle::COSOperator os(u"test");
    os.setRegistryFile((fs::path(dir.path()) / "sub" / "registry.txt").string());

    EXPECT_EQ(os.readRegistryNumber(true, "Software\\Marrow", "Volume"), 0); // missing: 0
    EXPECT_EQ(os.writeRegistryNumber(true, "Software\\Marrow", "Volume", 7), 0);
    EXPECT_EQ(os.writeRegistryNumber(false, "Software\\Marrow", "Volume", -5), 0);
    EXPECT_EQ(os.writeRegistryNumber(true, "Software\\Marrow", "Volume", 9), 0); // overwrite
    EXPECT_EQ(os.writeRegistryNumber(true, "Software\\Marrow", "", 1), 0);       // default value

    // A second operator reads the file afresh, which proves the values reached disk and not just a
    // cache.
    brindle::COSOperator again(u"test"); // a later run reads the same store
    again.setRegistryFile(os.getRegistryFile());
    EXPECT_EQ(again.readRegistryNumber(true, "Software\\Marrow", "Volume"), 9);
    EXPECT_EQ(again.readRegistryNumber(false, "Software\\Marrow", "Volume"), -5);
    EXPECT_EQ(again.readRegistryNumber(true, "Software\\Marrow", ""), 1);
    // Key lookup is case-sensitive: the lowercase key finds nothing and reads 0.
    EXPECT_EQ(again.readRegistryNumber(true, "software\\marrow", "Volume"), 0);

    // Names that cannot be stored are refused rather than corrupting the store.
    EXPECT_EQ(os.writeRegistryNumber(true, "Bad\nKey", "v", 1), -1);
    EXPECT_EQ(os.writeRegistryNumber(true, "Key", "v\tx", 1), -1);
    EXPECT_EQ(os.readRegistryNumber(true, "Key", "v\tx"), -1);
    EXPECT_EQ(again.readRegistryNumber(true, "Software\\Marrow", "Volume"), 9);
}

// Lines without four fields, values that are not numbers, and values beyond the int range
// (99999999999 is more than 2147483647) are skipped and read as 0. A later write still keeps the
// good line.
TEST(OSOperator, DamagedStoreLinesAreSkipped) {
    marrow::test::TempDir dir;
    const fs::path file = fs::path(dir.path()) / "registry.txt";
    std::ofstream(file) << "HKCU\tA\tgood\t42\ngarbage line\nHKCU\tA\tbad\tnotanumber\nHKCU\tA\thuge\t99999999999\n";
    brindle::COSOperator os(u"test");
    os.setRegistryFile(file.string());
    EXPECT_EQ(os.readRegistryNumber(true, "A", "good"), 42);
    EXPECT_EQ(os.readRegistryNumber(true, "A", "bad"), 0);
    EXPECT_EQ(os.readRegistryNumber(true, "A", "huge"), 0);
    EXPECT_EQ(os.writeRegistryNumber(true, "A", "new", 3), 0);
    EXPECT_EQ(os.readRegistryNumber(true, "A", "good"), 42);
}

// Directories cannot be created under /proc, so the write fails and returns -1.
TEST(OSOperator, UnusableStoreGivesMinusOne) {
    brindle::COSOperator os(u"test");
    os.setRegistryFile("/proc/marrow-cannot-exist/registry.txt");
    EXPECT_EQ(os.writeRegistryNumber(true, "A", "b", 1), -1);
}

// With XDG_CONFIG_HOME set, the default store path is that directory plus marrow/registry.txt. The
// old value, or its absence, is restored afterwards.
TEST(OSOperator, StoreFollowsXdgConfigHome) {
    marrow::test::TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    brindle::COSOperator os(u"test");
    EXPECT_EQ(os.getRegistryFile(), (fs::path(dir.path()) / "marrow" / "registry.txt").string());
    EXPECT_EQ(os.writeRegistryNumber(true, "K", "v", 5), 0);
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "marrow" / "registry.txt"));
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// The version text must equal uname's system name, release and machine, joined by single spaces.
// The computer name must be non-empty and at most 16 characters.
TEST(OSOperator, SystemQuestions) {
    brindle::COSOperator os(brindle::buildOperatingSystemDescription());
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    const std::string description = kiln::utf16ToUtf8(os.getOperatingSystemVersion());
    EXPECT_EQ(description, std::string(u.sysname) + " " + u.release + " " + u.machine);

    const kiln::stringw name = os.getComputerName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 16u);

    // The user data folder is the working directory, whatever the name.
    EXPECT_EQ(os.getUserDataFolder("Marrow"), fs::current_path().string());
    EXPECT_EQ(os.getModuleFileName(), fs::read_symlink("/proc/self/exe").string());
    // No message box in a headless run: answered 0 at once.
    os.setInteractive(false);
    EXPECT_EQ(os.showMessageBox(u"Error", u"text", 2), 0);
}

// Whitespace separates words, and runs of it collapse. Double quotes group words, a backslash
// before a quote makes it literal, and an empty quoted pair gives one empty word. Shell characters
// like ';' are ordinary text.
TEST(OSOperator, CommandLineSplitting) {
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"-x", {"-x"}},
        {"  a   b ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"\"", {""}},
        {"a;rm -rf /", {"a;rm", "-rf", "/"}}, // no shell: just words
    };
    for (const auto& c : cases)
        EXPECT_EQ(brindle::splitCommandLine(c.line), c.args) << c.line;
}

// The script writes its program name and first two arguments to out.tmp and then renames it.
// out.txt therefore appears only once complete. The test polls every 10 ms for up to 2 s because
// it does not wait on the launched program. The expected ./tool shows the relative name is run
// from the current directory, and a missing program makes launchProgram return false.
TEST(OSOperator, LaunchProgramRunsTheNamedProgramWithItsArguments) {
    marrow::test::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    {
        std::ofstream script("tool");
        script << "#!/bin/sh\necho \"$0|$1|$2\" > out.tmp && mv out.tmp out.txt\n";
    }
    // Read, write and execute for the owner, so the script can be run directly.
    fs::permissions("tool", fs::perms::owner_all);
    brindle::COSOperator os(u"test");
    EXPECT_TRUE(os.launchProgram(u"tool", u"-x \"a b\""));
    bool done = false;
    for (int i = 0; i < 200 && !done; ++i) { // at most 2 s
        done = fs::exists("out.txt");
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(readAll("out.txt"), "./tool|-x|a b\n");
    EXPECT_FALSE(os.launchProgram(u"missing-tool", u""));
    fs::current_path(old);
}
