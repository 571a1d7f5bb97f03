// Small textured quads go to the GPU as single points that the fragment program maps back to
// texture coordinates. Whatever the rotation, scale, mirroring or target, the frame must be the
// one the two-triangle path draws.

#include <cmath>
#include <cstdlib>

#include "video/CImage.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

struct QuadCase {
    float centreX, centreY, angle, scale;
    Rect2i source;
    bool mirrored, useAlpha;
    uint32_t color;
    float width = 0, height = 0; // on screen; 0: the source's size times the scale
};

// Every quad is at most 16 pixels across (the point size limit); some overlap, some cross the
// frame's edge with their centre outside it, one is exactly pixel-aligned.
const QuadCase kQuads[] = {
    {20.f, 20.f, 0.f, 1.f, Rect2i(0, 0, 4, 4), false, true, 0xFFFFFFFF},
    {40.5f, 20.25f, 0.3f, 1.f, Rect2i(0, 0, 4, 4), false, true, 0xFFFFFFFF},
    {60.f, 21.f, 0.785398f, 2.f, Rect2i(4, 0, 8, 4), false, true, 0xFFFFFFFF},
    {80.3f, 20.7f, 2.5f, 2.5f, Rect2i(0, 4, 5, 9), true, true, 0xC0FF8040},
    {100.f, 22.f, 4.0f, 1.5f, Rect2i(2, 2, 10, 8), false, false, 0xFFFFFFFF},
    {103.f, 25.f, 1.2f, 1.f, Rect2i(8, 8, 16, 16), true, true, 0x80FFFFFF},
    {-1.f, 30.f, 0.2f, 2.f, Rect2i(0, 0, 6, 6), false, true, 0xFFFFFFFF},
    {63.5f, 63.f, 0.9f, 1.f, Rect2i(0, 0, 12, 3), false, true, 0xFFFFFFFF},
    {30.f, 45.f, 5.9f, 0.5f, Rect2i(0, 0, 16, 16), false, true, 0xFF20FF20},
    {115.f, 45.f, 0.4f, 1.f, Rect2i(5, 2, 5, 9), false, true, 0xFFFFFFFF, 6.f, 7.f}, // empty source
};

// Texels that all differ from their neighbours, with varying alpha.
ITexture* patternTexture(CVideoOpenGL* d) {
    CImage image(ECF_A8R8G8B8, Size2i(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, ArgbColor(96 + (x * 23 + y * 41) % 160, (x * 37) % 256, (y * 53) % 256,
                                           (x * 7 + y * 11) % 256));
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return d->addTexture("point-quad-pattern", &image);
}

void drawQuads(CVideoOpenGL* d, ITexture* texture) {
    for (const QuadCase& q : kQuads) {
        const float hw = (q.width > 0 ? q.width : q.source.getWidth() * q.scale) * 0.5f;
        const float hh = (q.height > 0 ? q.height : q.source.getHeight() * q.scale) * 0.5f;
        const float c = std::cos(q.angle), s = std::sin(q.angle);
        auto corner = [&](float x, float y) { return Pos2f(q.centreX + x * c - y * s, q.centreY + x * s + y * c); };
        const float left = q.mirrored ? hw : -hw, right = -left;
        const ArgbColor colors[4] = {q.color, q.color, q.color, q.color};
        d->draw2DImageQuad(texture, corner(left, -hh), corner(right, -hh), corner(left, hh), corner(right, hh),
                           q.source, colors, q.useAlpha);
    }
}

// Draws the cases with and without points into the current target and counts the pixels whose
// channels differ by more than 2 (rounding of the texture coordinates).
int differingPixels(CVideoOpenGL* d, ITexture* texture, const Rect2i& area, uint32_t background) {
    std::vector<uint32_t> frames[2];
    for (int points = 0; points < 2; ++points) {
        d->setSmallQuadsAsPoints(points == 1);
        d->draw2DRectangle(background, area);
        drawQuads(d, texture);
        frames[points] = d->readPixels(area);
    }
    d->setSmallQuadsAsPoints(true);
    int differing = 0, drawn = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
        drawn += frames[0][i] != background;
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((frames[0][i] >> shift) & 0xFF) - int((frames[1][i] >> shift) & 0xFF)) > 2) {
                ++differing;
                break;
            }
    }
    EXPECT_GT(drawn, 300); // the quads really were drawn
    return differing;
}

} // namespace

TEST(OpenGLPointQuads, DrawTheSamePixelsAsTriangles) {
    GLWindow window(128, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* texture = patternTexture(d);
    ASSERT_TRUE(texture);
    d->beginScene(true, true, 0xFF000000);
    EXPECT_LE(differingPixels(d, texture, Rect2i(0, 0, 128, 64), 0xFF000000), 2);
    d->endScene();
}

TEST(OpenGLPointQuads, DrawTheSamePixelsIntoARenderTarget) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* texture = patternTexture(d);
    ITexture* target = d->addRenderTargetTexture(Size2i(128, 64));
    ASSERT_TRUE(texture && target);
    d->beginScene(true, true, 0xFF000000);
    ASSERT_TRUE(d->setRenderTarget(target, true, true, 0xFF000000));
    EXPECT_LE(differingPixels(d, texture, Rect2i(0, 0, 128, 64), 0xFF102030), 2);
    EXPECT_TRUE(d->setRenderTarget(nullptr, false, false, 0));
    d->endScene();
    target->drop();
}
