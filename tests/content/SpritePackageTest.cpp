// Sprite package loading, images, states and the tracked-state list, on packages written by the
// content tools' writer. These need no video driver: without one, pages simply have no texture.
#include <cmath>

#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"
#include "io/CMemReadFile.h"
#include "io/CMemWriteFile.h"
#include "video/content/CSpriteAnimationState.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CSpriteAnimationState;
using brindle::video::CSpritePackage;

namespace {

// One 8 x 4 frame with offset (2, 3), adjust (10, 20) and full size (50, 60).
SPackageDesc adjustedFramePackage(int32_t version) {
    SPackageDesc desc;
    desc.version = version;
    desc.pageSize = 16;
    // Frame 7: 8 x 4 with offset (2, 3).
    SFrameDesc f = frame(7, patternImage(8, 4), 2, 3);
    f.adjustX = 10;
    f.adjustY = 20;
    f.fullWidth = 50;
    f.fullHeight = 60;
    desc.frames.push_back(f);
    // The one step lasts 100 ms with offset 0, so the state stays on its only step.
    desc.states.push_back(state("walk", {7}, {0}, {100}));
    return desc;
}

} // namespace

TEST(SpritePackage, VersionsZeroToThreeLoadWithTheirOffsetAndSizeRules) {
    struct Case {
        int32_t version;
        Pos2i offset;
        Size2i fullSize;
    };
    // The adjust pair exists from version 2, the full size in version 3 only.
    const Case cases[] = {
        {0, {2, 3}, {8, 4}},
        {1, {2, 3}, {8, 4}},
        {2, {12, 23}, {8, 4}},
        {3, {12, 23}, {50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CSpritePackage* p = loadPackage(buildPackage(adjustedFramePackage(c.version)));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getVersion(), c.version);
        ISpriteAnimationImage* image = p->getImage(7);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getOffset(), c.offset);
        EXPECT_EQ(image->getBaseOffset(), Pos2i(2, 3));
        EXPECT_EQ(image->getFullSize(), c.fullSize);
        EXPECT_EQ(image->getSize(), Size2i(8, 4));
        EXPECT_EQ(image->getSourceRect().getSize(), Size2i(8, 4));
        image->release();
        p->drop();
    }
}

TEST(SpritePackage, VersionFourAndUnknownPageTypesAreRefused) {
    std::vector<uint8_t> bytes = buildPackage(adjustedFramePackage(3));
    CSpritePackage* unpatched = loadPackage(bytes);
    ASSERT_NE(unpatched, nullptr);
    unpatched->drop();
    std::vector<uint8_t> v4 = bytes;
    // Header fields are little-endian int32s, so byte 0 is the low byte of the version and byte 8
    // is the low byte of the page type.
    v4[0] = 4;
    EXPECT_EQ(loadPackage(v4), nullptr);
    std::vector<uint8_t> type4 = bytes;
    type4[8] = 4;
    EXPECT_EQ(loadPackage(type4), nullptr);
}

TEST(SpritePackage, FramesAreFoundByIdWhateverTheirFileOrder) {
    SPackageDesc desc;
    desc.pageSize = 32;
    // Frames are written with id 5 before id 3, so a lookup that went by file position would mix
    // them up.
    desc.frames = {frame(5, patternImage(4, 4)), frame(3, patternImage(6, 2))};
    desc.pieces.push_back({});
    desc.pieces[0].id = 100007;
    desc.pieces[0].frameIds = {5};
    CSpritePackage* p = loadPackage(buildPackage(desc));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->findFrame(3), nullptr);
    ASSERT_NE(p->findFrame(5), nullptr);
    EXPECT_EQ(p->findFrame(3)->source.getSize(), Size2i(6, 2));
    EXPECT_EQ(p->findFrame(5)->source.getSize(), Size2i(4, 4));
    EXPECT_EQ(p->findFrame(4), nullptr);
    EXPECT_NE(p->findPieceImage(100007), nullptr);
    // Id 4 is no frame, and 100008 is no piece image, so neither gives an image.
    EXPECT_EQ(p->getImage(4), nullptr);
    EXPECT_EQ(p->getImage(100008), nullptr);
    p->drop();
}

TEST(SpritePackage, PageNamesCarryTheIndexAndTheFileName) {
    SPackageDesc desc;
    desc.pageSize = 8;
    // Each 8 x 8 frame fills an 8 x 8 page, so the two frames need two pages.
    desc.frames = {frame(1, patternImage(8, 8)), frame(2, patternImage(8, 8))};
    CSpritePackage* p = loadPackage(buildPackage(desc), "sprites/hero.spr");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPageNames(), (std::vector<stringc>{"0#sprites/hero.spr", "1#sprites/hero.spr"}));
    // With no driver the pages are named but never loaded.
    EXPECT_FALSE(p->isPageLoaded(1));
    p->drop();
}

