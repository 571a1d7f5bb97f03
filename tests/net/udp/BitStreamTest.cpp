// The bit stream: exact bit layout of every value kind, round trips of mixed sequences at
// every bit offset, and reads of short or hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "net/udp/CBitStream.h"

using kiln::net::CBitStream;
using kiln::net::SSystemAddress;
using Bytes = std::vector<uint8_t>;

namespace {

// Only the bytes in use, so a partly filled last byte is included and spare capacity is not.
Bytes bytesOf(const CBitStream& s) { return Bytes(s.getData(), s.getData() + s.getNumberOfBytesUsed()); }

struct SLayoutCase {
    const char* what;
    std::function<void(CBitStream&)> write;
    Bytes expected;
    size_t bits;
};

TEST(BitStream, WritesTheExactLayout) {
    // Worked cases: bit 1 then 0x1234 is 1|0001001000110100, regrouped as 10001001 00011010 0,
    // giving 0x89 0x1A 0x00 over 17 bits; 0.5 in [0, 1] is 32767.5 of 65535 and is stored as
    // 0x7FFF; the string puts its 16-bit length 2 right after the bit, pads to bit 24, then copies
    // raw bytes; the address is a leading 4, each host byte inverted (0x01 becomes 0xFE) and the
    // port 5678 as 0x162E.
    const SLayoutCase cases[] = {
        {"bits fill from the top", [](CBitStream& s) { s.writeBit(true); s.writeBit(false); s.writeBit(true); }, {0xA0}, 3},
        {"16 bits after one bit", [](CBitStream& s) { s.writeBit(true); s.writeUInt16(0x1234); }, {0x89, 0x1A, 0x00}, 17},
        {"32 bits most significant byte first", [](CBitStream& s) { s.writeUInt32(0x01020304); }, {1, 2, 3, 4}, 32},
        {"64 bits", [](CBitStream& s) { s.writeUInt64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}, 64},
        {"float", [](CBitStream& s) { s.writeFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}, 32},
        {"float16 middle", [](CBitStream& s) { s.writeFloat16(0.5f, 0.0f, 1.0f); }, {0x7F, 0xFF}, 16},
        {"float16 clamps high", [](CBitStream& s) { s.writeFloat16(7.0f, -1.0f, 1.0f); }, {0xFF, 0xFF}, 16},
        {"float16 clamps low", [](CBitStream& s) { s.writeFloat16(-7.0f, -1.0f, 1.0f); }, {0x00, 0x00}, 16},
        {"float16 empty range", [](CBitStream& s) { s.writeFloat16(3.0f, 2.0f, 2.0f); }, {0x00, 0x00}, 16},
        {"string pads to a byte after its length",
         [](CBitStream& s) { s.writeBit(true); s.writeString("ab"); }, {0x80, 0x01, 0x00, 'a', 'b'}, 40},
        {"empty string", [](CBitStream& s) { s.writeString(""); }, {0x00, 0x00}, 16},
        {"wide string: 32-bit count, 16-bit units",
         [](CBitStream& s) { s.writeWideString(u"A\u00e9"); }, {0, 0, 0, 2, 0x00, 0x41, 0x00, 0xE9}, 64},
        {"system address with inverted bits",
         [](CBitStream& s) { s.writeSystemAddress({0x01020304, 5678}); }, {0x04, 0xFE, 0xFD, 0xFC, 0xFB, 0x16, 0x2E}, 56},
    };
    // A fresh stream for each case, so every layout starts at bit 0.
    for (const auto& c : cases) {
        CBitStream s;
        c.write(s);
        EXPECT_EQ(bytesOf(s), c.expected) << c.what;
        EXPECT_EQ(s.getNumberOfBitsUsed(), c.bits) << c.what;
    }
}

TEST(BitStream, LongStringsAreCutToTheLengthField) {
    CBitStream s;
    s.writeString(std::string(70000, 'x'));
    std::string back;
    ASSERT_TRUE(s.readString(back));
    // 70000 bytes do not fit the 16-bit length field, so only MAX_STRING_BYTES of them come back.
    EXPECT_EQ(back.size(), CBitStream::MAX_STRING_BYTES);
    // No bits left over shows the writer stored no more bytes than the length it wrote.
    EXPECT_EQ(s.getUnreadBits(), 0u);
}

// One value of each kind, written and read back by the same index.
struct SValueKind {
    const char* name;
    // Writer and checker get the same index, so the checker can rebuild the exact value the writer
    // derived from it.
    std::function<void(CBitStream&, int)> write;
    std::function<bool(CBitStream&, int)> readAndCheck;
};

const std::vector<SValueKind>& valueKinds() {
    // Built once on first call; the returned reference stays valid for the rest of the run.
    static const std::vector<SValueKind> kinds = {
        {"bit", [](CBitStream& s, int i) { s.writeBit(i % 2); },
         [](CBitStream& s, int i) { bool b; return s.readBit(b) && b == (i % 2 == 1); }},
        {"u8", [](CBitStream& s, int i) { s.writeUInt8(static_cast<uint8_t>(200 + i)); },
         [](CBitStream& s, int i) { uint8_t v; return s.readUInt8(v) && v == static_cast<uint8_t>(200 + i); }},
        {"u16", [](CBitStream& s, int i) { s.writeUInt16(static_cast<uint16_t>(0xBEEF + i)); },
         [](CBitStream& s, int i) { uint16_t v; return s.readUInt16(v) && v == static_cast<uint16_t>(0xBEEF + i); }},
        {"u32", [](CBitStream& s, int i) { s.writeUInt32(0xDEADBEEFu - i); },
         [](CBitStream& s, int i) { uint32_t v; return s.readUInt32(v) && v == 0xDEADBEEFu - i; }},
        {"u64", [](CBitStream& s, int i) { s.writeUInt64(0xFEDCBA9876543210ull + i); },
         [](CBitStream& s, int i) { uint64_t v; return s.readUInt64(v) && v == 0xFEDCBA9876543210ull + i; }},
        {"float", [](CBitStream& s, int i) { s.writeFloat(-1.5e-7f * i); },
         [](CBitStream& s, int i) { float v; return s.readFloat(v) && v == -1.5e-7f * i; }},
        {"float16", [](CBitStream& s, int i) { s.writeFloat16(0.25f * (i % 40) - 5.0f, -10.0f, 10.0f); },
         [](CBitStream& s, int i) {
             float v;
             // One quantisation step over a range of 20 is 20/65535, the tolerance allowed for a
             // round trip.
             return s.readFloat16(v, -10.0f, 10.0f) && std::fabs(v - (0.25f * (i % 40) - 5.0f)) <= 20.0f / 65535.0f;
         }},
        {"string", [](CBitStream& s, int i) { s.writeString(std::string("text\0with zero", 14) + std::to_string(i)); },
         [](CBitStream& s, int i) {
             std::string v;
             // The embedded zero must survive, because these strings carry a length rather than a
             // terminator.
             return s.readString(v) && v == std::string("text\0with zero", 14) + std::to_string(i);
         }},
        {"wide string", [](CBitStream& s, int i) { s.writeWideString(u"\u4e2d\U0001F600" + std::u16string(i, u'z')); },
         [](CBitStream& s, int i) {
             std::u16string v;
             // U+1F600 takes two 16-bit units, so the count written is in units, not characters.
             return s.readWideString(v) && v == u"\u4e2d\U0001F600" + std::u16string(i, u'z');
         }},
        {"address", [](CBitStream& s, int i) { s.writeSystemAddress({0x7F000001u + i, static_cast<uint16_t>(61111 + i)}); },
         [](CBitStream& s, int i) {
             SSystemAddress a;
             return s.readSystemAddress(a) && a.host == 0x7F000001u + i && a.port == 61111 + i;
         }},
    };
    return kinds;
}

TEST(BitStream, EveryKindRoundTripsAtEveryBitOffset) {
    const auto& kinds = valueKinds();
    // Eight offsets put the first value at every bit position of a byte, so each kind is also
    // exercised unaligned.
    for (int offset = 0; offset < 8; ++offset) {
        CBitStream s;
        for (int b = 0; b < offset; ++b)
            s.writeBit(b % 2 == 0);
        // Each kind followed by each other kind, so every pair of neighbours occurs.
        int index = 0;
        // With 10 kinds this writes 100 pairs, 200 values, indexes 0 to 199; the read loop must
        // walk the same order for the indexes to match.
        for (size_t a = 0; a < kinds.size(); ++a)
            for (size_t b = 0; b < kinds.size(); ++b) {
                kinds[a].write(s, index++);
                kinds[b].write(s, index++);
            }
        for (int b = 0; b < offset; ++b) {
            bool bit;
            ASSERT_TRUE(s.readBit(bit));
            EXPECT_EQ(bit, b % 2 == 0);
        }
        index = 0;
        for (size_t a = 0; a < kinds.size(); ++a)
            for (size_t b = 0; b < kinds.size(); ++b) {
                EXPECT_TRUE(kinds[a].readAndCheck(s, index++)) << kinds[a].name << " at offset " << offset;
                EXPECT_TRUE(kinds[b].readAndCheck(s, index++)) << kinds[b].name << " after " << kinds[a].name;
            }
        // Everything written has been read; at most the padding of the last byte may remain.
        EXPECT_LT(s.getUnreadBits(), 8u);
    }
}

TEST(BitStream, QuantisedFloatsStayInTheirRange) {
    // Out-of-range input clamps, NaN comes back as the minimum, and a range whose max is not above
    // its min reads back as min (0.7 in [1, 1] gives 1, in [2, 1] gives 2).
    struct SCase {
        float value, min, max, expected;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f},   {1.0f, 0.0f, 1.0f, 1.0f},     {-5.0f, -5.0f, 5.0f, -5.0f},
        {5.0f, -5.0f, 5.0f, 5.0f},  {100.0f, 0.0f, 1.0f, 1.0f},   {NAN, 0.0f, 1.0f, 0.0f},
        {0.7f, 1.0f, 1.0f, 1.0f},   {0.7f, 2.0f, 1.0f, 2.0f},
    };
    for (const auto& c : cases) {
        CBitStream s;
        s.writeFloat16(c.value, c.min, c.max);
        // -99 lies outside every range, so a read that left the value untouched would be caught.
        float back = -99.0f;
        ASSERT_TRUE(s.readFloat16(back, c.min, c.max));
        EXPECT_FLOAT_EQ(back, c.expected) << c.value << " in [" << c.min << ", " << c.max << "]";
    }
}

