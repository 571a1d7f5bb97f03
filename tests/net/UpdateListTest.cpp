// The auto-update's list format, its path checks and the CRC-32 of local files.
#include <gtest/gtest.h>

#include <zlib.h>

#include "io/IFileSystem.h"
#include "io/TempDir.h"
#include "net/HttpTestServer.h"
#include "net/UpdateList.h"

namespace {

using kiln::net::isSafeUpdatePath;
using kiln::net::parseUpdateList;

std::vector<kiln::net::SUpdateEntry> parse(const std::string& text) { return parseUpdateList(text.data(), text.size()); }

TEST(UpdateList, LinesWithExactlyFourFieldsAreEntries) {
    struct SCase {
        const char* line;
        bool entry;
        const char* name;
    };
    const SCase cases[] = {
        {"1;10;123;data/a.txt", true, "data/a.txt"},
        {"1;10;123;data/a.txt;", true, "data/a.txt"}, // a ';' at the end adds no field
        {"-7;10;123;b.txt", true, "b.txt"},           // the first field may be negative
        {"1;10;123", false, ""},                      // three fields
        {"1;10;123;a;b", false, ""},                  // five fields
        {"1;10;123;a;;", false, ""},                  // an empty field between separators counts
        {"1;;123;a", false, ""},                      // ... and is not a number
        {";10;123;a", false, ""},
        {"1;-10;123;a", false, ""},            // negative size
        {"1;10;4294967296;a", false, ""},      // CRC above 32 bits
        {"1;2147483648;1;a", false, ""},       // size above int32
        {"1;10;12x;a", false, ""},             // not a number
        {"99999999999999999999;1;1;a", false, ""},
        {"1;10;123;a.txt\r", true, "a.txt"},    // lists saved on Windows end lines with CR LF
        {"1;10;123;a.txt\r\n", true, "a.txt"},
        {"1;10;123;a\rb.txt", false, ""},       // a CR inside the name is refused
        {"1;10;123;a.txt\r\r", false, ""},     // only one CR belongs to the line end
        {"", false, ""},
        {";", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto entries = parse(c.line);
        ASSERT_EQ(entries.size(), c.entry ? 1u : 0u);
        if (c.entry) {
            EXPECT_EQ(entries[0].fileName, c.name);
        }
    }
    const auto e = parse("-5;4096;4294967295;x/y.bin\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].stamp, -5);
    EXPECT_EQ(e[0].size, 4096);
    EXPECT_EQ(e[0].checksum, 4294967295u);
}

TEST(UpdateList, KeepsOrderAndSkipsOtherLines) {
    const auto e = parse("# a comment\n1;1;1;one\n\n2;2;2;two\ngarbage\n3;3;3;three");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].fileName, "one");
    EXPECT_EQ(e[1].fileName, "two");
    EXPECT_EQ(e[2].fileName, "three");
}

TEST(UpdateList, PathsThatCouldLeaveTheGameFolderAreRefused) {
    // Strings, not pointers: a pointer into a temporary string would dangle once the list is built.
    const std::string unsafe[] = {"../evil.txt", "a/../../evil.txt", "a/..", "..", "/etc/passwd", "C:/x.txt", "c:x",
                                  "a\\..\\..\\x", "\\\\server\\share", "a//b", "./a", "a/./b", "a/", "$USERDATA$/x",
                                  "a\tb", "", std::string(2000, 'a')};
    for (const std::string& p : unsafe)
        EXPECT_FALSE(isSafeUpdatePath(p)) << p;
    const char* safe[] = {"a.txt", "a/b/c.txt", "with space.txt", "..hidden", "a..b/c", ".config/x", "marrow/main.lua"};
    for (const char* p : safe)
        EXPECT_TRUE(isSafeUpdatePath(p)) << p;
    // A refused entry does not hide the ones after it.
    const auto e = parse("1;1;1;../x\n1;1;1;ok.txt\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].fileName, "ok.txt");
}

TEST(UpdateList, AHundredThousandLinesAreReadInOnePass) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + ";" + std::to_string(i) + ";" + std::to_string(i * 7) + ";f/" + std::to_string(i) + "\n";
    const auto e = parse(text);
    ASSERT_EQ(e.size(), 100000u);
    EXPECT_EQ(e[99999].fileName, "f/99999");
    EXPECT_EQ(e[99999].checksum, 699993u);
}

TEST(UpdateList, FileCrcMatchesZlibAcrossBlocksAndMissingFilesAreAllOnes) {
    marrow::test::TempDir dir;
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    for (size_t size : {size_t(0), size_t(1), size_t(8192), size_t(8193), size_t(50000)}) {
        const std::string data = httptest::pattern(size);
        httptest::writeFile(dir / "f", data);
        int64_t got = -2;
        const uint32_t expected =
            static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
        EXPECT_EQ(kiln::net::fileCrc32(fs, dir / "f", &got), expected) << size;
        EXPECT_EQ(got, static_cast<int64_t>(size));
    }
    int64_t got = 0;
    EXPECT_EQ(kiln::net::fileCrc32(fs, dir / "missing", &got), 0xFFFFFFFFu);
    EXPECT_EQ(got, -1);
    fs->drop();
}

} // namespace
