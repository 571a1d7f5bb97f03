/*
 * Unit tests of the video value types that run without a window: ARGB colours against 16-bit
 * A1R5G5B5 and float colours, the Material defaults and its equality operator, and a Matrix4
 * inverse round trip.
 */
#include <gtest/gtest.h>

#include "video/IGPUProgrammingServices.h"
#include "video/IMaterialRenderer.h"
#include "video/IMeshBuffer.h"
#include "video/IPostProcessingServices.h"
#include "video/IVideoDriver.h"
#include "video/Material.h"
#include "video/VideoDriverFactory.h"
#include "video/VideoTypes.h"

using namespace kiln::video;

// Each case gives an ARGB colour, the 16-bit value it packs to and the colour that value widens
// back to; only the top 5 bits of each channel survive, so 0x12 becomes 0x12 >> 3 = 2 and widens
// to 2 << 3 = 0x10, and any alpha other than 0 (even 0x01) sets the alpha bit, which widens to
// 0xFF.
TEST(ArgbColor, SixteenBitRoundTripKeepsTopBitsAndAlphaFlag) {
    struct Case {
        uint32_t argb;
        uint16_t a1r5g5b5;
        uint32_t widened;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFF, 0xFFF8F8F8},
        {0x01FF0000, 0xFC00, 0xFFF80000},
        {0x0000FF00, 0x03E0, 0x0000F800},
        {0x80123456, 0x8000 | (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | (0x56 >> 3), 0xFF103050},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArgbColor(c.argb).toA1R5G5B5(), c.a1r5g5b5) << std::hex << c.argb;
        EXPECT_EQ(ArgbColor::fromA1R5G5B5(c.a1r5g5b5).color, c.widened) << std::hex << c.argb;
    }
}

// 0.003921569 is 1/255, so red 0x80 gives 128/255, and converting back must yield 0x80 again
// rather than a value off by one from rounding.
TEST(FloatColor, ConvertsChannelsByOneOver255) {
    FloatColor f(ArgbColor(0xFF800000));
    EXPECT_FLOAT_EQ(f.a, 1.f);
    EXPECT_FLOAT_EQ(f.r, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(f.g, 0.f);
    EXPECT_EQ(f.toArgb().color, 0xFF800000u);
}

TEST(Material, DefaultsAndEquality) {
    Material m;
    EXPECT_EQ(m.materialType, 0);
    EXPECT_EQ(m.ambientColor.color, 0xFFFFFFFFu);
    EXPECT_EQ(m.diffuseColor.color, 0xFFFFFFFFu);
    EXPECT_EQ(m.emissiveColor.color, 0u);
    EXPECT_TRUE(m.gouraudShading && m.lighting && m.zBuffer && m.zWriteEnable && m.backfaceCulling &&
                m.bilinearFilter);
    EXPECT_FALSE(m.wireframe || m.clockwiseCull || m.trilinearFilter || m.fogEnable || m.mirrorU || m.mirrorV);
    Material other;
    EXPECT_EQ(m, other);
    // Changing a single field, one float and then one flag, must be enough to make two materials
    // compare unequal.
    other.shininess = 0.5f;
    EXPECT_NE(m, other);
    other = m;
    other.mirrorV = true;
    EXPECT_NE(m, other);
}

// Rotation and translation together make a matrix with both parts set; mapping a point through it
// and then through its inverse must return the point within 1e-4.
TEST(Matrix4, InverseOfTransformUndoesIt) {
    Matrix4 t;
    t.setRotationDegrees({10, 20, 30});
    t.setTranslation({1, 2, 3});
    Matrix4 inv;
    ASSERT_TRUE(t.getInverse(inv));
    Vec3f p = inv.transformPoint(t.transformPoint({5, -6, 7}));
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, -6, 1e-4);
    EXPECT_NEAR(p.z, 7, 1e-4);
}
