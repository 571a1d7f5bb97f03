/*
 * Checks the packet builder and parser against fixed bytes and against each other. The layout is a
 * 4-byte header (16-bit type, then 16-bit total size, both low byte first) followed by packed
 * values, with zero-terminated strings. After finish() the header holds the size. The parser takes
 * its limit from that field, lowered to the byte count when one is passed. Reads that do not fit
 * return zero or leave their target unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/CVariablePacket.h"

using kiln::net::CVariablePacketBuilder;
using kiln::net::CVariablePacketParser;

namespace {
// Copies exactly getSize() bytes, so each comparison also checks the total length.
std::vector<uint8_t> bytesOf(const CVariablePacketBuilder& b) {
    return std::vector<uint8_t>(b.getData(), b.getData() + b.getSize());
}
} // namespace

TEST(VariablePacket, BuildsTheDocumentedLayout) {
    CVariablePacketBuilder b(0x1234);
    b.writeString("ifsb");
    b.writeInt(1);
    b.writeFloat(2.5f);
    b.writeString("x");
    b.writeBool(true);
    b.finish();
    // 20 = 4 header + 5 for "ifsb" and its zero + 4 for the int + 4 for 2.5f (0x40200000, low byte
    // first) + 2 for "x" + 1 for the bool.
    const std::vector<uint8_t> expected = {0x34, 0x12, 20,  0,   'i', 'f', 's', 'b', 0, 1,
                                           0,    0,    0,   0,   0,   0x20, 0x40, 'x', 0, 1};
    EXPECT_EQ(bytesOf(b), expected);

    CVariablePacketBuilder w(7);
    w.writeWideString(u"h\u00e9");
    w.writeInt(-2);
    w.finish();
    // Wide strings are 16-bit units, low byte first, ended by a 16-bit zero: 4 + 6 + 4 for -2
    // (0xFFFFFFFE) gives 14.
    const std::vector<uint8_t> wide = {7, 0, 14, 0, 'h', 0, 0xE9, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bytesOf(w), wide);
}

TEST(VariablePacket, ReadsBackWhatWasWritten) {
    CVariablePacketBuilder b(-3);
    std::string longText(5000, 'q');
    for (int i = 0; i < 300; ++i) {
        b.writeInt(i * 1000003);
        b.writeFloat(i * 0.25f);
        b.writeBool(i % 3 == 0);
    }
    b.writeString(longText);
    b.writeWideString(u"wide");
    b.finish();
    // Each loop round is 9 bytes (int, float, one-byte bool); the narrow string adds its zero
    // (5001) and the wide one 2 bytes per unit plus a terminator (10).
    ASSERT_EQ(b.getSize(), 4 + 300 * 9 + 5001 + 10);

    CVariablePacketParser p(b.getData());
    EXPECT_EQ(p.getType(), -3);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(p.readInt(), i * 1000003);
        ASSERT_EQ(p.readFloat(), i * 0.25f);
        ASSERT_EQ(p.readByte(), i % 3 == 0 ? 1 : 0);
    }
    std::string s;
    p.readString(s);
    EXPECT_EQ(s, longText);
    kiln::stringw w;
    p.readWideString(w);
    EXPECT_EQ(w, u"wide");
    EXPECT_EQ(p.getPosition(), p.getSize());
}

TEST(VariablePacket, ReadsPastTheEndYieldNothing) {
    // Header says 10 bytes: one int and 2 more bytes.
    const uint8_t packet[] = {1, 0, 10, 0, 5, 0, 0, 0, 'a', 'b', 'X', 'X', 0};
    CVariablePacketParser p(packet);
    EXPECT_EQ(p.readInt(), 5);
    // A read that does not fit returns zero and does not move, so the two bytes remain for the
    // string read.
    EXPECT_EQ(p.readInt(), 0); // only 2 bytes left
    EXPECT_EQ(p.getPosition(), 8);
    EXPECT_EQ(p.readFloat(), 0.0f);
    EXPECT_EQ(p.getPosition(), 8);
    // The string has no terminator before the size: it stops at the size.
    std::string s = "unchanged";
    p.readString(s);
    // The read stops at the size 10, so the 'X' bytes and the zero past it are never reached.
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(p.getPosition(), 10);
    s = "unchanged";
    p.readString(s);
    EXPECT_EQ(s, "unchanged");
    EXPECT_EQ(p.readByte(), 0);
    kiln::stringw w = u"same";
    p.readWideString(w);
    EXPECT_EQ(w, u"same");
}

TEST(VariablePacket, WideStringsStopAtTheSize) {
    const uint8_t packet[] = {1, 0, 9, 0, 'h', 0, 'i', 0, 'x', 'y', 'y', 0, 0};
    CVariablePacketParser p(packet);
    kiln::stringw w;
    p.readWideString(w);
    // The lone 'x' at offset 8 is half a unit: it is not appended, yet the position still ends at
    // the size, 9.
    EXPECT_EQ(w, u"hi");
    EXPECT_EQ(p.getPosition(), 9);
}

TEST(VariablePacket, StringsCutAtAnEmbeddedZero) {
    CVariablePacketBuilder b(1);
    b.writeString(std::string("ab\0cd", 5));
    b.writeInt(9);
    b.finish();
    CVariablePacketParser p(b.getData());
    std::string s;
    p.readString(s);
    EXPECT_EQ(s, "ab");
    // The layout has no length field, so the int reads back as 9 only if nothing of the string
    // past "ab" and its zero was written.
    EXPECT_EQ(p.readInt(), 9);
}

TEST(VariablePacket, ParserNeverReadsPastTheAvailableBytes) {
    // The header claims 200 bytes, but only 8 exist.
    const uint8_t packet[] = {1, 0, static_cast<uint8_t>(200), 0, 'a', 'b', 'c', 'd'};
    CVariablePacketParser p(packet, sizeof(packet));
    // The limit is the smaller of the header's 200 and the 8 bytes passed.
    EXPECT_EQ(p.getSize(), 8);
    std::string s;
    p.readString(s);
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(p.readInt(), 0);

    CVariablePacketParser tiny(packet, 3);
    // Three bytes cannot hold the 4-byte header, so the type reads as 0 and reads yield nothing; a
    // null pointer behaves the same way.
    EXPECT_EQ(tiny.getType(), 0);
    EXPECT_EQ(tiny.readInt(), 0);
    CVariablePacketParser none(nullptr);
    EXPECT_EQ(none.readByte(), 0);
}
