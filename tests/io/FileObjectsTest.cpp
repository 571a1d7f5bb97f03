/*
 * Exercises the engine's file objects directly: disk read and write files, memory read and write
 * files, limit files that show a window of a shared parent, and the little-endian value helpers
 * that read and write through them. Each test builds its own objects and drives them through
 * reads, seeks and writes. It checks positions, sizes and returned counts at the edges: past the
 * end, negative counts and short data. Objects are reference counted, so each one made here is
 * released with drop, and the limit-file test checks that a window holds a reference on its parent
 * until it is dropped.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "io/CMemReadFile.h"
#include "io/CMemWriteFile.h"
#include "io/FileHelpers.h"
#include "io/IReadFile.h"
#include "io/IWriteFile.h"
#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using namespace kiln::io;
using marrow::test::TempDir;

namespace {
// A memory read file over a copy of `bytes` that frees the copy when dropped.
IReadFile* memFile(const std::string& bytes) {
    // The buffer is one byte longer than the text, but only bytes.size() is copied and reported as
    // the file size; the trailing true is what gives the memory file ownership of data.
    auto* data = new uint8_t[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    return createMemoryReadFile(data, static_cast<int32_t>(bytes.size()), "mem", true);
}
} // namespace

// An empty name, a missing path and an existing folder each give nullptr rather than a file
// object, so callers must check the result.
TEST(DiskFiles, ReadFileRefusesEmptyMissingAndFolders) {
    TempDir dir;
    EXPECT_EQ(createReadFile(""), nullptr);
    EXPECT_EQ(createReadFile(dir / "missing.bin"), nullptr);
    EXPECT_EQ(createReadFile(dir.path()), nullptr);
}

// Traced on the 8-byte "one\ntwo\n": readLine keeps the newline and stops at 4, a relative seek of
// -2 lands on 2 so the next two bytes are "e\n", and seeking to 8 (the size) succeeds but reads
// there return 0 and readLine nullptr.
TEST(DiskFiles, ReadFileSizeLinesSeekAndTime) {
    TempDir dir;
    ASSERT_TRUE(marrow::test::writeBytes(dir / "a.txt", "one\ntwo\n"));
    IReadFile* f = createReadFile(dir / "a.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSize(), 8);
    EXPECT_EQ(f->getPos(), 0);
    EXPECT_STREQ(f->getFileName(), (dir / "a.txt").c_str());
    char line[16];
    ASSERT_NE(f->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_TRUE(f->seek(-2, true));
    char c[2];
    EXPECT_EQ(f->read(c, 2), 2);
    EXPECT_EQ(std::string(c, 2), "e\n");
    EXPECT_TRUE(f->seek(8));
    EXPECT_EQ(f->read(c, 2), 0);
    EXPECT_EQ(f->readLine(line, sizeof line), nullptr);
    // Only a fixed lower bound is checked, so this shows a real timestamp came back, not its exact
    // value.
    EXPECT_GT(f->getLastModified(), 1600000000);
    f->drop();
}

// createWriteFile reports a failure both as nullptr and as a line on stdout; the second message
// carries the full path, which fails here because its parent folders do not exist.
TEST(DiskFiles, WriteFileEmptyNameReportsOnStdout) {
    testing::internal::CaptureStdout();
    IWriteFile* f = createWriteFile("", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Empty filename in CWriteFile::openFile\n");
    EXPECT_EQ(f, nullptr);

    TempDir dir;
    testing::internal::CaptureStdout();
    EXPECT_EQ(createWriteFile(dir / "no/such/folder.bin", false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unable to create file in CWriteFile::openFile: " + (dir / "no/such/folder.bin") + "\n");
}

// Three writes to one path in order: a truncating "abc", an appending "de" giving "abcde", then a
// truncating "x" that discards both; each writer is dropped before the file is read back.
TEST(DiskFiles, WriteTruncatesOrAppends) {
    TempDir dir;
    const std::string path = dir / "w.bin";
    for (auto [append, text, expected] : {std::tuple{false, "abc", "abc"}, std::tuple{true, "de", "abcde"},
                                          std::tuple{false, "x", "x"}}) {
        IWriteFile* w = createWriteFile(path, append);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w->getHandle(), nullptr);
        // A disk write file returns the count of bytes written, unlike the memory write file
        // tested below.
        EXPECT_EQ(w->write(text, static_cast<int32_t>(std::strlen(text))), static_cast<int32_t>(std::strlen(text)));
        w->drop();
        IReadFile* r = createReadFile(path);
        ASSERT_NE(r, nullptr);
        std::string got(static_cast<size_t>(r->getSize()), '\0');
        r->read(got.data(), r->getSize());
        EXPECT_EQ(got, expected) << "append=" << append;
        r->drop();
    }
}

// On "0123456789" a relative seek of -1 from 0 fails without moving; from 8 a read of 5 gets 2
// bytes and stops at 10; seeking to exactly the size is allowed but 11 is refused and the position
// stays put.
TEST(MemoryReadFile, ReadAndSeekBounds) {
    IReadFile* f = memFile("0123456789");
    EXPECT_FALSE(f->seek(-1, true)); // from 0
    EXPECT_EQ(f->getPos(), 0);
    ASSERT_TRUE(f->seek(8));
    char buf[8] = {};
    EXPECT_EQ(f->read(buf, 5), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f->getPos(), 10);
    EXPECT_EQ(f->read(buf, 5), 0);
    EXPECT_TRUE(f->seek(10));
    EXPECT_FALSE(f->seek(11));
    EXPECT_EQ(f->getPos(), 10);
    EXPECT_TRUE(f->seek(-3, true));
    EXPECT_EQ(f->getPos(), 7);
    // A negative count reads nothing, and from position 7 a count of INT32_MAX is cut to the 3
    // remaining bytes.
    EXPECT_EQ(f->read(buf, -4), 0);
    EXPECT_EQ(f->read(buf, INT32_MAX), 3); // no wrap-around of position + count
    // The clamped read left the position at 10, so readLine finds nothing; a memory file reports 0
    // as its modification time.
    EXPECT_EQ(f->readLine(buf, 8), nullptr);
    EXPECT_EQ(f->getLastModified(), 0);
    EXPECT_STREQ(f->getFileName(), "mem");
    f->drop();
}

// Built with ownership false over a stack array: getCurrentData points into that array at the
// current position, and getRemainingSize is size minus position, here 4 - 1 = 3. Without a name
// the file calls itself "MemFile".
TEST(MemoryReadFile, InPlaceAccessAndOwnership) {
    uint8_t block[4] = {1, 2, 3, 4};
    auto* f = new CMemReadFile(block, 4, false);
    EXPECT_STREQ(f->getFileName(), "MemFile");
    f->seek(1);
    EXPECT_EQ(f->getCurrentData(), block + 1);
    EXPECT_EQ(f->getRemainingSize(), 3);
    f->drop(); // must not free a block it does not own (ASan would report it)
    EXPECT_EQ(block[3], 4);
}

// Each parent byte equals its index, so a value read names the parent offset it came from. The
// window starts at the parent's position 100 with length 4 and takes a reference, raising the
// parent's count to 2.
TEST(LimitReadFile, WindowOverSharedParent) {
    std::string bytes(200, '\0');
    for (int i = 0; i < 200; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    IReadFile* parent = memFile(bytes);
    parent->seek(100);
    IReadFile* f = createLimitReadFile("part", parent, 4);
    EXPECT_EQ(parent->getReferenceCount(), 2);
    EXPECT_EQ(f->getPos(), 0);
    EXPECT_EQ(f->getSize(), 4);
    EXPECT_STREQ(f->getFileName(), "part");
    uint8_t buf[10];
    EXPECT_EQ(f->read(buf, 10), 4);
    EXPECT_EQ(buf[0], 100);
    EXPECT_EQ(buf[3], 103);
    EXPECT_EQ(f->read(buf, 10), 0);
    // Absolute seeks inside the window accept 0 to 4 and refuse 5; a relative seek past the end is
    // clamped to 4 and returns true, while one that would go below 0 fails and leaves the position
    // unchanged.
    EXPECT_FALSE(f->seek(5));
    EXPECT_TRUE(f->seek(4));
    EXPECT_TRUE(f->seek(1));
    EXPECT_TRUE(f->seek(50, true)); // cut at the end of the window
    EXPECT_EQ(f->getPos(), 4);
    EXPECT_FALSE(f->seek(-5, true)); // would leave the window backwards
    EXPECT_EQ(f->getPos(), 4);

    // A second window over the same parent moves the same position.
    parent->seek(10);
    // g starts at parent offset 10 with length 2, so its read of 5 is cut to 2 bytes beginning
    // with byte 10.
    IReadFile* g = createLimitReadFile("other", parent, 2);
    EXPECT_EQ(f->read(buf, 1), 0); // the parent now stands before f's window
    EXPECT_EQ(g->read(buf, 5), 2);
    EXPECT_EQ(buf[0], 10);
    // Dropping both windows gives back their references, leaving the parent at 1, the count
    // memFile gave it.
    f->drop();
    g->drop();
    EXPECT_EQ(parent->getReferenceCount(), 1);
    parent->drop();
}

// The memory write file's write returns 0 whatever it writes, so its result is no byte count.
// Overwriting at 0 keeps the size at 3, and seeks are clamped to 0 through size: 10 lands on 3 and
// a relative -10 lands on 0.
TEST(MemoryWriteFile, GrowsSeeksAndAlwaysReturnsZero) {
    auto* w = new CMemWriteFile();
    EXPECT_EQ(w->write("abc", 3), 0);
    EXPECT_TRUE(w->seek(0));
    EXPECT_EQ(w->write("X", 1), 0);
    EXPECT_EQ(w->getSize(), 3);
    EXPECT_EQ(w->getPos(), 1);
    EXPECT_TRUE(w->seek(10));
    EXPECT_EQ(w->getPos(), 3);
    EXPECT_TRUE(w->seek(-10, true));
    EXPECT_EQ(w->getPos(), 0);
    EXPECT_EQ(w->getHandle(), nullptr);
    EXPECT_STREQ(w->getFileName(), "MemFile");
    // A thousand 10-byte writes from position 3 grow the buffer to 3 + 10000 = 10003 bytes; the
    // first four bytes keep the earlier "X" ahead of the appended digits.
    w->seek(3);
    for (int i = 0; i < 1000; ++i)
        w->write("0123456789", 10);
    ASSERT_EQ(w->getSize(), 10003);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->getBuffer()), 4), "Xbc0");
    EXPECT_EQ(w->getBuffer()[10002], '9');
    w->drop();
}

// Values are packed little-endian with no padding: -2 as FE FF FF FF, 0x1234 as 34 12, then AB.
// The total shows that "hi" takes 3 bytes with its zero and that a terminated two-unit wide string
// takes 6.
TEST(ValueHelpers, LittleEndianRoundTrip) {
    auto* w = new CMemWriteFile();
    writeInt32(w, -2);
    writeInt16(w, 0x1234);
    writeByte(w, 0xAB);
    writeFloat32(w, 1.5f);
    writeString(w, "hi");
    writeWideString(w, u"\u00e9z", true);
    const std::string bytes(reinterpret_cast<const char*>(w->getBuffer()), static_cast<size_t>(w->getSize()));
    w->drop();
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xFE\xFF\xFF\xFF\x34\x12\xAB", 7));
    EXPECT_EQ(bytes.size(), 4u + 2 + 1 + 4 + 3 + 6);

    // Reading back in the same order consumes every byte, so the position ends equal to the size.
    IReadFile* r = memFile(bytes);
    EXPECT_EQ(readInt32(r), -2);
    EXPECT_EQ(readInt16(r), 0x1234);
    EXPECT_EQ(readByte(r), 0xAB);
    EXPECT_EQ(readFloat32(r), 1.5f);
    EXPECT_EQ(readString(r), "hi");
    EXPECT_EQ(readWideString(r), u"\u00e9z");
    EXPECT_EQ(r->getPos(), r->getSize());
    r->drop();
}

// The integer readers take the bytes there are and fill the rest with zeros: 01 gives 1 for both
// widths, and 01 02 03 gives 0x030201 and 0x0201. readFloat32 gives 0.0f for all three short
// inputs.
TEST(ValueHelpers, ShortReadsGiveZeros) {
    struct Case {
        std::string bytes;
        int32_t int32;
        int16_t int16;
    };
    for (const Case& c : {Case{"", 0, 0}, Case{"\x01", 1, 1}, Case{std::string("\x01\x02\x03", 3), 0x030201, 0x0201}}) {
        IReadFile* r = memFile(c.bytes);
        EXPECT_EQ(readInt32(r), c.int32);
        r->seek(0);
        EXPECT_EQ(readInt16(r), c.int16);
        r->seek(0);
        EXPECT_EQ(readFloat32(r), 0.0f);
        r->drop();
    }
}

// readString stops after the zero byte, so "ab\0cd" gives "ab" at position 3; the next call runs
// to the end for "cd", and a call at the end gives an empty string.
TEST(ValueHelpers, StringsStopAtZeroOrEnd) {
    IReadFile* r = memFile(std::string("ab\0cd", 5));
    EXPECT_EQ(readString(r), "ab");
    EXPECT_EQ(r->getPos(), 3);
    EXPECT_EQ(readString(r), "cd");
    EXPECT_EQ(readString(r), "");
    r->drop();

    const std::string longText(1000, 'q'); // spans several 255-byte chunks
    r = memFile(longText);
    EXPECT_EQ(readString(r), longText);
    r->drop();

    r = memFile(std::string("a\0b", 3)); // odd tail of a wide string is not a unit
    EXPECT_EQ(readWideString(r), u"a");
    r->drop();

    // The flag adds the terminator: u"abc" writes 6 bytes without it and 8 with it, so the running
    // size goes from 6 to 14.
    auto* w = new CMemWriteFile();
    writeWideString(w, u"abc", false);
    EXPECT_EQ(w->getSize(), 6);
    writeWideString(w, u"abc", true);
    EXPECT_EQ(w->getSize(), 6 + 8);
    w->drop();
}
