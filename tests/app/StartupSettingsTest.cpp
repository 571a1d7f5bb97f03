/*
 * Runs CMarrowMain's start-up in a temporary game folder holding marrow/main.lua and a marrow.cfg.
 * The process's working directory is moved there for each test and restored afterwards.
 */
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/CMarrowMain.h"
#include "io/IFileSystem.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using marrow::test::TempDir;
using marrow::test::writeBytes;

namespace {
// Runs the start-up of the game main in a game folder with the given settings file.
class StartupInGameFolder : public testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        // The old directory is saved first: chdir changes it for the whole process, and without
        // TearDown later tests would resolve relative paths inside the temporary folder.
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        m_cwd = buf;
        ASSERT_EQ(mkdir((m_game / "marrow").c_str(), 0755), 0);
        ASSERT_TRUE(writeBytes(m_game / "marrow/main.lua", "function gameInit() end\n"));
        ASSERT_EQ(chdir(m_game.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_cwd.c_str()), 0); }

    TempDir m_game;
    std::string m_cwd;
};
} // namespace

TEST_F(StartupInGameFolder, NullDriverRunsHeadlessWithBothAliasesAtTheGameRoot) {
    // Written in a Windows editor: CR LF line ends and a comment.
    ASSERT_TRUE(writeBytes(m_game / "marrow.cfg", "# server\r\nsettings {\r\n driver = NULL;\r\n screenWidth = 640;\r\n}\r\n"));
    marrow::CMarrowMain main;
    // The CR LF file must still yield driver NULL, giving driver type 0 and no window, with both
    // aliases at the game root.
    ASSERT_EQ(main.init(), 0);
    kiln::IBrindleDevice* device = main.getDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getDriverType(), 0);
    EXPECT_EQ(device->getNativeWindow(), nullptr);
    kiln::io::IFileSystem* fs = device->getFileSystem();
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->getAlias("$GAME_RESOURCES$"), m_game.path());
    EXPECT_EQ(fs->getAlias("$USERDATA$"), m_game.path());
    EXPECT_TRUE(fs->existFile("$GAME_RESOURCES$/marrow/main.lua", false));
    main.shutdown();
}
