// The allocator Box2D is built with: every size gives usable, malloc-aligned memory, and a
// freed large block (a step's solver arrays) is handed out again instead of going back to the
// system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <box2d/box2d.h>

namespace {

TEST(Box2DAlloc, EverySizeIsUsableAndAligned) {
    b2ReleaseCachedMemory();
    for (int32 size : {-1, 0, 1, 100, 32 * 1024 - 1, 32 * 1024, 100000, 1 << 22}) {
        SCOPED_TRACE(size);
        void* p = b2Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        if (size > 0)
            std::memset(p, 0xAB, static_cast<size_t>(size));
        b2Free(p);
    }
    b2Free(nullptr);
    b2ReleaseCachedMemory();
}

TEST(Box2DAlloc, LargeBlocksAreReusedAcrossSteps) {
    b2ReleaseCachedMemory();
    void* first = b2Alloc(150000);
    b2Free(first);
    // A slightly larger array next step still fits the kept block.
    void* again = b2Alloc(151000);
    EXPECT_EQ(again, first);
    // A much smaller request does not tie up the big block.
    b2Free(again);
    void* small = b2Alloc(40000);
    EXPECT_NE(small, first);
    b2Free(small);
    b2ReleaseCachedMemory();
}

// A pile large enough that the solver's arrays leave Box2D's stack allocator: stepping it
// goes through the kept blocks and gives the same result as a fresh world every time.
TEST(Box2DAlloc, WorldsStepTheSameWithKeptBlocks) {
    auto run = [] {
        b2World world(b2Vec2(0, 10));
        b2BodyDef groundDef;
        groundDef.position.Set(0, 1);
        b2PolygonShape ground;
        ground.SetAsBox(20, 1);
        world.CreateBody(&groundDef)->CreateFixture(&ground, 0);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2Body* last = nullptr;
        for (int i = 0; i < 600; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(-15.0f + (i % 30) * 1.05f, -1.0f - (i / 30) * 1.05f);
            last = world.CreateBody(&def);
            last->CreateFixture(&box, 1);
        }
        for (int i = 0; i < 60; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
        return last->GetPosition();
    };
    b2ReleaseCachedMemory();
    b2Vec2 a = run();
    b2Vec2 b = run(); // this one starts with the blocks the first world left
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    b2ReleaseCachedMemory();
}

} // namespace
