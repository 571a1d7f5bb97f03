// Damaged and hostile package files: every one must fail cleanly (or load what is really
// there), never read past the file or allocate what the file cannot hold.
#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"
#include "video/content/ISpriteAnimationState.h"

using namespace marrow::test;
using brindle::video::CSpritePackage;

namespace {

std::vector<uint8_t> samplePackage(int32_t version) {
    SPackageDesc desc;
    desc.version = version;
    desc.pageSize = 8;
    desc.frames = {frame(1, patternImage(4, 4)), frame(2, patternImage(3, 5))};
    SPieceDesc piece;
    piece.id = 100001;
    piece.columns = 2;
    piece.frameIds = {1, 2};
    desc.pieces.push_back(piece);
    desc.states = {state("idle", {1, 2, 100001}, {1, 1, -2}, {50, 50, -1})};
    return buildPackage(desc);
}

void putInt(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}

} // namespace

TEST(SpritePackageBadInput, EveryTruncationFails) {
    for (int32_t version = 0; version <= 3; ++version) {
        const std::vector<uint8_t> full = samplePackage(version);
        CSpritePackage* whole = loadPackage(full);
        ASSERT_NE(whole, nullptr);
        whole->drop();
        for (size_t n = 0; n < full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            CSpritePackage* p = loadPackage(cut);
            EXPECT_EQ(p, nullptr) << "version " << version << ", " << n << " of " << full.size() << " bytes";
            if (p)
                p->drop();
        }
    }
}

TEST(SpritePackageBadInput, LyingHeadersAndRecordsFail) {
    const std::vector<uint8_t> good = samplePackage(3);
    const size_t records = 28 + 8 * 8 * 4; // one RGBA page of 8 x 8
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"negative version", 0, -1},
        {"negative page size", 4, -8},
        {"page size whose square overflows", 4, 0x10000000},
        {"page type out of range", 8, 9},
        {"pages beyond the file", 12, 1000},
        {"page count in the billions", 12, 0x7FFFFFFF},
        {"negative page count", 12, -1},
        {"frame count in the billions", 16, 0x7FFFFFFF},
        {"one frame more than written", 16, 3},
        {"negative frame count", 16, -3},
        {"piece-image count in the billions", 20, 0x7FFFFFFF},
        {"state count in the billions", 24, 0x7FFFFFFF},
        {"state count one too many", 24, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        putInt(bad, c.at, c.value);
        CSpritePackage* p = loadPackage(bad);
        EXPECT_EQ(p, nullptr) << c.what;
        if (p)
            p->drop();
    }

    // The piece count of the first piece image and the step count of the state, in the billions.
    // Frame records of version 3 without their names are 48 bytes; the names are "frame1\0" and
    // "frame2\0".
    const size_t pieceRecord = records + 2 * (48 + 7);
    const size_t pieceCount = pieceRecord + 12 + 4 + 16 + 4; // "piece100001\0", id, offsets, columns
    const size_t stateRecord = pieceCount + 4 + 2 * (48 + 7);
    const size_t stepCount = stateRecord + 5;
    ASSERT_EQ(good[pieceRecord], 'p');
    ASSERT_EQ(good[stateRecord], 'i');
    for (size_t at : {pieceCount, stepCount}) {
        std::vector<uint8_t> bad = good;
        putInt(bad, at, 0x40000000);
        CSpritePackage* p = loadPackage(bad);
        EXPECT_EQ(p, nullptr) << "count at " << at;
        if (p)
            p->drop();
    }

    // A state name that runs to the end of the file without a terminator.
    std::vector<uint8_t> unterminated(good.begin(), good.begin() + long(stateRecord));
    unterminated.insert(unterminated.end(), 40, 'x');
    CSpritePackage* p = loadPackage(unterminated);
    EXPECT_EQ(p, nullptr);
    if (p)
        p->drop();
}

TEST(SpritePackageBadInput, OutOfRangeIdsAndPagesGiveNoImageOrTexture) {
    std::vector<uint8_t> bytes = samplePackage(3);
    const size_t records = 28 + 8 * 8 * 4;
    // Frame 1 on page 99 and with a width in the billions.
    putInt(bytes, records + 7 + 4 + 16, 99);
    putInt(bytes, records + 7 + 4 + 16 + 4 + 8, 0x7FFFFFF0);
    CSpritePackage* p = loadPackage(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPageTexture(99), nullptr);
    EXPECT_EQ(p->getPageTexture(-1), nullptr);
    kiln::video::ISpriteAnimationState* s = p->createStateByName("idle");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(0), nullptr);
    s->draw(kiln::Pos2i(0, 0), nullptr, 0xFFFFFFFF);
    s->release();
    p->drop();
}
