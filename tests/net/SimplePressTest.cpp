/*
 * Checks CSimplePress on small hand-made inputs byte for byte, then on round trips over many
 * calls, on the table carried from one call to the next, and on refusing output beyond a capacity.
 * The decode helper fills its buffer beforehand and maps any refusal to a marker that no expected
 * output in these tests equals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/CSimplePress.h"

using kiln::algo::CSimplePress;

namespace {

// The buffer is 16 bytes larger than the capacity given to decompress and is cut to the returned
// length.
std::vector<uint8_t> decode(CSimplePress& press, const std::vector<uint8_t>& in, int capacity = 32768) {
    std::vector<uint8_t> out(capacity + 16, 0xCD);
    const int n = press.decompress(out.data(), in.data(), static_cast<int>(in.size()), capacity);
    if (n < 0)
        return {0xEE, 0xEE, 0xEE}; // marks a refusal distinctly from any decode in these tests
    out.resize(n);
    return out;
}

} // namespace

// Each case uses a fresh object, so every guess starts from an empty table. Going by these cases,
// a set flag bit takes a byte from the table, a clear bit takes the next input byte as a literal,
// and decoding stops where the input ends.
TEST(SimplePress, DecodesTheDocumentedSmallInputs) {
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"empty input", {}, {}},
        {"flag byte 0 alone", {0x00}, {}},
        {"flag byte FF alone gives 8 table bytes", {0xFF}, std::vector<uint8_t>(8, 0)},
        {"four equal bytes", {0x08, 7, 7, 7}, {7, 7, 7, 7}},
        {"literals then a short group", {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"trailing all-guess flag after the last literal",
         {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF},
         // the guesses replay what the table learnt: after two zeros the hashes of the start
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        CSimplePress press;
        EXPECT_EQ(decode(press, c.in), c.out) << c.what;
    }
}

// Traced for v: flag 0x08 has bits 0 to 2 clear, so v, v, v are literals. Bit 3 is set, so the
// fourth v comes from the table learnt while decoding the first three. A fresh receiver must do
// the same.
TEST(SimplePress, CompressesFourEqualBytesToFlagAndThreeLiterals) {
    for (int v : {1, 0x41, 0xFF}) {
        CSimplePress sender;
        const std::vector<uint8_t> data(4, static_cast<uint8_t>(v));
        std::vector<uint8_t> packed;
        sender.compress(packed, data.data(), 4);
        const std::vector<uint8_t> expected = {0x08, static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                                               static_cast<uint8_t>(v)};
        EXPECT_EQ(packed, expected) << v;
        CSimplePress receiver;
        EXPECT_EQ(decode(receiver, packed), data) << v;
    }
}

TEST(SimplePress, TableCarriesOverBetweenCalls) {
    CSimplePress press;
    const std::vector<uint8_t> teach = {0x00, 'a', 'b', 'c'};
    EXPECT_EQ(decode(press, teach), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // All guesses: the first time the table knows 'a' at hash 0 and 'b' after 'a' ...
    const std::vector<uint8_t> guess = {0x07};
    EXPECT_EQ(decode(press, guess), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // ... while a fresh object guesses zeros from the same input.
    CSimplePress fresh;
    EXPECT_EQ(decode(fresh, guess), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(SimplePress, RoundTripsSequencesOfCallsWithPersistentTables) {
    // A fixed seed makes the 200 lengths and the random contents the same on every run.
    std::mt19937 rng(1234);
    CSimplePress sender, receiver;
    for (int call = 0; call < 200; ++call) {
        const int len = 1 + static_cast<int>(rng() % 3000);
        std::vector<uint8_t> data(len);
        const bool repetitive = call % 2 == 0;
        for (int i = 0; i < len; ++i)
            data[i] = repetitive ? static_cast<uint8_t>("game state "[i % 11]) : static_cast<uint8_t>(rng());
        std::vector<uint8_t> packed;
        sender.compress(packed, data.data(), len);
        // decodedLength must predict the output length from the packed bytes alone, before any
        // decoding.
        ASSERT_EQ(CSimplePress::decodedLength(packed.data(), static_cast<int>(packed.size())), len) << call;
        ASSERT_EQ(decode(receiver, packed), data) << call;
        // Call 0 is left out because it is the first call, made while both tables are still fresh.
        if (repetitive && call > 0) {
            EXPECT_LT(packed.size(), data.size() / 2) << call;
        }
    }
    // Encoding and decoding must update the tables in the same way, or later calls would decode
    // wrongly.
    EXPECT_EQ(std::memcmp(sender.getTable(), receiver.getTable(), CSimplePress::TABLE_SIZE), 0);
}

TEST(SimplePress, RefusesOutputBeyondTheCapacityWithoutTouchingAnything) {
    // 5000 all-guess groups decode to 40000 bytes, more than the 32768-byte unpack buffer.
    std::vector<uint8_t> bomb(5000, 0xFF);
    CSimplePress press;
    std::vector<uint8_t> out(32768 + 64, 0xCD);
    EXPECT_EQ(press.decompress(out.data(), bomb.data(), static_cast<int>(bomb.size()), 32768), -1);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xCD);

    // Literal data that overflows by one byte is refused too, and leaves the table clean.
    std::vector<uint8_t> literals;
    // 4097 groups, each a 0x00 flag and 8 literals, decode to 4097 * 8 = 32776 bytes, which is 8
    // over the capacity.
    for (int g = 0; g < 4097; ++g) {
        literals.push_back(0x00);
        for (int k = 0; k < 8; ++k)
            literals.push_back(static_cast<uint8_t>(g + k + 1));
    }
    EXPECT_EQ(CSimplePress::decodedLength(literals.data(), static_cast<int>(literals.size())), 32776);
    EXPECT_EQ(press.decompress(out.data(), literals.data(), static_cast<int>(literals.size()), 32768), -1);
    // Matching a fresh table shows that the refused call learnt nothing.
    CSimplePress fresh;
    EXPECT_EQ(std::memcmp(press.getTable(), fresh.getTable(), CSimplePress::TABLE_SIZE), 0);

    // Exactly the capacity is fine.
    literals.resize(literals.size() - 9);
    EXPECT_EQ(press.decompress(out.data(), literals.data(), static_cast<int>(literals.size()), 32768), 32768);
}
