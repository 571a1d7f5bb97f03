// The shader assembly translator: programs that must be refused (with the reason and line) and
// programs whose pixels on a real GL context show what each instruction and modifier does.

#include "ShaderTestSupport.h"
#include "video/ShaderAssemblyGLSL.h"

using namespace videotest;
namespace sa = brindle::video::shaderasm;

namespace {

// The expected error is matched as a substring; text is a std::string so that a case can hold
// embedded zero bytes or very long input.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* error;
};

TEST(ShaderAssembly, RefusesBadPrograms) {
    const RefusedCase cases[] = {
        {"empty", "", "empty"},
        {"only comments", "// nothing\n; here\n", "empty"},
        {"no version", "mov r0, c0", "expected a version"},
        {"unknown version", "ps_9_9\nmov r0, c0", "unsupported version"},
        {"unknown instruction", "ps_2_0\nfrobnicate r0, c0", "line 2: unknown instruction 'frobnicate'"},
        {"unknown modifier", "ps_2_0\nmov_x3 r0, c0", "unknown instruction modifier"},
        {"unknown register", "ps_2_0\nmov r0, q1", "unknown register 'q1'"},
        {"constant past the array", "ps_2_0\nmov r0, c32", "past the end"},
        {"ps_1_1 constant past the array", "ps_1_1\nmov r0, c8", "past the end"},
        {"temporary past the array", "ps_1_1\nmov r2, c0", "past the end"},
        {"huge index", "vs_1_1\nmov r0, c99999999999", "bad register"},
        {"register of the other kind", "vs_1_1\nmov oC0, c0", "does not exist"},
        {"sampler in ps_1_1", "ps_1_1\ndcl_2d s0", "does not exist"},
        {"too few operands", "ps_2_0\nmad r0, c0, c1", "wrong number of operands"},
        {"too many operands", "ps_2_0\nmov r0, c0, c1", "wrong number of operands"},
        {"bad write mask", "ps_2_0\nmov r0.xq, c0", "bad write mask"},
        {"mask out of order", "ps_2_0\nmov r0.yx, c0", "bad write mask"},
        {"bad swizzle", "ps_2_0\nmov r0, c0.xyzwx", "bad swizzle"},
        {"bad source modifier", "ps_2_0\nmov r0, c0_foo", "unknown source modifier"},
        {"def of a temporary", "ps_2_0\ndef r0, 1, 1, 1, 1", "cannot define"},
        {"def with bad number", "ps_2_0\ndef c0, 1, x, 1, 1", "bad number"},
        {"unknown usage", "vs_2_0\ndcl_bogus v0", "unknown declaration usage"},
        {"zero byte", std::string("ps_2_0\nmov r0, c0\0\x01\x02", 20), "zero byte"},
        {"unclosed rep", "ps_3_0\ndefi i0, 2, 0, 0, 0\nrep i0\nmov oC0, c0", "not closed"},
        {"stray endif", "ps_3_0\nendif", "line 2: 'endif' does not close"},
        {"else without if", "ps_3_0\nelse", "'else' without 'if'"},
        {"break outside loop", "ps_3_0\nbreak", "outside a loop"},
        {"texld without sampler", "ps_2_0\ntexld r0, t0, c0", "needs a texture coordinate and a sampler"},
        {"writing a constant", "ps_2_0\nmov c0, r0", "cannot be written"},
        {"relative temporary", "vs_2_0\nmov r0, r[a0.x]", "relative addressing works on constants only"},
        {"matrix past the end", "vs_1_1\nm4x4 oPos, v0, c254", "matrix rows run past"},
        {"tex in ps_2_0", "ps_2_0\ntex t0", "ps_1_1 to ps_1_3 only"},
        {"undeclared vs_3_0 output", "vs_3_0\nmov o3, c0", "without a declaration"},
        {"too long", "ps_2_0\n" + std::string(600 * 1024, ' '), "too long"},
    };
    // Each case gets a fresh stage, flag and error string, so nothing left by the previous case
    // can make this one pass.
    for (const RefusedCase& c : cases) {
        sa::GLSLStage stage;
        bool pixel = false;
        std::string error;
        EXPECT_FALSE(sa::translate(c.text, stage, pixel, error)) << c.name;
        // The error text is printed on failure so that a wrong reason is visible next to the case
        // name.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    // Far more instructions than any target allows.
    std::string many = "ps_3_0\n";
    // kMaxInstructions + 1 copies of a valid line: each instruction alone is accepted, so only
    // their count can be refused.
    for (size_t i = 0; i < sa::kMaxInstructions + 1; ++i)
        many += "mov r0, c0\n";
    sa::GLSLStage stage;
    bool pixel = false;
    std::string error;
    EXPECT_FALSE(sa::translate(many, stage, pixel, error));
    EXPECT_NE(error.find("too many instructions"), std::string::npos);
}

TEST(ShaderAssembly, ReadsTheSyntaxVariants) {
    const char* accepted[] = {
        "ps.1.1\ntex t0\nmov r0, t0",
        "PS_2_0\nDCL_2D S0\nDCL T0.XY\nTEXLD R0, T0, S0\nMOV oC0, R0",
        "ps_1_1 // version\n/* block\ncomment */ tex t0\n+mov r0.a, t0 ; co-issued\nmov r0.rgb, t0",
        "vs_1_1\ndcl_position v0\nmov a0.x, c0.x\nmov oPos, c[a0.x + 2]\nmov oD0, c3[a0.x]",
        "vs_2_0\ndcl_position v0\nmova a0.x, c0.x\nm4x4 oPos, v0, c[a0.x]",
        "ps_2_x\ndcl_2d s0\ntexld_pp r0, t0, s0\nmov_sat oC0, -r0_abs",
        "ps_3_0\ndcl_texcoord0 v0.xy\ndcl vFace\ncmp oC0, vFace, v0, -v0",
        "ps_1_4\ntexld r0, t0_dz.xyz\nphase\nmov r0, 1-r0",
    };
    for (const char* text : accepted) {
        sa::GLSLStage stage;
        bool pixel = false;
        std::string error;
        EXPECT_TRUE(sa::translate(text, stage, pixel, error)) << text << "\n" << error;
    }
}

// A pixel program, its constants by register and the colour it gives over a quad whose
// texture is 0xC86428 (200, 100, 40) and whose vertices are white.
struct PixelCase {
    // Constants are register index and values, handed to the material through the callback's
    // pixelRegister; expected is 0xRRGGBB, compared loosely by nearColor.
    const char* name;
    const char* program;
    std::vector<std::pair<int, std::vector<float>>> constants;
    uint32_t expected;
};

TEST(ShaderAssembly, PixelProgramsDrawWhatTheyComputeOnGL) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    // Worked values: the ps_1_1 tint gives 200*1 = 0xC8, 100*0.5 = 0x32, 40*0.25 = 0x0A. The clamp
    // case turns 2 into 1 (0xFF) and -1 into 0. _bx2 is 2x - 1, so 0.75 gives 0.5 (0x80). break_ge
    // adds 0.25 until r0.x reaches 0.7: 0, 0.25, 0.5, 0.75, hence 0xBF. The aL loop runs 3 times
    // from 1 by 1, summing c1 to c3 into 0x4080FF. texkill discards the pixel, so the black clear
    // colour stays.
    const PixelCase cases[] = {
        {"ps_1_1 tint by a register", "ps_1_1\ntex t0\nmul r0, t0, c0", {{0, {1.f, 0.5f, 0.25f, 1.f}}}, 0xC8320A},
        {"ps_2_0 texld and mad", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmad r0, r0, c0, c1\nmov oC0, r0",
         {{0, {0.5f, 0.5f, 0.5f, 1.f}}, {1, {0.25f, 0.f, 0.f, 0.f}}}, 0xA43214},
        {"def wins over nothing set", "ps_2_0\ndef c3, 0, 1, 0, 1\nmov oC0, c3", {}, 0x00FF00},
        {"ps_1_x constants clamp to -1..1", "ps_1_1\nmov r0, c0", {{0, {2.f, -1.f, 0.5f, 1.f}}}, 0xFF0080},
        {"_x2 instruction modifier", "ps_1_4\ndef c0, 0.25, 0.125, 0.0, 1\nmov_x2 r0, c0", {}, 0x804000},
        {"_d2 and _sat", "ps_2_0\ndef c0, 3, 1, 0.5, 1\nmul_d2_sat r0, c0, c0.w\nmov oC0, r0", {}, 0xFF8040},
        {"_bx2 source", "ps_1_1\ndef c0, 0.75, 0.5, 1, 1\nmov r0, c0_bx2", {}, 0x8000FF},
        {"_bias and negation", "ps_1_1\ndef c0, 0.25, 0.5, 1, 1\nmov r0, -c0_bias", {}, 0x400000},
        {"complement", "ps_1_1\ndef c0, 0.25, 1, 0, 1\nmov r0, 1-c0", {}, 0xC000FF},
        {"swizzle and write mask", "ps_2_0\ndef c0, 0.25, 0.5, 1, 1\nmov r0, c0.bgra\nmov r0.g, c0.r\nmov oC0, r0",
         {}, 0xFF4040},
        {"replicated swizzle", "ps_2_0\ndef c0, 0.25, 0.5, 1, 1\nmov oC0, c0.g", {}, 0x808080},
        {"cnd on r0.a", "ps_1_1\ndef c0, 1, 0, 0, 1\ndef c1, 0, 0, 1, 1\ndef c2, 0, 0, 0, 0.6\nmov r0, c2\ncnd r0, r0.a, c0, c1",
         {}, 0xFF0000},
        {"cmp per component", "ps_2_0\ndef c0, -1, 1, -1, 1\ndef c1, 1, 1, 1, 1\ndef c2, 0, 0, 0, 1\ncmp oC0, c0, c1, c2",
         {}, 0x00FF00},
        {"lrp", "ps_2_0\ndef c0, 0.5, 0.5, 0.5, 0.5\ndef c1, 1, 0, 0, 1\ndef c2, 0, 0, 1, 1\nlrp r0, c0, c1, c2\nmov oC0, r0",
         {}, 0x800080},
        {"dp3, rcp and rsq", "ps_2_0\ndef c0, 4, 0, 0, 1\ndef c1, 0.125, 0.125, 0.125, 1\nrsq r0.x, c0.x\nrcp r0.y, c0.x\n"
                              "dp3 r0.z, c1, c1\nmov r0.w, c0.w\nmov oC0, r0",
         {}, 0x80400C},
        {"min, max, slt, sge", "ps_2_0\ndef c0, 0.25, 0.75, 0.5, 1\ndef c1, 0.5, 0.5, 0.5, 1\nmin r0.x, c0.x, c1.x\n"
                                "sge r0.y, c0.y, c1.y\nslt r0.z, c0.z, c1.z\nmov r0.w, c1.w\nmov oC0, r0",
         {}, 0x40FF00},
        {"vertex colour v0", "ps_1_1\ntex t0\nmul r0, t0, v0", {}, 0xC86428},
        {"texcoord", "ps_1_1\ntexcoord t0\nmov r0, t0", {}, 0x808000},
        {"ps_1_4 texld from the stage", "ps_1_4\ntexld r0, t0\nmul r0, r0, c0", {{0, {0.5f, 1.f, 1.f, 1.f}}}, 0x646428},
        {"ps_3_0 rep", "ps_3_0\ndefi i0, 4, 0, 0, 0\ndef c0, 0.125, 0, 0, 0\ndef c1, 0, 0, 0, 1\nmov r0, c1\n"
                       "rep i0\nadd r0, r0, c0\nendrep\nmov oC0, r0",
         {}, 0x800000},
        {"ps_3_0 loop with aL and relative constants", "ps_3_0\ndefi i0, 3, 1, 1, 0\ndef c0, 0, 0, 0, 1\nmov r0, c0\n"
                                                      "loop aL, i0\nadd r0, r0, c[aL]\nendloop\nmov oC0, r0",
         {{1, {0.25f, 0, 0, 0}}, {2, {0, 0.5f, 0, 0}}, {3, {0, 0, 1, 0}}}, 0x4080FF},
        {"ps_3_0 if_gt and else", "ps_3_0\ndef c0, 1, 0, 0, 1\ndef c1, 0, 0, 1, 1\nif_gt c2.x, c2.y\nmov oC0, c0\nelse\n"
                                  "mov oC0, c1\nendif",
         {{2, {0.f, 1.f, 0, 0}}}, 0x0000FF},
        {"ps_3_0 break_ge", "ps_3_0\ndefi i0, 200, 0, 0, 0\ndef c0, 0.25, 0, 0, 0\ndef c1, 0, 0, 0, 1\n"
                            "def c2, 0.7, 0, 0, 0\nmov r0, c1\nrep i0\nbreak_ge r0.x, c2.x\nadd r0, r0, c0\nendrep\n"
                            "mov oC0, r0",
         {}, 0xBF0000},
        {"texkill keeps the clear colour", "ps_2_0\ndef c0, -1, 0, 0, 0\ndef c1, 1, 1, 1, 1\nmov r0, c0\ntexkill r0\n"
                                           "mov oC0, c1",
         {}, 0x000000},
        {"constants past the array are ignored", "ps_2_0\nmov oC0, c0", {{0, {0, 0, 1, 1}}, {40, {1, 1, 1, 1}}},
         0x0000FF},
    };
    // The test drops its own reference right after registering; it relies on the material keeping
    // the callback alive while it draws.
    for (const PixelCase& c : cases) {
        auto* callback = new RecordingCallback;
        for (const auto& constant : c.constants)
            callback->pixelRegister(constant.first, constant.second);
        LogCapture log;
        // No vertex program, the case's pixel program, EMT_SOLID as the base type and 7 as user
        // data; a new material type is EMT_COUNT or higher, and a failure gives -1.
        const int32_t type = window.driver->addShaderMaterial(nullptr, c.program, callback, EMT_SOLID, 7);
        callback->drop();
        ASSERT_GE(type, EMT_COUNT) << c.name;
        const uint32_t pixel = drawQuad(window, type, texture);
        EXPECT_TRUE(nearColor(pixel, c.expected)) << c.name << ": got " << std::hex << pixel << ", expected "
                                                  << c.expected;
    }
}