TEST(SpritePackage, StatesKeepFileOrderAndAreFoundByNameOrNumber) {
    SPackageDesc desc;
    desc.pageSize = 16;
    desc.frames = {frame(1, patternImage(2, 2))};
    desc.states = {state("12abc", {1}, {0}, {10}), state("walk", {1}, {0}, {10}), state("12", {1}, {0}, {10}),
                   state("walker", {1}, {0}, {10})};
    CSpritePackage* p = loadPackage(buildPackage(desc));
    ASSERT_NE(p, nullptr);
    // getStateNames lists the states in file order. hasState below wants the whole name, so "wal"
    // is not found.
    EXPECT_EQ(p->getStateNames(), (std::vector<stringc>{"12abc", "walk", "12", "walker"}));
    EXPECT_TRUE(p->hasState("walk"));
    EXPECT_FALSE(p->hasState("wal"));
    // By number: the first state whose name reads as 12 is "12abc".
    ISpriteAnimationState* s = p->createStateByNumber(12);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<CSpriteAnimationState*>(s)->getRecord()->name, "12abc");
    s->release();
    // A name without digits has the number 0.
    s = p->createStateByNumber(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<CSpriteAnimationState*>(s)->getRecord()->name, "walk");
    s->release();
    s = p->createStateByName("walker");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<CSpriteAnimationState*>(s)->getRecord()->name, "walker");
    s->release();
    // Names are matched with case, so "Walk" finds nothing.
    EXPECT_EQ(p->createStateByName("Walk"), nullptr);
    EXPECT_EQ(p->createStateByNumber(99), nullptr);
    p->drop();
}

TEST(SpritePackage, ImagesAreSharedThroughTheCacheUntilTheLastRelease) {
    SPackageDesc desc;
    desc.pageSize = 16;
    desc.frames = {frame(1, patternImage(2, 2))};
    CSpritePackage* p = loadPackage(buildPackage(desc));
    ASSERT_NE(p, nullptr);
    ISpriteAnimationImage* a = p->getImage(1);
    ISpriteAnimationImage* b = p->getImage(1);
    EXPECT_EQ(a, b);
    // Both lookups hand back the same cached image, with one reference each.
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(p->getCachedImageCount(), 1u);
    a->release();
    // The cache entry lasts until the last reference is released.
    EXPECT_EQ(p->getCachedImageCount(), 1u);
    b->release();
    EXPECT_EQ(p->getCachedImageCount(), 0u);
    p->drop();
}

namespace {

// Three frames and states over them; durations in milliseconds.
CSpritePackage* statePackage(int option = 0) {
    SPackageDesc desc;
    desc.pageSize = 16;
    desc.frames = {frame(1, patternImage(2, 2)), frame(2, patternImage(3, 3)), frame(3, patternImage(4, 4))};
    desc.states = {
        state("loop", {1, 2, 3}, {1, 1, -2}, {100, 200, 300}),
        state("stop", {1, 2, 3}, {1, 1, 0}, {100, 100, 100}),
        state("forever", {1, 2}, {1, -1}, {-1, -5}),
        state("jump", {1, 2, 3}, {7, 0, 0}, {100, 100, 100}),
        state("holes", {1, 42, 3}, {1, 1, -2}, {100, 100, 100}),
        state("empty", {}, {}, {}),
    };
    // option is handed on to loadPackage. Option 1 gives a tracking package, as the tracked-state
    // test checks.
    return loadPackage(buildPackage(desc), "states.spr", nullptr, option);
}

CSpriteAnimationState* create(CSpritePackage* p, const char* name) {
    return static_cast<CSpriteAnimationState*>(p->createStateByName(name));
}

} // namespace

