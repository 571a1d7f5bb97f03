// Many sprites of one frame in one call: the frame must be the one that drawing each sprite's
// quad by itself gives, whether the quads go as points or triangles, overlap, cross the
// frame's edge or fill more batches than one.

#include <cmath>
#include <vector>

#include "video/CImage.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

ITexture* patternTexture(CVideoOpenGL* d) {
    CImage image(ECF_A8R8G8B8, Size2i(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, ArgbColor(64 + (x * 29 + y * 43) % 192, (x * 37) % 256, (y * 53) % 256,
                                           (x * 7 + y * 11) % 256));
    d->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return d->addTexture("sprite-batch-pattern", &image);
}

// Sprites spread over the frame and beyond it (some wholly outside, some across its edge):
// turned, scaled from small (points) to large (triangles), some mirrored by a negative x scale,
// in varying colours.
std::vector<S2DSprite> sprites(int count, int width, int height) {
    std::vector<S2DSprite> out;
    for (int i = 0; i < count; ++i) {
        const float x = float((i * 37) % (width + 40)) - 20.f + float(i % 7) * 0.13f;
        const float y = float((i * 53) % (height + 40)) - 20.f + float(i % 5) * 0.21f;
        const float angle = float(i) * 0.37f, scale = i % 11 == 0 ? 3.5f : 0.5f + float(i % 4) * 0.4f;
        const float c = std::cos(angle) * scale, n = std::sin(angle) * scale;
        const float mirror = i % 13 == 0 ? -1.f : 1.f;
        const ArgbColor color(255 - (i * 7) % 128, 255, (i * 31) % 256, 255 - (i * 17) % 200);
        out.push_back({x, y, c * mirror, -n, n * mirror, c, color});
    }
    return out;
}

// Each sprite's quad by itself, mapped as the batch maps it.
void drawOneByOne(CVideoOpenGL* d, ITexture* texture, const Rect2i& source, const Pos2i& offset,
                  const std::vector<S2DSprite>& list) {
    const float x0 = float(offset.x), y0 = float(offset.y);
    const float x1 = x0 + float(source.getWidth()), y1 = y0 + float(source.getHeight());
    for (const S2DSprite& s : list) {
        auto map = [&](float x, float y) { return Pos2f(s.originX + s.xx * x + s.xy * y, s.originY + s.yx * x + s.yy * y); };
        const ArgbColor colors[4] = {s.color, s.color, s.color, s.color};
        d->draw2DImageQuad(texture, map(x0, y0), map(x1, y0), map(x0, y1), map(x1, y1), source, colors, true);
    }
}

} // namespace

TEST(OpenGLSpriteBatch, DrawsTheSamePixelsAsOneQuadPerSprite) {
    constexpr int kWidth = 96, kHeight = 64;
    GLWindow window(kWidth, kHeight);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    ITexture* texture = patternTexture(d);
    ASSERT_TRUE(texture);
    struct Case {
        Rect2i source;
        Pos2i offset;
        int count;
    };
    // More sprites than one batch holds; a source off the texture's corner; an empty source.
    const Case cases[] = {
        {Rect2i(0, 0, 4, 4), Pos2i(-2, -2), 1500},
        {Rect2i(3, 5, 12, 9), Pos2i(-4, -1), 200},
        {Rect2i(5, 2, 5, 9), Pos2i(0, 0), 40},
    };
    for (const Case& c : cases) {
        const std::vector<S2DSprite> list = sprites(c.count, kWidth, kHeight);
        std::vector<uint32_t> frames[2];
        d->beginScene(true, true, 0xFF000000);
        drawOneByOne(d, texture, c.source, c.offset, list);
        frames[0] = d->readPixels(Rect2i(0, 0, kWidth, kHeight));
        d->draw2DRectangle(0xFF000000, Rect2i(0, 0, kWidth, kHeight));
        d->draw2DSprites(texture, c.source, c.offset, list.data(), int32_t(list.size()), true);
        frames[1] = d->readPixels(Rect2i(0, 0, kWidth, kHeight));
        d->endScene();
        int drawn = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            drawn += frames[0][i] != 0xFF000000u;
            ASSERT_EQ(frames[0][i], frames[1][i]) << "pixel " << i % kWidth << "," << i / kWidth;
        }
        if (c.source.getWidth() > 0) {
            EXPECT_GT(drawn, 500) << "the sprites really were drawn";
        }
    }
}