// Each hostile stream and a read on it: the read fails and the position does not move.
TEST(BitStream, ShortAndHostileInputFailsWithoutMoving) {
    struct SCase {
        const char* what;
        Bytes bytes;
        // These bits are read before the check, so a case can start its read unaligned, as the u16
        // that is one bit short does.
        size_t skipBits;
        std::function<bool(CBitStream&)> read;
    };
    // Worked inputs: 0x012C asks for 300 string bytes where 2 follow; wide counts 0x80000000 and
    // 0xFFFFFFFF are far beyond the bytes present; 0x04 and 0x06 lead the IPv4 and IPv6 records,
    // each cut short.
    const SCase cases[] = {
        {"bit from nothing", {}, 0, [](CBitStream& s) { bool b; return s.readBit(b); }},
        {"u32 from three bytes", {1, 2, 3}, 0, [](CBitStream& s) { uint32_t v; return s.readUInt32(v); }},
        {"u16 one bit short", {0xFF, 0xFF}, 1, [](CBitStream& s) { uint16_t v; return s.readUInt16(v); }},
        {"u64 from seven bytes", {1, 2, 3, 4, 5, 6, 7}, 0, [](CBitStream& s) { uint64_t v; return s.readUInt64(v); }},
        {"float from two bytes", {0x3F, 0x80}, 0, [](CBitStream& s) { float v; return s.readFloat(v); }},
        {"string length past the end", {0x01, 0x2C, 'a', 'b'}, 0, [](CBitStream& s) { std::string v; return s.readString(v); }},
        {"string length cut off", {0x00}, 0, [](CBitStream& s) { std::string v; return s.readString(v); }},
        {"string whose padding is missing", {0x00, 0x01}, 1, [](CBitStream& s) { std::string v; return s.readString(v); }},
        {"wide string of 2^31 units", {0x80, 0x00, 0x00, 0x00, 0x00, 0x41}, 0,
         [](CBitStream& s) { std::u16string v; return s.readWideString(v); }},
        {"wide string of 2^32-1 units", {0xFF, 0xFF, 0xFF, 0xFF}, 0,
         [](CBitStream& s) { std::u16string v; return s.readWideString(v); }},
        {"wide string with half a unit", {0, 0, 0, 1, 0x41}, 0, [](CBitStream& s) { std::u16string v; return s.readWideString(v); }},
        {"IPv4 address cut off", {0x04, 0xFE, 0xFD}, 0, [](CBitStream& s) { SSystemAddress a; return s.readSystemAddress(a); }},
        {"IPv6 record cut off", {0x06, 1, 2, 3}, 0, [](CBitStream& s) { SSystemAddress a; return s.readSystemAddress(a); }},
    };
    for (const auto& c : cases) {
        CBitStream s(c.bytes.data(), c.bytes.size());
        for (size_t i = 0; i < c.skipBits; ++i) {
            bool b;
            s.readBit(b);
        }
        // Taken after the skipped bits, so the check is that the failing read itself moves
        // nothing.
        const size_t before = s.getReadOffset();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.read(s)) << c.what;
        // The one-second bound means a huge declared count must be refused without work that grows
        // with it.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(s.getReadOffset(), before) << c.what;
    }
}

