// HLSL and Cg shader materials through glslang and SPIRV-Cross on a real GL context: constants
// by name and by register, the constant table that a missing name lists, vertex and pixel
// programs together, and what a broken program logs.

#include "ShaderTestSupport.h"

using namespace videotest;

namespace {

// tint is the only float global, so it takes c0, the register the by-register case sets.
const char* kTintPixel = R"(
sampler2D tex : register(s0);
float4 tint;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(tex, uv) * tint;
}
)";

// Transforms by a matrix constant and passes the vertex colour and texture coordinates.
const char* kVertex = R"(
float4x4 worldViewProj;
struct VS_OUTPUT { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VS_OUTPUT main(float4 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
    VS_OUTPUT o;
    o.pos = mul(pos, worldViewProj);
    o.color = color;
    o.uv = uv;
    return o;
}
)";

// Returns the interpolated vertex colour. Used with kVertex and in the failure cases.
const char* kColorPixel = R"(
float4 main(float4 color : COLOR0) : COLOR { return color; }
)";

// Scales x by a half and moves the quad to the left half of the screen: mul(pos, m) with m's
// columns in registers, the layout Direct3D programs get their matrices in by default.
const std::vector<float> kLeftHalf = {0.5f, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(ShaderHLSL, PixelProgramConstantsByNameAndByRegister) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    struct Case {
        const char* name;
        bool byName;
        uint32_t expected;
    } cases[] = {{"by name", true, 0xC8320A}, {"by register", false, 0xC8320A}};
    for (const Case& c : cases) {
        auto* callback = new RecordingCallback;
        if (c.byName)
            callback->pixelName("tint", {1.f, 0.5f, 0.25f, 1.f});
        else
            callback->pixelRegister(0, {1.f, 0.5f, 0.25f, 1.f});
        LogCapture log;
        // Pixel program only, at target 4.
        const int32_t type = window.driver->addHighLevelShaderMaterial(nullptr, "main", 0, kTintPixel, "main", 4,
                                                                       callback, EMT_SOLID, 0);
        callback->drop();
        ASSERT_GE(type, EMT_COUNT) << c.name;
        EXPECT_TRUE(nearColor(drawQuad(window, type, texture), c.expected)) << c.name;
    }
}

TEST(ShaderHLSL, MissingNameListsTheConstantTable) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    // Registers follow declaration order: a is c0, b c1, m c2 to c5 (four columns) and c c6, as
    // the expected table lines spell out.
    const char* program = R"(
