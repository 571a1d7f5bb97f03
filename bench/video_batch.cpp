// The 2D batch: quads per second through draw2DImageQuad with one texture, on the OpenGL
// driver over SDL's offscreen video driver. Each iteration draws N quads and flushes them, as a
// frame would (without presenting). The counter "quads/s" is the figure to compare.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>

#include "video/CImage.h"
#include "video/CVideoOpenGL.h"

using namespace kiln;
using namespace kiln::video;

namespace {

struct Context {
    SDL_Window* window = nullptr;
    brindle::video::CVideoOpenGL* driver = nullptr;
    ITexture* texture = nullptr;

    Context() {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return;
        driver = new brindle::video::CVideoOpenGL(nullptr, Size2i(800, 600), window, false, false, false);
        if (!driver->isInitialized())
            return;
        brindle::video::CImage image(ECF_A8R8G8B8, Size2i(32, 32));
        image.fill(0x80FFFFFF);
        driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
        texture = driver->addTexture("sprite", &image);
    }
    ~Context() {
        if (driver)
            driver->drop();
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

Context& context() {
    static Context c;
    return c;
}

// quadSize 4 measures the cost per quad (fill is negligible), 32 adds fill.
void BM_Draw2DImageQuad(benchmark::State& state) {
    Context& c = context();
    if (!c.texture) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int quads = int(state.range(0));
    const float size = float(state.range(1));
    const Rect2i source(0, 0, 32, 32);
    const ArgbColor colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    c.driver->beginScene(true, true, 0xFF000000);
    for (auto _ : state) {
        for (int i = 0; i < quads; ++i) {
            const float x = float((i * 37) % 760), y = float((i * 53) % 560);
            const float a = float(i) * 0.01f, ca = std::cos(a) * size, sa = std::sin(a) * size;
            c.driver->draw2DImageQuad(c.texture, Pos2f(x, y), Pos2f(x + ca, y + sa), Pos2f(x - sa, y + ca),
                                      Pos2f(x + ca - sa, y + sa + ca), source, colors, true);
        }
        c.driver->flush2dBatch();
    }
    // Make sure the GPU work of the last iteration is included.
    c.driver->readPixels(Rect2i(0, 0, 1, 1));
    c.driver->endScene();
    state.counters["quads/s"] = benchmark::Counter(double(quads) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Draw2DImageQuad)->Args({10000, 4})->Args({10000, 32})->Unit(benchmark::kMillisecond)->UseRealTime();