TEST(BitStream, AddressesOfOtherFamiliesReadAsNothing) {
    // An IPv6 record is skipped whole, so what follows it still reads.
    Bytes v6(1 + 28, 0);
    // Tag 6 followed by 28 bytes: the read fails yet skips the whole record, unlike a truncated
    // record, which stays unread.
    v6[0] = 6;
    v6.push_back(0xAB);
    CBitStream s(v6.data(), v6.size());
    SSystemAddress a;
    EXPECT_FALSE(s.readSystemAddress(a));
    uint8_t after = 0;
    ASSERT_TRUE(s.readUInt8(after));
    EXPECT_EQ(after, 0xAB);

    const Bytes unknown = {9, 0xCD};
    CBitStream u(unknown.data(), unknown.size());
    // An unknown tag consumes only its own byte, so 0xCD is read next.
    EXPECT_FALSE(u.readSystemAddress(a));
    ASSERT_TRUE(u.readUInt8(after));
    EXPECT_EQ(after, 0xCD);
}

TEST(SystemAddress, TextForms) {
    // Text is a dotted host with an optional "|port"; a missing port gives 0, while a port over
    // 65535, an empty or non-numeric port, a name, an empty string and an octet over 255 are
    // refused.
    struct SCase {
        const char* text;
        bool ok;
        uint32_t host;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1|61111", true, 0x7F000001, 61111}, {"10.1.2.3", true, 0x0A010203, 0},
        {"1.2.3.4|65536", false, 0, 0},               {"1.2.3.4|", false, 0, 0},
        {"1.2.3.4|12x", false, 0, 0},                 {"example.com|80", false, 0, 0},
        {"", false, 0, 0},                            {"256.1.1.1|1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SSystemAddress a;
        EXPECT_EQ(SSystemAddress::fromString(c.text, a), c.ok) << c.text;
        // After a refused parse the address is not checked, so nothing is required of it.
        if (c.ok) {
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        }
    }
    // toString gives the same host|port form that fromString accepts.
    EXPECT_EQ((SSystemAddress{0xC0A80001, 19132}).toString(), "192.168.0.1|19132");
}

} // namespace