float4 a;
float b;
float4x4 m;
float3 c;
float4 main(float2 uv : TEXCOORD0) : COLOR { return a * b + mul(float4(uv, 0, 1), m) + float4(c, 0); }
)";
    auto* callback = new RecordingCallback;
    callback->pixelName("nope", {1.f});
    LogCapture log;
    const int32_t type =
        window.driver->addHighLevelShaderMaterial(nullptr, "main", 0, program, "main", 4, callback, EMT_SOLID, 0);
    callback->drop();
    ASSERT_GE(type, EMT_COUNT);
    // The warning is looked for only after a draw.
    drawQuad(window, type, nullptr);
    EXPECT_TRUE(log.contains("HLSL Variable to set not found: 'nope'. Available variables are:", ELL_WARNING));
    for (const char* line : {"  'a' Registers:[begin:0, count:1]", "  'b' Registers:[begin:1, count:1]",
                             "  'm' Registers:[begin:2, count:4]", "  'c' Registers:[begin:6, count:1]"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(callback->byNameResults.empty());
    // The failed lookup of nope is recorded as false.
    EXPECT_FALSE(callback->byNameResults.front());
}

TEST(ShaderHLSL, VertexAndPixelProgramsTogether) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    auto* callback = new RecordingCallback;
    callback->vertexName("worldViewProj", kLeftHalf);
    // Vertex target 3 and pixel target 7 are the highest accepted, since 4 and 8 are refused as
    // past the list in the failure test.
    const int32_t type = window.driver->addHighLevelShaderMaterial(kVertex, "main", 3, kColorPixel, "main", 7,
                                                                   callback, EMT_SOLID, 0);
    callback->drop();
    ASSERT_GE(type, EMT_COUNT);
    // Blue vertices: the colour bytes arrive in the order the program expects.
    drawQuad(window, type, nullptr, ArgbColor(0xFF0000FF));
    CVideoOpenGL* d = window.driver;
    // Clears to black, so the second draw lands on a cleared frame.
    d->beginScene(true, true, 0xFF000000);
    drawQuad(window, type, nullptr, ArgbColor(0xFF0000FF));
    // kLeftHalf computes x' = 0.5x − 0.5, mapping x = -1 to -1 and x = 1 to 0. Column 16 of 64 is
    // inside the quad and column 48 stays black.
    EXPECT_EQ(window.pixel(16, 32) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(window.pixel(48, 32) & 0xFFFFFF, 0u);
}

TEST(ShaderHLSL, FailuresLogAndGiveMinusOne) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    struct Case {
        const char* name;
        const char* vs;
        int vsTarget;
        const char* ps;
        int psTarget;
        const char* message;
    } cases[] = {
        {"syntax error", nullptr, 0, "float4 main( : COLOR { return 1; }", 4, "HLSL pixel shader compilation failed:"},
        {"unknown entry", nullptr, 0, kColorPixel, 4, "HLSL pixel shader compilation failed:"},
        {"vertex syntax error", "float4 main() : POSITION { return undefinedThing; }", 0, nullptr, 0,
         "HLSL vertex shader compilation failed:"},
        {"vertex target past the list", kVertex, 4, nullptr, 0, "Invalid HLSL vertex shader compilation target"},
        {"pixel target past the list", nullptr, 0, kColorPixel, 8, "Invalid HLSL pixel shader compilation target"},
        {"binary text", nullptr, 0, "\x01\x02\xff\xfe", 4, "HLSL pixel shader compilation failed:"},
        {"empty text", nullptr, 0, "", 4, "HLSL pixel shader compilation failed:"},
        // Programs on which glslang's HLSL front end itself crashes (found by fuzzing; each stops
        // in a different place inside the compiler): they fail like any syntax error.
        {"crash: a stray word", "in", 0, nullptr, 0, "HLSL vertex shader compilation failed:"},
        {"crash: a colon after a parameter type", nullptr, 0,
         "sampler2D t : register(s0);\nfloat4 tint;\n"
         "float4 main(float2: uv :OORD0) : COLOR { return tex2D(t, uv) * tint; }\n",
         4, "HLSL pixel shader compilation failed:"},
        {"crash: a cut-off declaration", nullptr, 0, "sampler2D t : register(s0);\nfloat4 t\xc2nt;\nfloat4 main(fint; }\n",
         4, "HLSL pixel shader compilation failed:"},
        {"crash: mul of a float1 into an unknown semantic",
         "float4x4 m;\nstruct O { float3 p : POVITION; float2 uv : TEXCOORD ; };\n"
         "O main(float1 p : POION, float2 uv : TEXCOORD0) { O o; o.p = mul(p, m); o.uv = uv; return o; }\n",
         0, nullptr, 0, "HLSL vertex shader compilation failed:"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The unknown-entry case asks for nowhere, which kColorPixel does not define.
        const char* entry = std::string(c.name) == "unknown entry" ? "nowhere" : "main";
        EXPECT_EQ(d->addHighLevelShaderMaterial(c.vs, "main", c.vsTarget, c.ps, entry, c.psTarget, nullptr, 0, 0), -1)
            << c.name;
        EXPECT_TRUE(log.contains(c.message, ELL_ERROR)) << c.name;
    }
    // After all eleven failures no compiled program may be left behind.
    EXPECT_EQ(d->shaderProgramCount(), 0u);
    // A huge program is refused before the compiler sees it.
    LogCapture log;
    // 1 << 20 = 1048576 spaces after an otherwise valid program.
    const std::string huge = "float4 main() : COLOR { return 1; }\n" + std::string(1 << 20, ' ');
    EXPECT_EQ(d->addHighLevelShaderMaterial(nullptr, "main", 0, huge.c_str(), "main", 4, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("too long"));
    // None of that harmed the driver: a good program still compiles.
    EXPECT_GE(d->addHighLevelShaderMaterial(nullptr, "main", 0, kTintPixel, "main", 4, nullptr, 0, 0), EMT_COUNT);
}

TEST(ShaderHLSL, TheSameSourceCompilesOnce) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // The identical source added twice gives consecutive material types sharing one compiled
    // program.
    const int32_t a = d->addHighLevelShaderMaterial(nullptr, "main", 0, kTintPixel, "main", 4, nullptr, 0, 0);
    const int32_t b = d->addHighLevelShaderMaterial(nullptr, "main", 0, kTintPixel, "main", 4, nullptr, 0, 0);
    EXPECT_GE(a, EMT_COUNT);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(d->shaderProgramCount(), 1u);
}

// modelViewProj is a uniform parameter, so it is set by name. The output colour is always white.
const char* kCgVertex = R"(
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; fixed4 color : COLOR0; };
VOut main(float4 pos : POSITION, float2 uv : TEXCOORD0, uniform float4x4 modelViewProj) {
    VOut o;
    o.pos = mul(pos, modelViewProj);
    o.uv = uv;
    o.color = fixed4(1, 1, 1, 1);
    return o;
}
)";

