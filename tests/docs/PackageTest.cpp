// The Debian package, as a user gets it: built with CPack from this build tree, its control
// data checked, unpacked into a temporary root (no installation on this machine), and the
// engine and an example game run from there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct SRun {
    std::string output;
    int exitCode = -1;
};

SRun run(const std::string& command) {
    SRun result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(DebianPackage, BuildsUnpacksAndRunsAnExample) {
    if (run("command -v dpkg-deb && command -v dpkg-shlibdeps").exitCode != 0)
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed";
    const fs::path work = fs::path(MARROW_BINARY_DIR) / "package-test";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);

    const SRun cpack = run("cpack --config " + quoted(fs::path(MARROW_BINARY_DIR) / "CPackConfig.cmake") +
                           " -G DEB -B " + quoted(work / "out"));
    ASSERT_EQ(cpack.exitCode, 0) << cpack.output;
    const fs::path deb = work / "out" / (std::string("marrow_") + MARROW_VERSION + "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << cpack.output;

    // The libraries the engine links are named as package dependencies.
    const SRun depends = run("dpkg-deb -f " + quoted(deb) + " Depends");
    for (const char* package : {"libsdl2-2.0-0", "libluajit", "libopenal1", "libalut0", "libvorbisfile3", "libgl1"})
        EXPECT_NE(depends.output.find(package), std::string::npos) << package << " missing in " << depends.output;

    const fs::path root = work / "root";
    const SRun unpack = run("dpkg-deb -x " + quoted(deb) + " " + quoted(root));
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    const fs::path marrow = root / "usr" / "bin" / "marrow";
    for (const char* tool : {"marrow", "marrow-spritepack", "marrow-fontpack", "marrow-natserver"})
        EXPECT_TRUE(fs::exists(root / "usr" / "bin" / tool)) << tool;
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "doc" / "marrow" / "api" / "video.md"));
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "demo" / "marrow" / "sprites.spr"));
    // The games come from the folders the build assembles: their generated content, no build files.
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "examples" / "text" / "marrow" / "big.fnt"));
    EXPECT_FALSE(fs::exists(root / "usr" / "share" / "marrow" / "examples" / "CMakeLists.txt"));
    EXPECT_FALSE(fs::exists(root / "usr" / "share" / "marrow" / "demo" / "art"));
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "content" / "guiskin.spr")) << "the default GUI skin";
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "content" / "definitions" / "marrow.lua"));
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "content" / "starter" / "marrow" / "sprites.spr"));
    EXPECT_TRUE(fs::exists(root / "usr" / "share" / "marrow" / "content" / "starter" / ".luarc.json"));

    const SRun version = run(quoted(marrow) + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_NE(version.output.find(std::string("Marrow ") + MARROW_VERSION), std::string::npos) << version.output;

    // The installed physics example, headless, given as the folder argument; a line added to
    // the copy ends it after a second of frames, so the run does not depend on timing.
    const fs::path game = work / "physics";
    fs::copy(root / "usr" / "share" / "marrow" / "examples" / "physics", game, fs::copy_options::recursive);
    std::ofstream(game / "marrow.cfg") << "settings { driver = NULL; headlessFrameRate = 0; }\n";
    std::ofstream(game / "marrow" / "main.lua", std::ios::app)
        << "\nlocal frames = 0\nhook.add('frameUpdate', function() frames = frames + 1 "
           "if frames == 60 then print('ran 60 frames') brindle.exitGame() end end)\n";
    const SRun example = run("ALSOFT_DRIVERS=null timeout 120 " + quoted(marrow) + " " + quoted(game));
    EXPECT_NE(example.output.find("ran 60 frames"), std::string::npos) << example.output;
    EXPECT_EQ(example.exitCode, 0) << example.output;
    EXPECT_NE(example.output.find("physics example ready: 8 bodies"), std::string::npos) << example.output;
    EXPECT_EQ(example.output.find("A Lua script error has occurred!"), std::string::npos) << example.output;

    fs::remove_all(work, ec);
}

} // namespace
