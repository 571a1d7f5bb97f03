// Shader materials on the OpenGL driver (SDL_VIDEODRIVER=offscreen): the cost of drawing through
// a shader material against the same draw with the fixed material it is based on, and the
// first-compile time of each program form (every iteration compiles a new program text, so the
// source cache never answers). Compare BM_Draw/<form> times side by side in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "video/CImage.h"
#include "video/CVideoOpenGL.h"

using namespace kiln;
using namespace kiln::video;

namespace {

const char* kAssembly = "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul oC0, r0, v0\n";
const char* kHLSL = "sampler2D t : register(s0);\n"
                    "float4 main(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR { return tex2D(t, uv) * c; }\n";
const char* kCg = "fixed4 main(float2 uv : TEXCOORD0, fixed4 c : COLOR0, uniform sampler2D t) : COLOR "
                  "{ return tex2D(t, uv) * c; }\n";

struct Context {
    SDL_Window* window = nullptr;
    brindle::video::CVideoOpenGL* driver = nullptr;
    ITexture* texture = nullptr;
    int32_t types[4] = {EMT_SOLID, -1, -1, -1}; // fixed, assembly, HLSL, Cg

    Context() {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return;
        driver = new brindle::video::CVideoOpenGL(nullptr, Size2i(800, 600), window, false, false, false);
        if (!driver->isInitialized())
            return;
        brindle::video::CImage image(ECF_A8R8G8B8, Size2i(32, 32));
        image.fill(0xFFC08040);
        driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
        texture = driver->addTexture("tex", &image);
        types[1] = driver->addShaderMaterial(nullptr, kAssembly, nullptr, EMT_SOLID, 0);
        types[2] = driver->addHighLevelShaderMaterial(nullptr, "main", 0, kHLSL, "main", 4, nullptr, EMT_SOLID, 0);
        types[3] = driver->addCgShaderMaterial(nullptr, "main", kCg, "main", nullptr, EMT_SOLID, 0);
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

// 200 draws of a 64 x 64 pixel textured quad per iteration, then a read of one pixel so the
// GL work is finished inside the timing.
void BM_Draw(benchmark::State& state) {
    Context& c = context();
    const int32_t type = c.driver ? c.types[state.range(0)] : -1;
    if (type < 0) {
        state.SkipWithError("no OpenGL context or the material did not compile");
        return;
    }
    Material m;
    m.materialType = type;
    m.texture1 = c.texture;
    m.lighting = false;
    m.backfaceCulling = false;
    m.zBuffer = false;
    for (TransformState t : {ETS_WORLD, ETS_VIEW, ETS_PROJECTION})
        c.driver->setTransform(t, Matrix4());
    const float s = 64.f / 400.f;
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        c.driver->beginScene(true, true, 0xFF000000);
        c.driver->setMaterial(m);
        for (int i = 0; i < 200; ++i) {
            const float x = -1.f + float(i % 20) * 0.1f, y = 1.f - float(i / 20) * 0.15f;
            const Vertex v[4] = {Vertex(Vec3f(x, y, 0.5f), Vec3f(), 0xFFFFFFFF, 0, 0),
                                 Vertex(Vec3f(x + s, y, 0.5f), Vec3f(), 0xFFFFFFFF, 1, 0),
                                 Vertex(Vec3f(x + s, y - s, 0.5f), Vec3f(), 0xFFFFFFFF, 1, 1),
                                 Vertex(Vec3f(x, y - s, 0.5f), Vec3f(), 0xFFFFFFFF, 0, 1)};
            c.driver->drawIndexedTriangleList(v, 4, indices, 2);
        }
        benchmark::DoNotOptimize(c.driver->readPixels(Rect2i(0, 0, 1, 1)));
        c.driver->endScene();
    }
}
BENCHMARK(BM_Draw)->ArgName("fixed0_asm1_hlsl2_cg3")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A new program text each iteration: translation, GL compile and link.
void BM_FirstCompile(benchmark::State& state) {
    Context& c = context();
    if (!c.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    int counter = 0;
    for (auto _ : state) {
        const std::string tag = "\n// " + std::to_string(state.range(0)) + "-" + std::to_string(++counter) + "\n";
        int32_t type = -1;
        if (state.range(0) == 1)
            type = c.driver->addShaderMaterial(nullptr, (kAssembly + tag).c_str(), nullptr, EMT_SOLID, 0);
        else if (state.range(0) == 2)
            type = c.driver->addHighLevelShaderMaterial(nullptr, "main", 0, (kHLSL + tag).c_str(), "main", 4,
                                                        nullptr, EMT_SOLID, 0);
        else
            type = c.driver->addCgShaderMaterial(nullptr, "main", (kCg + tag).c_str(), "main", nullptr, EMT_SOLID, 0);
        if (type < 0)
            state.SkipWithError("the program did not compile");
    }
}
BENCHMARK(BM_FirstCompile)->ArgName("asm1_hlsl2_cg3")->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