// tint is also a uniform parameter, and decal is bound to texture unit 0.
const char* kCgPixel = R"(
fixed4 main(float2 uv : TEXCOORD0, fixed4 color : COLOR0, uniform sampler2D decal : TEXUNIT0,
            uniform fixed4 tint) : COLOR {
    return tex2D(decal, uv) * color * tint;
}
)";

TEST(ShaderCg, VertexAndPixelPairTransformsAMesh) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    auto* callback = new RecordingCallback;
    callback->vertexName("modelViewProj", kLeftHalf);
    callback->pixelName("tint", {1.f, 0.5f, 0.25f, 1.f});
    LogCapture log;
    const int32_t type =
        window.driver->addCgShaderMaterial(kCgVertex, "main", kCgPixel, "main", callback, EMT_SOLID, 0);
    callback->drop();
    ASSERT_GE(type, EMT_COUNT);
    CVideoOpenGL* d = window.driver;
    drawQuad(window, type, texture);
    d->beginScene(true, true, 0xFF000000);
    drawQuad(window, type, texture);
    // Texture (200, 100, 40) times white times tint (1, 0.5, 0.25) gives 0xC8320A, and only on the
    // left half.
    EXPECT_TRUE(nearColor(window.pixel(16, 32) & 0xFFFFFF, 0xC8320A)) << std::hex << window.pixel(16, 32);
    EXPECT_EQ(window.pixel(48, 32) & 0xFFFFFF, 0u);
}

TEST(ShaderCg, MissingNameIsListedOnceAndRegistersAreRefused) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    auto* callback = new RecordingCallback;
    // An unknown name, and next a register set, which Cg materials refuse.
    callback->pixelName("missing", {1.f});
    callback->pixelRegister(0, {1.f, 1.f, 1.f, 1.f});
    LogCapture log;
    const int32_t type =
        window.driver->addCgShaderMaterial(kCgVertex, "main", kCgPixel, "main", callback, EMT_SOLID, 0);
    callback->drop();
    ASSERT_GE(type, EMT_COUNT);
    // Over three frames the missing name must be listed once in all, while the register refusal is
    // logged on every frame.
    for (int frame = 0; frame < 3; ++frame)
        drawQuad(window, type, nullptr);
    EXPECT_EQ(log.count("CG variable not found: 'missing'. Available variables are:"), 1);
    EXPECT_EQ(log.count("Vertex program parameters:"), 1);
    EXPECT_EQ(log.count("Pixel program parameters:"), 1);
    EXPECT_TRUE(log.contains(" - modelViewProj"));
    EXPECT_TRUE(log.contains(" - tint"));
    EXPECT_GE(log.count("Cannot set constant, please use high level shader call instead."), 3);
}

TEST(ShaderCg, BrokenProgramsLog) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    LogCapture log;
    // A broken vertex source. The next call fails instead because kCgPixel has no entry named
    // other.
    EXPECT_EQ(window.driver->addCgShaderMaterial("float4 main( {", "main", nullptr, "main", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Error creating CG vertex program", ELL_ERROR));
    EXPECT_EQ(window.driver->addCgShaderMaterial(nullptr, "main", kCgPixel, "other", nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("Error creating CG pixel program", ELL_ERROR));
    // A program on which the compiler itself crashes (found by fuzzing) fails the same way.
    LogCapture crashLog;
    EXPECT_EQ(window.driver->addCgShaderMaterial(nullptr, "main",
                                                 "fixed4 main(float2 uv : TEXCOORD0, uniform sampler ): COLOR { "
                                                 "TEXUNIT0, uniform fixed4 ttln ): COLOR { return tex2D(decal, uv) * tint; }\n",
                                                 "main", nullptr, 0, 0),
              -1);
    EXPECT_TRUE(crashLog.contains("Error creating CG pixel program", ELL_ERROR));
}

} // namespace