TEST(SpriteAnimationState, UpdateTakesOneStepPerCallAndCarriesTheOvershoot) {
    CSpritePackage* p = statePackage();
    ASSERT_NE(p, nullptr);
    CSpriteAnimationState* s = create(p, "loop");
    EXPECT_EQ(s->getStepIndex(), 0);
    // The first step's 100 ms is kept in seconds.
    EXPECT_FLOAT_EQ(s->getTimeLeft(), 0.1f);
    EXPECT_FALSE(s->update(0.05f));
    EXPECT_EQ(s->getStepIndex(), 0);
    // Far more than the step: still one step, and the overshoot is taken off the next one.
    EXPECT_FALSE(s->update(0.45f));
    EXPECT_EQ(s->getStepIndex(), 1);
    // 0.05 - 0.45 = -0.4 left on step 0. Moving on gives step 1 its 0.2 minus the 0.4 overshoot,
    // which is -0.2.
    EXPECT_NEAR(s->getTimeLeft(), 0.2f - 0.4f, 1e-6);
    EXPECT_FALSE(s->update(0.f));
    // With time still negative, a zero update moves on once more: step 2 gets 0.3 - 0.2 = 0.1.
    EXPECT_EQ(s->getStepIndex(), 2);
    EXPECT_NEAR(s->getTimeLeft(), 0.1f, 1e-6);
    // Offset -2 leads back to step 0: the wrap is reported.
    EXPECT_TRUE(s->update(0.15f));
    EXPECT_EQ(s->getStepIndex(), 0);
    // 0.1 - 0.15 = -0.05, and step 0's 0.1 minus 0.05 leaves 0.05.
    EXPECT_NEAR(s->getTimeLeft(), 0.05f, 1e-6);
    s->reset();
    EXPECT_EQ(s->getStepIndex(), 0);
    // reset goes back to the first step with its full duration.
    EXPECT_FLOAT_EQ(s->getTimeLeft(), 0.1f);
    s->release();
    p->drop();
}

TEST(SpriteAnimationState, PausedStopsAndOffsetsAreClamped) {
    CSpritePackage* p = statePackage();
    ASSERT_NE(p, nullptr);

    CSpriteAnimationState* s = create(p, "loop");
    s->setFlag(ESSF_PAUSED, true);
    EXPECT_TRUE(s->hasFlags(ESSF_PAUSED));
    // A paused update of 10 s changes neither the step nor the time left.
    EXPECT_FALSE(s->update(10.f));
    EXPECT_EQ(s->getStepIndex(), 0);
    EXPECT_FLOAT_EQ(s->getTimeLeft(), 0.1f);
    s->setFlag(ESSF_PAUSED, false);
    EXPECT_FALSE(s->hasFlags(ESSF_PAUSED));
    s->release();

    // A last offset of 0 stays on the last step without reporting a wrap.
    s = create(p, "stop");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(s->update(0.1f));
    // Five updates of 0.1 s each: two move from step 0 to 1 to 2, and the rest stay on step 2.
    EXPECT_EQ(s->getStepIndex(), 2);
    s->release();

    // Negative durations last for ever.
    s = create(p, "forever");
    EXPECT_FALSE(s->update(3600.f));
    EXPECT_FALSE(s->update(3600.f));
    // Step 0 of "forever" has duration -1, so even two hours never end it.
    EXPECT_EQ(s->getStepIndex(), 0);
    s->release();

    // An offset past the end lands on the last image.
    s = create(p, "jump");
    EXPECT_FALSE(s->update(0.1f));
    // The offset of 7 from step 0 points past step 2, so the state goes to step 2.
    EXPECT_EQ(s->getStepIndex(), 2);
    s->release();

    // Unknown image ids are left out of the image list.
    s = create(p, "holes");
    // Ids 1 and 3 are found and 42 is not, which leaves two images out of three steps.
    EXPECT_EQ(s->getImageCount(), 2);
    s->release();

    // A state without steps never moves and draws nothing.
    s = create(p, "empty");
    EXPECT_EQ(s->getImageCount(), 0);
    EXPECT_FALSE(s->update(1.f));
    s->draw(Pos2i(0, 0), nullptr, 0xFFFFFFFF);
    s->release();
    p->drop();
}

TEST(SpriteAnimationState, GettersOfMissingImagesGiveTheDefaults) {
    CSpritePackage* p = statePackage();
    ASSERT_NE(p, nullptr);
    CSpriteAnimationState* s = create(p, "loop");
    // Index 1 is frame 2, which is 3 x 3.
    EXPECT_EQ(s->getSize(1), Size2i(3, 3));
    // -1 and 3 lie outside the three images, so each getter gives its default.
    for (int32_t i : {-1, 3}) {
        EXPECT_EQ(s->getOffset(i), Pos2i(0, 0));
        EXPECT_EQ(s->getBaseOffset(i), Pos2i(0, 0));
        EXPECT_EQ(s->getSize(i), Size2i(1, 1));
        EXPECT_EQ(s->getFullSize(i), Size2i(1, 1));
        EXPECT_EQ(s->getTexture(i), nullptr);
        EXPECT_EQ(s->getSourceRect(i), Rect2i(0, 0, 0, 0));
    }
    s->release();
    p->drop();
}

