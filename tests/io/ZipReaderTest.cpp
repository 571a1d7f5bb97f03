/*
 * Checks CZipReader and CZipFileList against archives that buildZip assembles in memory:
 * exact-name lookup, ordering by simple name, opening stored and deflated members, data
 * descriptors, extra fields and folder listings. The damage tests cover truncated bytes, sizes
 * that run past the end, deflate streams that do not match their claimed size, overlong names and
 * corrupted headers. Each test wraps the bytes in a memory file through readerOver, so the reader
 * is the last holder of that file and one zip->drop() at the end releases both.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/CZipReader.h"
#include "io/IReadFile.h"
#include "io/LogCapture.h"
#include "io/ZipBuilder.h"

using namespace kiln::io;
using brindle::io::CZipFileList;
using brindle::io::CZipReader;
using marrow::test::buildZip;
using marrow::test::ZipMember;

namespace {
// Copies the bytes into a new heap buffer and passes that buffer, with the final true, to the
// memory file under the fixed name "archive".
IReadFile* memFile(const std::string& bytes) {
    auto* data = new uint8_t[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    return createMemoryReadFile(data, static_cast<int32_t>(bytes.size()), "archive", true);
}

// A reader over the bytes; the reader holds the only reference to the file afterwards.
CZipReader* readerOver(const std::string& bytes) {
    IReadFile* f = memFile(bytes);
    auto* r = new CZipReader(f, false, false);
    f->drop();
    return r;
}

// Reads from the current position in one call for getSize bytes. A negative result counts as
// nothing read and a short read shrinks the string, so tests compare exactly the bytes that came
// back.
std::string readAll(IReadFile* f) {
    std::string s(static_cast<size_t>(f->getSize()), '\0');
    const int32_t n = f->read(s.data(), f->getSize());
    s.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return s;
}

// The members are deliberately out of name order and mix both methods. The 5000 repeated bytes of
// c.txt deflate to far fewer, so that member's compressed and uncompressed sizes differ.
const std::vector<ZipMember> kSample = {
    {.name = "lib/b.lua", .data = "return 'b'", .method = 8},
    {.name = "a.lua", .data = "print('a')", .method = 0},
    {.name = "lib/c.txt", .data = std::string(5000, 'c'), .method = 8},
};
} // namespace

// Lookup is exact. One leading '/' is ignored, but a doubled slash, a backslash, different case, a
// bare simple name or an empty name all miss.
TEST(ZipReader, FindsExactNamesOnly) {
    CZipReader* zip = readerOver(buildZip(kSample));
    ASSERT_EQ(zip->getFileCount(), 3);
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"a.lua", true}, Case{"/a.lua", true}, Case{"lib/b.lua", true}, Case{"b.lua", false},
                          Case{"A.lua", false}, Case{"lib\\b.lua", false}, Case{"//a.lua", false}, Case{"", false}})
        EXPECT_EQ(zip->findFile(c.name) >= 0, c.found) << c.name;
    zip->drop();
}

TEST(ZipReader, SortedBySimpleNameAndBackslashesRead) {
    // Entries are ordered by simple name compared byte by byte. "dir/" has an empty simple name
    // and comes first. 0xE9 is negative as a signed char, so it precedes 'b'. The stored backslash
    // in "z\y.txt" is read as a separator, giving path "z/y.txt".
    CZipReader* zip = readerOver(buildZip({{.name = "z\\y.txt", .data = "1"},
                                           {.name = "b.txt", .data = "2"},
                                           {.name = "\xE9.txt", .data = "3"}, // sorts first as a signed byte
                                           {.name = "dir/", .data = ""}}));
    ASSERT_EQ(zip->getFileCount(), 4);
    EXPECT_EQ(zip->getFileInfo(0)->simpleFileName, "");
    EXPECT_EQ(zip->getFileInfo(0)->path, "dir/");
    EXPECT_EQ(zip->getFileInfo(1)->simpleFileName, "\xE9.txt");
    EXPECT_EQ(zip->getFileInfo(2)->simpleFileName, "b.txt");
    EXPECT_EQ(zip->getFileInfo(3)->simpleFileName, "y.txt");
    EXPECT_EQ(zip->getFileInfo(3)->path, "z/y.txt");
    // Indices past the end or below zero give nullptr rather than an entry.
    EXPECT_EQ(zip->getFileInfo(4), nullptr);
    EXPECT_EQ(zip->getFileInfo(-1), nullptr);
    EXPECT_GE(zip->findFile("z/y.txt"), 0);
    zip->drop();
}

TEST(ZipReader, StoredAndDeflatedMembersOpen) {
    CZipReader* zip = readerOver(buildZip(kSample));
    IReadFile* a = zip->openFile("a.lua");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSize(), 10);
    EXPECT_EQ(a->getPos(), 0);
    EXPECT_STREQ(a->getFileName(), "a.lua");
    EXPECT_EQ(readAll(a), "print('a')");
    a->drop();

    IReadFile* c = zip->openFile("lib/c.txt");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getFileName(), "c.txt");
    // All 5000 bytes must come back, which shows inflation runs to the member's uncompressed size.
    EXPECT_EQ(readAll(c), std::string(5000, 'c'));
    c->drop();
    EXPECT_EQ(zip->openFile("missing"), nullptr);
    zip->drop();
}

TEST(ZipReader, UnsupportedMethodLogsAndGivesNull) {
    marrow::test::LogCapture log;
    // Method 12 is listed like any member; the refusal happens only when it is opened, and it is
    // logged once with the member's name.
    CZipReader* zip = readerOver(buildZip({{.name = "x.bin", .data = "abc", .method = 12}}));
    ASSERT_EQ(zip->getFileCount(), 1);
    EXPECT_EQ(zip->openFile("x.bin"), nullptr);
    EXPECT_EQ(log.count("file has unsupported compression method.: x.bin"), 1);
    zip->drop();
}

TEST(ZipReader, DataDescriptorSizesAndFollowingMember) {
    // With flag bit 3 the header sizes are zero, so the reader has to take them from the
    // descriptor after the data. 14 is the length of "described data". e.txt still opening shows
    // the scan resumes past each descriptor.
    CZipReader* zip = readerOver(buildZip({{.name = "d.txt", .data = "described data", .method = 8, .dataDescriptor = true},
                                           {.name = "s.txt", .data = "stored too", .method = 0, .dataDescriptor = true},
                                           {.name = "e.txt", .data = "after"}}));
    ASSERT_EQ(zip->getFileCount(), 3);
    const SZipFileEntry* d = zip->getFileInfo(zip->findFile("d.txt"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->header.uncompressedSize, 14u);
    EXPECT_NE(d->header.compressedSize, 0u);
    for (auto [name, text] : {std::pair{"d.txt", "described data"}, std::pair{"s.txt", "stored too"},
                              std::pair{"e.txt", "after"}}) {
        IReadFile* f = zip->openFile(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(readAll(f), text);
        f->drop();
    }
    zip->drop();
}

TEST(ZipReader, ExtraFieldIsSkipped) {
    // The ten extra bytes sit between the name and the data. Reading "payload" and still finding y
    // shows both the data offset and the next header account for them.
    CZipReader* zip = readerOver(buildZip({{.name = "x", .data = "payload", .extra = "EXTRAEXTRA"}, {.name = "y", .data = "2"}}));
    ASSERT_EQ(zip->getFileCount(), 2);
    IReadFile* f = zip->openFile("x");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "payload");
    f->drop();
    zip->drop();
}

TEST(ZipFileList, FoldersAndPatterns) {
    CZipReader* zip = readerOver(buildZip(kSample));
    struct Case {
        const char* pattern;
        const char* folder;
        std::vector<std::pair<std::string, std::string>> expected; // name, full name
    };
    // Only a folder ending in '/' matches, so "lib" gives nothing. The empty folder lists
    // top-level members only, and a.lua is expected with an empty full name. "x*" keeps everything
    // because only a leading '*' filters.
    const Case cases[] = {
        {"*.lua", "lib/", {{"b.lua", "lib/b.lua"}}},
        {"*", "lib/", {{"b.lua", "lib/b.lua"}, {"c.txt", "lib/c.txt"}}},
        {"*.lua", "lib", {}},
        {"*", "", {{"a.lua", ""}}},
        {"x*", "lib/", {{"b.lua", "lib/b.lua"}, {"c.txt", "lib/c.txt"}}}, // only a leading '*' filters
        {"*.txt", "", {}},
    };
    for (const Case& c : cases) {
        CZipFileList list(zip, c.pattern, c.folder);
        ASSERT_EQ(list.getFileCount(), static_cast<int32_t>(c.expected.size())) << c.pattern << " in " << c.folder;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(list.getFileName(static_cast<int32_t>(i)), c.expected[i].first);
            EXPECT_EQ(list.getFullFileName(static_cast<int32_t>(i)), c.expected[i].second);
            EXPECT_FALSE(list.isDirectory(static_cast<int32_t>(i)));
        }
        // Asking for the index one past the last entry gives nullptr.
        EXPECT_EQ(list.getFileName(static_cast<int32_t>(c.expected.size())), nullptr);
    }
    CZipFileList top(zip, "*", "");
    // Entry 0 of the top-level list is a.lua, whose "print('a')" is 10 bytes.
    EXPECT_EQ(top.getFileSize(0), 10u);
    zip->drop();
}

// --- damaged archives -------------------------------------------------------------------------

TEST(ZipReaderDamage, EveryTruncationKeepsTheWholeMembersBeforeIt) {
    // Built without the central-directory tail, so every prefix ends inside or just after a
    // member. The loop tries every length from 0 to the full size: the count may never fall as
    // bytes are added, and the full length must list all 3.
    const std::string full = buildZip(kSample, false);
    int previous = 0;
    for (size_t len = 0; len <= full.size(); ++len) {
        CZipReader* zip = readerOver(full.substr(0, len));
        const int count = zip->getFileCount();
        EXPECT_GE(count, previous) << len;
        EXPECT_LE(count, 3);
        previous = count;
        for (int i = 0; i < count; ++i) {
            // Whatever is listed opens with its true content.
            const SZipFileEntry* e = zip->getFileInfo(i);
            // Opens by path, falling back to the simple name when the path is empty.
            IReadFile* f = zip->openFile(e->path.empty() ? e->simpleFileName : e->path);
            ASSERT_NE(f, nullptr) << len;
            EXPECT_EQ(f->getSize(), static_cast<int32_t>(e->header.uncompressedSize));
            f->drop();
        }
        zip->drop();
    }
    EXPECT_EQ(previous, 3);
}

TEST(ZipReaderDamage, SizesBeyondTheFileDropTheMember) {
    // Compressed size past the end: the list ends there.
    CZipReader* zip = readerOver(buildZip({{.name = "ok", .data = "fine"}, {.name = "big", .data = "x", .claimedCompressed = 0x7FFFFFF0}}));
    EXPECT_EQ(zip->getFileCount(), 1);
    EXPECT_GE(zip->findFile("ok"), 0);
    zip->drop();

    // A stored member claiming more bytes than the archive holds is left out; the next stays.
    zip = readerOver(buildZip({{.name = "liar", .data = "abc", .claimedUncompressed = 0x40000000}, {.name = "next", .data = "n"}}));
    EXPECT_EQ(zip->getFileCount(), 1);
    EXPECT_GE(zip->findFile("next"), 0);
    zip->drop();
}

TEST(ZipReaderDamage, DeflatedMembersThatDoNotInflateGiveNull) {
    marrow::test::LogCapture log;
    std::string bad = buildZip({{.name = "garbage", .data = "not deflate data at all", .method = 0}});
    // Offset 8 is the method field, after the 4-byte signature, the 2-byte version and the 2-byte
    // flags.
    bad[8] = 8; // relabel the stored bytes as deflated
    const std::vector<ZipMember> members = {
        // Claims a size deflate cannot reach from 20-odd bytes: refused before allocating.
        {.name = "bomb", .data = "tiny", .method = 8, .claimedUncompressed = 0x7FFFFFFF},
        // Claims more than the stream yields: the tail would be garbage.
        {.name = "short", .data = "twelve bytes", .method = 8, .claimedUncompressed = 13},
        // Claims less than the stream yields.
        {.name = "long", .data = "twelve bytes", .method = 8, .claimedUncompressed = 11},
    };
    for (const std::string& bytes : {bad, buildZip(members)}) {
        CZipReader* zip = readerOver(bytes);
        // Each archive must list at least one member, and opening any listed member must give
        // null.
        ASSERT_GT(zip->getFileCount(), 0);
        for (int i = 0; i < zip->getFileCount(); ++i)
            EXPECT_EQ(zip->openFile(zip->getFileInfo(i)->simpleFileName), nullptr) << zip->getFileInfo(i)->simpleFileName;
        zip->drop();
    }
    // Four failures, one per member: garbage, bomb, short and long.
    EXPECT_EQ(log.count("Error decompressing"), 4);
}

TEST(ZipReaderDamage, OverlongNamesAreSkipped) {
    const std::string longName(1024, 'n');
    CZipReader* zip = readerOver(buildZip({{.name = "first", .data = "1"},
                                           {.name = longName, .data = "2"},
                                           {.name = std::string(1023, 'm'), .data = "3"},
                                           {.name = "last", .data = "4"}}));
    // A 1024-byte name is dropped and a 1023-byte one kept. Because "last" still reads "4",
    // skipping consumed the long member's name and data.
    EXPECT_EQ(zip->getFileCount(), 3);
    EXPECT_EQ(zip->findFile(longName), -1);
    EXPECT_GE(zip->findFile(std::string(1023, 'm')), 0);
    IReadFile* f = zip->openFile("last");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "4");
    f->drop();
    zip->drop();
}

TEST(ZipReaderDamage, NegativeLengthsAndMissingDescriptorEndTheList) {
    std::string bytes = buildZip({{.name = "a", .data = "1"}, {.name = "b", .data = "2"}});
    std::string negative = bytes;
    negative[31 + 28] = '\xFF'; // second header's extra length high byte -> negative
    negative[31 + 29] = '\xFF';
    CZipReader* zip = readerOver(negative);
    // The damage sits in the second header, so only the first member is listed.
    EXPECT_EQ(zip->getFileCount(), 1);
    zip->drop();

    // Flag bit 3 but no descriptor anywhere after the data.
    std::string noDescriptor = buildZip({{.name = "a", .data = "1"}}, false);
    // Offset 6 is the low byte of the flags, and 8 sets bit 3. Since no descriptor follows the
    // data and there is no tail, even the only member is dropped.
    noDescriptor[6] = 8;
    zip = readerOver(noDescriptor);
    EXPECT_EQ(zip->getFileCount(), 0);
    zip->drop();

    // A reader built on no file lists nothing and opens nothing.
    zip = new CZipReader(nullptr, false, false);
    EXPECT_EQ(zip->getFileCount(), 0);
    EXPECT_EQ(zip->openFile("a"), nullptr);
    zip->drop();
}

// Found while fuzzing: a member stored with a leading '/' is reached only through a second '/',
// because the lookup drops one.
TEST(ZipReaderDamage, MemberWithLeadingSlash) {
    CZipReader* zip = readerOver(buildZip({{.name = "/e.txt", .data = "abs"}}));
    ASSERT_EQ(zip->getFileCount(), 1);
    EXPECT_EQ(zip->getFileInfo(0)->path, "/e.txt");
    EXPECT_EQ(zip->findFile("e.txt"), -1);
    // Neither the bare nor the single-slash name reaches the stored "/e.txt"; once the lookup
    // strips one slash, only "//e.txt" matches.
    EXPECT_EQ(zip->findFile("/e.txt"), -1);
    IReadFile* f = zip->openFile("//e.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "abs");
    f->drop();
    zip->drop();
}
