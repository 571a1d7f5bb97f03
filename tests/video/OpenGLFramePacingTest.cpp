// A driver whose swap never blocks (the offscreen surface here, vsync off on a software
// rasteriser) would let the game run frames ahead of the drawing without end: memory grows by
// every queued frame and input shows up late. endScene must keep that to two frames.

#include "VideoTestSupport.h"

using namespace videotest;

TEST(OpenGLFramePacing, EndSceneKeepsAtMostTwoFramesInFlight) {
    GLWindow window(512, 512);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    size_t mostInFlight = 0;
    for (int frame = 0; frame < 12; ++frame) {
        d->beginScene(true, true, 0xFF000000);
        // Enough blended fill that drawing a frame takes longer than submitting it.
        for (int i = 0; i < 400; ++i)
            d->draw2DRectangle(ArgbColor(0x40, i % 256, 0x80, 0xFF), Rect2i(i % 7, i % 5, 512 - i % 3, 512));
        d->endScene();
        mostInFlight = std::max(mostInFlight, d->framesInFlight());
        EXPECT_LE(d->framesInFlight(), 2u) << "frame " << frame;
    }
    EXPECT_GE(mostInFlight, 1u); // the frames did overlap with the drawing: the limit was needed
}