TEST(SpriteAnimationState, SaveAndLoadRoundTripWithTheIndexWrapped) {
    CSpritePackage* p = statePackage();
    ASSERT_NE(p, nullptr);
    CSpriteAnimationState* s = create(p, "loop");
    s->update(0.1f);
    // Flag bit 4 is set along with ESSF_PAUSED to check that other flag bits survive the round
    // trip too.
    s->setFlag(ESSF_PAUSED | 4, true);
    io::CMemWriteFile out;
    ASSERT_TRUE(s->save(&out));
    // Three 32-bit values make up the 12 bytes written.
    ASSERT_EQ(out.getSize(), 12);
    // Saving or loading with no file fails.
    EXPECT_FALSE(s->save(nullptr));
    EXPECT_FALSE(s->load(nullptr));

    CSpriteAnimationState* t = create(p, "loop");
    io::CMemReadFile in(out.getBuffer(), out.getSize(), false);
    ASSERT_TRUE(t->load(&in));
    EXPECT_EQ(t->getStepIndex(), 1);
    EXPECT_FLOAT_EQ(t->getTimeLeft(), s->getTimeLeft());
    EXPECT_TRUE(t->hasFlags(ESSF_PAUSED | 4));

    // An index from elsewhere is taken modulo the image count.
    const int32_t record[3] = {0, 7, 0};
    io::CMemReadFile in2(record, sizeof(record), false);
    ASSERT_TRUE(t->load(&in2));
    // The middle value, 7, is read as the step index: 7 mod 3 images = 1.
    EXPECT_EQ(t->getStepIndex(), 1);
    s->release();
    t->release();
    p->drop();
}

TEST(SpritePackage, TrackedStatesAreUpdatedRemovedAndEndWithThePackage) {
    CSpritePackage* p = statePackage(1);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->isTracking());
    CSpriteAnimationState* a = create(p, "loop");
    CSpriteAnimationState* b = create(p, "stop");
    // This state is neither kept nor released here; the package is left to end it when dropped.
    create(p, "forever"); // left for the package to end
    EXPECT_EQ(p->getTrackedStateCount(), 3u);
    p->updateStates(0.1f);
    // One updateStates call of 0.1 s moves each tracked state past its 100 ms first step.
    EXPECT_EQ(a->getStepIndex(), 1);
    EXPECT_EQ(b->getStepIndex(), 1);
    p->removeState(a);
    EXPECT_EQ(p->getTrackedStateCount(), 2u);
    b->release();
    // Releasing a tracked state also takes it off the tracked list.
    EXPECT_EQ(p->getTrackedStateCount(), 1u);
    // Only "forever" is still tracked, and it uses frames 1 and 2, so frame 3's cache entry is
    // gone.
    EXPECT_EQ(p->getCachedImageCount(), 2u) << "the remaining state holds frames 1 and 2";
    // Dropping the package ends the one state still tracked.
    p->drop(); // ends "forever"; the sanitizer builds would flag a leak or a double free
}

TEST(SpritePackage, UntrackedStatesOutlivingThePackageAreDetached) {
    // Option 0 gives a package that does not track its states, so the state below outlives the
    // package.
    CSpritePackage* p = statePackage(0);
    ASSERT_NE(p, nullptr);
    CSpriteAnimationState* s = create(p, "loop");
    EXPECT_EQ(p->getTrackedStateCount(), 0u);
    p->drop();
    // After the drop, the state has no images; it does not move and draws nothing.
    EXPECT_EQ(s->getImageCount(), 0);
    EXPECT_FALSE(s->update(1.f));
    s->draw(Pos2i(0, 0), nullptr, 0xFFFFFFFF);
    s->release();
}

TEST(SpriteAnimationImageBundle, FivePiecesInTwoColumnsMakeThreeRows) {
    SPackageDesc desc;
    desc.pageSize = 64;
    for (int32_t i = 1; i <= 5; ++i) {
        SFrameDesc f = frame(i, patternImage(10, 6, uint32_t(i)));
        f.hidden = true;
        desc.frames.push_back(f);
    }
    SPieceDesc piece;
    piece.id = 100000;
    piece.columns = 2;
    piece.frameIds = {1, 2, 3, 4, 5};
    desc.pieces.push_back(piece);
    CSpritePackage* p = loadPackage(buildPackage(desc));
    ASSERT_NE(p, nullptr);
    // Hidden frames are left out of getFrames and live only inside the piece image.
    EXPECT_TRUE(p->getFrames().empty()) << "hidden frames live only in the piece image";
    ISpriteAnimationImage* image = p->getImage(100000);
    ASSERT_NE(image, nullptr);
    // Two columns of 10 and three rows of 6 (five pieces, rounded up) give 20 x 18.
    EXPECT_EQ(image->getSize(), Size2i(20, 18));
    EXPECT_EQ(image->getFullSize(), Size2i(20, 18));
    // The source rectangle is that of one 10 x 6 piece, not of the whole image.
    EXPECT_EQ(image->getSourceRect().getSize(), Size2i(10, 6));
    image->release();
    p->drop();
}
