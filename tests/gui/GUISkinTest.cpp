/*
 * These tests check the skin's starting colours, sizes and default texts. They also check that
 * writes to indices outside the ranges are ignored. Giving the skin a sprite package takes certain
 * sizes from the frames of named states, and the states created only for measuring are released
 * afterwards. Packages are built in memory from a description with the content test helpers.
 */
#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"
#include "gui/CGUISkin.h"

using namespace marrow::test;
using brindle::gui::CGUISkin;
using brindle::video::CSpritePackage;

// Valid size indices are 0-9 and colour indices 0-19. Writes to 10, 20 and -1 must change nothing,
// while 9 and 19, the last valid indices, take the new values.
TEST(GUISkin, StartsWithTheDefaultsAndIgnoresOutOfRangeWrites) {
    CGUISkin skin;
    EXPECT_EQ(skin.getColor(8), kiln::video::ArgbColor(0xFF000000));
    EXPECT_EQ(skin.getColor(0), kiln::video::ArgbColor(0xFF323232));
    EXPECT_EQ(skin.getColor(18), kiln::video::ArgbColor(0x308080FF));
    EXPECT_EQ(skin.getColor(19), kiln::video::ArgbColor(0x80FFFFFF));
    const int32_t sizes[10] = {14, 18, 15, 18, 500, 200, 80, 30, 0, 0};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(skin.getSize(i), sizes[i]) << i;
    EXPECT_EQ(skin.getDefaultText(0), u"OK");
    EXPECT_EQ(skin.getDefaultText(1), u"Cancel");
    EXPECT_EQ(skin.getDefaultText(2), u"Yes");
    EXPECT_EQ(skin.getDefaultText(3), u"No");
    EXPECT_EQ(skin.getFont(), nullptr);
    EXPECT_EQ(skin.getSpritePackage(), nullptr);

    skin.setSize(10, 1);
    skin.setSize(-1, 1);
    skin.setColor(20, 0x12345678);
    skin.setColor(-1, 0x12345678);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(skin.getSize(i), sizes[i]) << i;
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_NE(skin.getColor(i), kiln::video::ArgbColor(0x12345678)) << i;
    skin.setSize(9, 7);
    skin.setColor(19, 0x12345678);
    skin.setDefaultText(0, u"Fine");
    EXPECT_EQ(skin.getSize(9), 7);
    EXPECT_EQ(skin.getColor(19), kiln::video::ArgbColor(0x12345678));
    EXPECT_EQ(skin.getDefaultText(0), u"Fine");
}

TEST(GUISkin, APackageSetsTheSizesOfItsStates) {
    SPackageDesc desc;
    desc.pageSize = 256;
    desc.frames = {frame(1, patternImage(120, 40)), frame(2, patternImage(16, 90)), frame(3, patternImage(22, 22))};
    desc.states = {state("TextButtonNormal", {1}, {0}, {-1}), state("VerScrollBackground", {2}, {0}, {-1}),
                   state("CheckboxNormal", {3}, {0}, {-1})};
    CSpritePackage* package = loadPackage(buildPackage(desc), "skin.spr", nullptr, 1);
    ASSERT_NE(package, nullptr);
    CGUISkin skin;
    skin.setSpritePackage(package);
    EXPECT_EQ(skin.getSpritePackage(), package);
    // Size 6 and size 7 take the 120×40 frame of `TextButtonNormal`. Size 0 takes the 16-pixel
    // width of `VerScrollBackground`, and size 3 takes the 22 of `CheckboxNormal`.
    EXPECT_EQ(skin.getSize(6), 120);
    EXPECT_EQ(skin.getSize(7), 40);
    EXPECT_EQ(skin.getSize(0), 16);
    EXPECT_EQ(skin.getSize(3), 22);
    // Measuring must leave the package with no tracked states and no cached images.
    EXPECT_EQ(package->getTrackedStateCount(), 0u) << "the states made for measuring are released";
    EXPECT_EQ(package->getCachedImageCount(), 0u);

    // A package without those states leaves the sizes as they are.
    SPackageDesc other;
    other.pageSize = 16;
    other.frames = {frame(1, patternImage(4, 4))};
    other.states = {state("ButtonNormal", {1}, {0}, {-1})};
    CSpritePackage* plain = loadPackage(buildPackage(other));
    ASSERT_NE(plain, nullptr);
    CGUISkin fresh;
    fresh.setSpritePackage(plain);
    // These are the unchanged defaults from the starting size table: 80, 30, 14 and 18.
    EXPECT_EQ(fresh.getSize(6), 80);
    EXPECT_EQ(fresh.getSize(7), 30);
    EXPECT_EQ(fresh.getSize(0), 14);
    EXPECT_EQ(fresh.getSize(3), 18);
    // Setting a null package detaches it.
    fresh.setSpritePackage(nullptr);
    EXPECT_EQ(fresh.getSpritePackage(), nullptr);
    plain->drop();
    package->drop();
}