// c0 to c3 are the m4x4 rows; with w = 1 the first row gives x' = 0.5x - 0.5, which maps -1..1 to
// -1..0, the left half. c4 = (1, 0.5, 0, 1) reaches the pixel program as v0, so texture 0xC86428
// times it becomes 0xC83200.
TEST(ShaderAssembly, VertexProgramTransformsAndFeedsThePixelProgram) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    // The vertex program scales the quad to the left half and passes a colour from c4.
    const char* vs = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0, v1\nmov oD0, c4";
    const char* ps = "ps_1_1\ntex t0\nmul r0, t0, v0";
    auto* callback = new RecordingCallback;
    callback->vertexRegister(0, {0.5f, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    callback->vertexRegister(4, {1.f, 0.5f, 0.f, 1.f});
    const int32_t type = window.driver->addShaderMaterial(vs, ps, callback, EMT_SOLID, 0);
    callback->drop();
    ASSERT_GE(type, EMT_COUNT);
    CVideoOpenGL* d = window.driver;
    drawQuad(window, type, texture);
    // Redraw without endScene to read both halves.
    d->beginScene(true, true, 0xFF000000);
    Material m;
    m.materialType = type;
    m.texture1 = texture;
    // Culling and depth testing are off so that neither the winding of the four vertices nor an
    // earlier depth value decides whether the quad is drawn.
    m.backfaceCulling = false;
    m.zBuffer = false;
    d->setMaterial(m);
    const Vertex v[4] = {Vertex(Vec3f(-1, 1, 0.5f), Vec3f(), 0xFFFFFFFF, 0, 0),
                         Vertex(Vec3f(1, 1, 0.5f), Vec3f(), 0xFFFFFFFF, 1, 0),
                         Vertex(Vec3f(1, -1, 0.5f), Vec3f(), 0xFFFFFFFF, 1, 1),
                         Vertex(Vec3f(-1, -1, 0.5f), Vec3f(), 0xFFFFFFFF, 0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    d->drawIndexedTriangleList(v, 4, indices, 2);
    // (16,32) lies in the transformed left half; (48,32) is outside the quad and keeps the black
    // clear colour. Alpha is masked off before comparing.
    EXPECT_TRUE(nearColor(window.pixel(16, 32) & 0xFFFFFF, 0xC83200)) << std::hex << window.pixel(16, 32);
    EXPECT_EQ(window.pixel(48, 32) & 0xFFFFFF, 0u);
    d->endScene();
}

// The same pixel text under two base types must give consecutive types that share one compiled
// program, while transparency follows the base type and each material passes its own user data
// (11, 12) to the callback.
TEST(ShaderAssembly, MaterialsCallTheirCallbackAndShareProgramsOfTheSameText) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    auto* callback = new RecordingCallback;
    const char* ps = "ps_2_0\nmov oC0, c0";
    const int32_t a = d->addShaderMaterial(nullptr, ps, callback, EMT_TRANSPARENT_ADD_COLOR, 11);
    const int32_t b = d->addShaderMaterial(nullptr, ps, callback, EMT_SOLID, 12);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(d->shaderProgramCount(), 1u);
    EXPECT_TRUE(d->getMaterialRenderer(a)->isTransparent());
    EXPECT_FALSE(d->getMaterialRenderer(b)->isTransparent());
    drawQuad(window, a, nullptr);
    EXPECT_GE(callback->calls, 1);
    EXPECT_EQ(callback->lastUserData, 11);
    // The test drops its reference before the second draw; the callback must still be called,
    // through the reference the materials hold.
    callback->drop();
    // The callback stays alive with the materials that hold it.
    drawQuad(window, b, nullptr);
    EXPECT_EQ(callback->lastUserData, 12);
}

// Each failure must return -1: a bad instruction, an unknown vertex register, a pixel program
// given as the vertex program, and missing files, each with its own log line.
TEST(ShaderAssembly, FailuresLogAndGiveMinusOne) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    LogCapture log;
    EXPECT_EQ(d->addShaderMaterial(nullptr, "ps_2_0\nbogus r0", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Pixel shader compilation failed:"));
    EXPECT_TRUE(log.contains("unknown instruction 'bogus'"));
    EXPECT_EQ(d->addShaderMaterial("vs_1_1\nmov oPos, q0", nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Vertex shader compilation failed:"));
    EXPECT_EQ(d->addShaderMaterial("ps_2_0\nmov oC0, c0", nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(d->addShaderMaterialFromFiles(nullptr, "/nonexistent/shader.psh", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Could not open pixel shader program file"));
    EXPECT_EQ(d->addShaderMaterialFromFiles("/nonexistent/shader.vsh", nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Could not open vertex shader program file"));
    // Because no call succeeded, the first user type EMT_COUNT has no renderer and no program was
    // kept.
    EXPECT_EQ(d->getMaterialRenderer(EMT_COUNT), nullptr);
    EXPECT_EQ(d->shaderProgramCount(), 0u);
}

TEST(ShaderAssembly, ProgramsFromFiles) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    TempDir dir;
    const std::string text = "ps_2_0\ndef c0, 0, 0, 1, 1\nmov oC0, c0\n";
    // The program is written as raw bytes and then loaded by path as the pixel program. Its c0 =
    // (0,0,1,1) must give exactly 0x0000FF.
    const std::string path = dir.write("blue.psh", std::vector<uint8_t>(text.begin(), text.end()));
    const int32_t type = window.driver->addShaderMaterialFromFiles(nullptr, path.c_str(), nullptr, 0, 0);
    ASSERT_GE(type, EMT_COUNT);
    EXPECT_EQ(drawQuad(window, type, nullptr), 0x0000FFu);
}

} // namespace

// The null driver offers no GPU programming services; each shader form must give -1 with its own
// error message at error level.
TEST(ShaderMaterials, TheNullDriverAnswersEveryFormWithItsMessage) {
    LogCapture log;
    CVideoNull d(nullptr, Size2i(64, 64));
    EXPECT_EQ(d.getGPUProgrammingServices(), nullptr);
    EXPECT_EQ(d.addShaderMaterial(nullptr, "ps_2_0\nmov oC0, c0", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Shader materials not implemented yet in this driver, sorry.", ELL_ERROR));
    EXPECT_EQ(d.addHighLevelShaderMaterial(nullptr, "main", 0, "float4 main() : COLOR { return 1; }", "main", 4,
                                           nullptr, 0, 0),
              -1);
    EXPECT_TRUE(log.contains("High level shader materials not available (yet) in this driver, sorry", ELL_ERROR));
    EXPECT_EQ(d.addCgShaderMaterial(nullptr, "main", "x", "main", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("CG Shaders not available yet", ELL_ERROR));
    // The file forms read the files first: a missing one is reported as such.
    log.clear();
    EXPECT_EQ(d.addCgShaderMaterialFromFiles("/nonexistent/a.cg", "main", nullptr, "main", nullptr, 0, 0), -1);
    // A missing vertex file stops the file form before the Cg message, and it is logged as a
    // warning rather than an error.
    EXPECT_TRUE(log.contains("Could not open vertex shader program file", ELL_WARNING));
    EXPECT_FALSE(log.contains("CG Shaders not available yet"));
}
