// The stamps a cache keeps of the files it loaded: which changed on disk since.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "io/CFileStamps.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

namespace {

using marrow::test::TempDir;
using marrow::test::writeBytes;

TEST(FileStamps, TellWhichFilesChangedSinceTheyWereRemembered) {
    struct Case {
        const char* what;
        void (*change)(const TempDir& dir); // on "file" (and "game.pak")
        bool changed;
    };
    const Case cases[] = {
        {"untouched", [](const TempDir&) {}, false},
        {"read again", [](const TempDir& d) { std::fclose(std::fopen((d / "file").c_str(), "rb")); }, false},
        {"rewritten, same size", [](const TempDir& d) { writeBytes(d / "file", "AAAb"); }, true},
        {"grown", [](const TempDir& d) { writeBytes(d / "file", "AAAAA"); }, true},
        {"replaced by a rename (how editors save)",
         [](const TempDir& d) {
             writeBytes(d / "new", "AAAA");
             std::rename((d / "new").c_str(), (d / "file").c_str());
         },
         true},
        {"deleted", [](const TempDir& d) { std::remove((d / "file").c_str()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeBytes(dir / "file", "AAAA"));
        ASSERT_TRUE(writeBytes(dir / "other", "BBBB"));
        kiln::io::CFileStamps stamps;
        stamps.remember("file", dir / "file");
        stamps.remember("other", dir / "other");
        usleep(20000); // past the file system's clock step
        c.change(dir);
        const std::vector<std::string> changed = stamps.takeChanged();
        EXPECT_EQ(changed, c.changed ? std::vector<std::string>{"file"} : std::vector<std::string>{});
        EXPECT_TRUE(stamps.takeChanged().empty()) << "a change is told once";
    }
}

// A member of an archive is stamped by the archive that holds it; a name that was not on disk
// at all counts as changed once something appears there.
TEST(FileStamps, ArchiveMembersAndMissingFiles) {
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir / "game.pak", "PK-ish"));
    kiln::io::CFileStamps stamps;
    stamps.remember("member", dir / "game.pak/sprites/ship.spr");
    stamps.remember("missing", dir / "later.spr");
    EXPECT_TRUE(stamps.takeChanged().empty());
    usleep(20000);
    ASSERT_TRUE(writeBytes(dir / "game.pak", "PK-new"));
    ASSERT_TRUE(writeBytes(dir / "later.spr", "x"));
    std::vector<std::string> changed = stamps.takeChanged();
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"member", "missing"}));
}

} // namespace
