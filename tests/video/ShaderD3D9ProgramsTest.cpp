// Programs written the way Direct3D 9 games wrote them, one construct each, compiled and drawn
// on a real GL context: int and bool globals next to float ones, globals one register each,
// effect files with techniques, flattened array initialisers, loops that must stay bounded,
// assembly preprocessor lines and includes, 256 vertex constants, relative reads outside the
// register file, the bump matrix of texbem and bem, and binary files.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ShaderTestSupport.h"
#include "video/HLSLSourceRewrite.h"
#include "video/ShaderAssemblyGLSL.h"

using namespace videotest;
namespace sa = brindle::video::shaderasm;

namespace {

// One constant the callback sets before drawing. A non-empty name sends values by name and reg is
// not read. An empty name sends them to pixel register reg.
struct Constant {
    std::string name; // by register when empty
    // Registers follow the program's own global layout. In the pinned case a takes c0, pinned
    // keeps c1 and b moves on to c2, so (1, 0.5, 0.25) gives 0xFF8040. A float4x4 fills c0 to c3,
    // so last lands in c4. Unused globals declared first take no register, so a and b still get c0
    // and c1.
    int reg = 0;
    // Floats are handed over even for int and bool globals. {1.9999} for an int level must come
    // out as 2, giving 2 * 0.25 = 0.5 red.
    std::vector<float> values;
};

// One pixel program, its entry point, the constants to set and the expected colour of the centre
// pixel.
struct HLSLCase {
    const char* name;
    const char* program;
    const char* entry;
    std::vector<Constant> constants;
    // RGB only, as 0xRRGGBB. For example, 0x800000 is red 0.5, since 0.5 * 255 = 127.5 reads back
    // near 0x80.
    uint32_t expected;
};

// Over a quad whose texture is (200, 100, 40) and whose vertices are white.
TEST(ShaderD3D9Programs, HLSLPixelProgramsDrawWhatTheyCompute) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    // Every textured case multiplies against (200, 100, 40), so a tint of (1, 0.5, 0.25) gives
    // (200, 50, 10), which is 0xC8320A.
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    // Tint on: base is (0, 0.5, 0, 1) and count 2 adds 0.25 twice, so c = (0.5, 0.5, 0, 1). Times
    // tint (1, 0, 1, 1) that gives (0.5, 0, 0, 1), which is 0x800000. Tint off with count 1 leaves
    // c = (0.25, 0.5, 0, 1), which is 0x408000.
    const char* intAndBool = R"(
float4 tint;
int count;
bool useTint;
float4 base;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float4 c = base;
    for (int i = 0; i < count; ++i)
        c.r += 0.25;
    return useTint ? c * tint : c;
}
)";
    // Only PS is compiled. The texture and sampler_state declarations, the angle-bracket
    // annotations and both technique blocks, including the technique10 one, must not change what
    // PS draws: the stage texture times tint.
    const char* effect = R"(
texture diffuseMap < string ResourceName = "stone.png"; >;
sampler2D diffuse = sampler_state {
    Texture = <diffuseMap>;
    MinFilter = Linear;
    AddressU = Wrap;
};
float4 tint < string UIName = "Tint"; > = {1, 1, 1, 1};
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(diffuse, uv) * tint; }
technique Main < string Script = "Pass=P0;"; > {
    pass P0 { ZEnable = false; PixelShader = compile ps_2_0 PS(); }
}
technique10 Other { pass P0 { SetPixelShader(CompileShader(ps_4_0, PS())); } }
)";
    // Loop values: the n = 1e8 loop adds 1/131072 per pass, so red 0.5 means it stopped after
    // 65536 passes. The while and do loops reach 0.25 by 65536 steps of 1/262144. The nested
    // literal loops run 64 × 64 = 4096 passes of 1/8192, giving 0.5. For the flattened
    // initialiser, offs[1].x = 0.75, offs[0].y = 0.5, offs[0].x = 0.25 and w[0].z = 1 give
    // 0xBF8040.
    const HLSLCase cases[] = {
        {"int and bool globals beside floats, tint on", intAndBool, "main",
         {{"tint", 0, {1, 0, 1, 1}}, {"count", 0, {2}}, {"useTint", 0, {1}}, {"base", 0, {0, 0.5f, 0, 1}}},
         0x800000},
        {"int and bool globals beside floats, tint off", intAndBool, "main",
         {{"tint", 0, {1, 0, 1, 1}}, {"count", 0, {1}}, {"useTint", 0, {0}}, {"base", 0, {0, 0.5f, 0, 1}}},
         0x408000},
        {"int globals only", "int level; int2 pair;\nfloat4 main() : COLOR { return float4(level * 0.25, pair.y * 0.5, 0, 1); }",
         "main", {{"level", 0, {3}}, {"pair", 0, {0, 1}}}, 0xBF8000},
        {"int and bool globals in integer and boolean registers",
         "int level : register(i0); bool on : register(b2);\n"
         "float4 main() : COLOR { return on ? float4(level * 0.25, 0, 0, 1) : float4(0, 0, 1, 1); }",
         "main", {{"level", 0, {2}}, {"on", 0, {1}}}, 0x800000},
        {"uniform int and bool parameters, as Cg programs take them",
         "float4 main(float2 uv : TEXCOORD0, uniform int level, uniform bool2 flags, uniform float4 tint) : COLOR {\n"
         "return flags.y ? float4(level * 0.25, 0, 0, 1) * tint : float4(0, 0, 1, 1); }",
         "main", {{"level", 0, {2}}, {"flags", 0, {0, 1}}, {"tint", 0, {1, 1, 1, 1}}}, 0x800000},
        {"an int global is rounded", "int level;\nfloat4 main() : COLOR { return float4(level * 0.25, 0, 0, 1); }",
         "main", {{"level", 0, {1.9999f}}}, 0x800000},
        {"two floats take a register each", "float a; float b;\nfloat4 main() : COLOR { return float4(a, b, 0, 1); }",
         "main", {{"", 0, {1, 0, 0, 0}}, {"", 1, {0.5f, 0, 0, 0}}}, 0xFF8000},
        {"a pinned register is kept and passed over",
         "float a; float4 pinned : register(c1); float b;\n"
         "float4 main() : COLOR { return float4(a, pinned.y, b, 1); }",
         "main", {{"", 0, {1, 0, 0, 0}}, {"", 1, {0, 0.5f, 0, 0}}, {"", 2, {0.25f, 0, 0, 0}}}, 0xFF8040},
        {"unused globals take no register before used ones",
         "float4 unused; float a; float4 unusedToo; float b;\nfloat4 main() : COLOR { return float4(a, b, 0, 1); }",
         "main", {{"", 0, {1, 0, 0, 0}}, {"", 1, {0.5f, 0, 0, 0}}}, 0xFF8000},
        {"matrix globals take their columns", "float4x4 m; float last;\n"
                                              "float4 main() : COLOR { return float4(m[0].x, last, 0, 1); }",
         "main", {{"", 0, {1, 0, 0, 0}}, {"", 4, {0.5f, 0, 0, 0}}}, 0xFF8000},
        {"effect file with technique, sampler_state, annotations", effect, "PS", {{"tint", 0, {1, 0.5f, 0.25f, 1}}},
         0xC8320A},
        {"flattened array initialiser",
         "static const float2 offs[2] = {0.25, 0.5, 0.75, 1.0};\n"
         "float4 main() : COLOR { const float3 w[2] = {0, 0, 1, 0.5, 0, 0}; return float4(offs[1].x, offs[0].y, offs[0].x, 1) * float4(1, 1, w[0].z, 1); }",
         "main", {}, 0xBF8040},
        {"a loop with a huge count set by a constant stops at the budget",
         "float n;\nfloat4 main() : COLOR { float c = 0; for (float i = 0; i < n; i += 1) c += 1.0 / 131072.0;\n"
         "return float4(c, 0, 0, 1); }",
         "main", {{"n", 0, {1e8f}}}, 0x800000},
        {"a while loop is bounded too",
         "float4 main() : COLOR { float c = 0; while (c < 2) c += 1.0 / 262144.0; return float4(c, 0, 0, 1); }",
         "main", {}, 0x400000},
        {"a do loop is bounded too",
         "float4 main() : COLOR { float c = 0; do { c += 1.0 / 262144.0; } while (c < 2); return float4(0, c, 0, 1); }",
         "main", {}, 0x004000},
        {"a loop after an #if 0 block at the top",
         "#if 0\nfloat4 old;\n#endif\nfloat4 main() : COLOR { float c = 0; for (int i = 0; i < 4; i++) c += 0.125;\n"
         "return float4(c, 0, 0, 1); }",
         "main", {}, 0x800000},
        {"nested literal loops within the limit", "float4 main() : COLOR { float c = 0;\n"
                                                  "for (int i = 0; i < 64; i++) for (int j = 0; j < 64; ++j) c += 1.0 / 8192.0;\n"
                                                  "return float4(c, 0, 0, 1); }",
         "main", {}, 0x800000},
        {"a struct member ending in 'in' that reads an input",
         "sampler2D t : register(s0);\nstruct PIn { float4 bin : COLOR0; float2 origin : TEXCOORD0; };\n"
         "float4 main(PIn arg) : COLOR { PIn copy; copy.bin = arg.bin; copy.origin = arg.origin;\n"
         "return copy.bin * tex2D(t, copy.origin); }",
         "main", {}, 0xC86428},
    };
    // Each case compiles a fresh material with its own callback and draws the textured quad once.
    for (const HLSLCase& c : cases) {
        // The reference from new is dropped once the material is added. byNameResults is still
        // read after drawing, which relies on the material holding a reference of its own.
        auto* callback = new RecordingCallback;
        for (const Constant& k : c.constants) {
            // An empty name selects the register path.
            if (k.name.empty())
                callback->pixelRegister(k.reg, k.values);
            else
                callback->pixelName(k.name, k.values);
        }
        LogCapture log;
        // There is no vertex program, so only the case's pixel program is compiled, with entry
        // c.entry at pixel target 4.
        const int32_t type =
            window.driver->addHighLevelShaderMaterial(nullptr, "main", 0, c.program, c.entry, 4, callback, EMT_SOLID, 0);
        callback->drop();
        // Failure returns -1 and success returns a type numbered from EMT_COUNT up, so a failed
        // compile stops the case before drawing.
        ASSERT_GE(type, EMT_COUNT) << c.name;
        const uint32_t pixel = drawQuad(window, type, texture);
        // A tolerance of 3 absorbs rounding, such as 127.5 reading back as 0x7F or 0x80.
        EXPECT_TRUE(nearColor(pixel, c.expected, 3))
            << c.name << ": got " << std::hex << pixel << ", expected " << c.expected;
        // Every by-name set must have found its variable. A false here means a global such as
        // count, useTint or a uniform parameter was not reachable by its name.
        for (bool result : callback->byNameResults)
            EXPECT_TRUE(result) << c.name;
    }
}

TEST(ShaderD3D9Programs, VertexProgramWithTheMembersTheOldRewriterMistook) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    // Members named bin, skin and origin read and write inputs and outputs inside main.
    const char* vs = R"(
struct VIn { float4 pos : POSITION; float4 color : COLOR0; float3 binormal : BINORMAL0; };
struct VOut { float4 pos : POSITION; float4 bin : COLOR0; float4 skin : TEXCOORD1; float2 origin : TEXCOORD0; };
VOut main(VIn arg) {
    VOut o;
    o.pos = arg.pos;
    o.bin = arg.color;
    o.skin = float4(arg.binormal, 1);
    o.origin = arg.pos.xy;
    return o;
}
)";
    // skin.w comes from the vertex program's float4(binormal, 1), so the multiply leaves bin, the
    // vertex colour, unchanged.
    const char* ps = R"(
struct PIn { float4 bin : COLOR0; float4 skin : TEXCOORD1; };
float4 main(PIn arg) : COLOR { float4 bin = arg.bin; return bin * float4(1, 1, 1, arg.skin.w); }
)";
    LogCapture log;
    // The vertex program uses target 1 and the pixel program target 4, with no callback. Positions
    // pass through untransformed.
    const int32_t type = window.driver->addHighLevelShaderMaterial(vs, "main", 1, ps, "main", 4, nullptr, EMT_SOLID, 0);
    ASSERT_GE(type, EMT_COUNT);
    // Blue vertices reach the centre through o.bin and arg.bin, giving 0x0000FF. Members such as
    // bin, skin and origin must be left as struct members.
    EXPECT_EQ(drawQuad(window, type, nullptr, ArgbColor(0xFF0000FF)), 0x0000FFu);
}

TEST(ShaderD3D9Programs, HLSLLoopsPastTheLimitAreRefused) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    // Both loop counts are fixed in the source: 100000000 passes, and 300 × 300 = 90000 nested
    // passes. Both exceed the 65536 passes the budgeted loops stop at, so they must be refused
    // when compiled rather than drawn.
    const char* programs[] = {
        "float4 main() : COLOR { float c = 0; for (int i = 0; i < 100000000; ++i) c += 1e-8; return c; }",
        "float4 main() : COLOR { float c = 0; for (int i = 0; i < 300; i++) { for (int j = 300; j > 0; j--) c += 1e-8; }\n"
        "return c; }",
    };
    for (const char* program : programs) {
        LogCapture log;
        // Refusal means -1, an error-level compile failure and the loop-iterations message.
        EXPECT_EQ(window.driver->addHighLevelShaderMaterial(nullptr, "main", 0, program, "main", 4, nullptr, 0, 0), -1)
            << program;
        EXPECT_TRUE(log.contains("HLSL pixel shader compilation failed:", ELL_ERROR));
        EXPECT_TRUE(log.contains("loop iterations in one run")) << program;
    }
}

// The compiler's messages name the game's own lines, whatever was rewritten before them.
TEST(ShaderD3D9Programs, CompilerMessagesKeepTheProgramsLineNumbers) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    const char* program = "int count; technique T\n{ pass P {} }\n"
                          "float4 main() : COLOR { float c = 0; for (int i = 0; i < count; ++i) c += 1;\n"
                          "return undefinedThing; }\n";
    LogCapture log;
    EXPECT_EQ(window.driver->addHighLevelShaderMaterial(nullptr, "main", 0, program, "main", 4, nullptr, 0, 0), -1);
    EXPECT_TRUE(log.contains("0:4: 'undefinedThing'")) << "the error is on line 4";
}

// Rewrites the text alone: what glslang is given.
TEST(ShaderD3D9Programs, RewriteKeepsLinesAndLeavesOtherTextAlone) {
    // contains is text the output must hold. nullptr checks only the line count and the
    // technique's removal.
    struct Case {
        const char* name;
        const char* text;
        const char* contains;
    } cases[] = {
        {"technique removed, lines kept", "float4 main() : COLOR { return 1; }\ntechnique T\n{\n pass P {}\n}\n", nullptr},
        {"function with an int parameter untouched", "float4 f(int n) { return n; }\n", "float4 f(int n) { return n; }"},
        {"static int untouched", "static int k = 3;\n", "static int k = 3;"},
        {"vector initialiser with constructors untouched", "static const float2 a[2] = {float2(1, 2), float2(3, 4)};\n",
         "{float2(1, 2), float2(3, 4)}"},
        {"bool global", "bool on;\n", "static bool on = dx9_on != 0;"},
        {"loop condition spends the budget", "float4 f() { for (int i = 0; i < n; ++i) {} return 0; }\n",
         "(i < n) && --dx9_loopsLeft >= 0;"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        // The rewrite runs on text alone, with no GL context, and a failure leaves its reason in
        // error.
        ASSERT_TRUE(brindle::video::hlsl::rewriteForGlslang(c.text, out, error)) << c.name << ": " << error;
        // A line of its own may lead (the loop budget, then #line 1).
        const size_t body = out.compare(0, 7, "static ") == 0 ? out.find("#line 1\n") + 8 : 0;
        // Equal newline counts keep every source line at its own number, which the 0:4 check in
        // the previous test relies on.
        EXPECT_EQ(std::count(out.begin() + long(body), out.end(), '\n'),
                  std::count(c.text, c.text + std::strlen(c.text), '\n'))
            << c.name;
        if (c.contains) {
            EXPECT_NE(out.find(c.contains), std::string::npos) << c.name << ":\n" << out;
        }
        // Every case, whatever it contains, must come out without the word technique.
        EXPECT_EQ(out.find("technique"), std::string::npos) << c.name;
    }
}

// ------------------------------------------------------------------------------ assembly

struct AssemblyCase {
    const char* name;
    // nullptr means only the pixel program is assembled.
    const char* vertex;
    const char* pixel;
    // (register, values) pairs set through the callback for each stage.
    std::vector<std::pair<int, std::vector<float>>> vertexConstants, pixelConstants;
    uint32_t expected;
};

TEST(ShaderD3D9Programs, AssemblyProgramsDrawWhatTheyCompute) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    ITexture* texture = solidTexture(window.driver, "solid", ArgbColor(0xFFC86428));
    // Four rows for c200 to c203, so m4x4 oPos, v0, c200 leaves positions as they are.
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // In the second case i0 = (1, 0, 0, 0) runs one pass from aL = 0, so c[aL + 2] reads c2 and c0
    // + c2 = (0, 0, 1, 1). c0.x = 20 makes c[a0.x + 100] read c120. The past-the-file case runs
    // one pass with aL = 230, beyond ps_3_0's 224 float registers, so nothing is added and c223's
    // value must not leak in. i0 = (2, 4, 1, 0) reads c4 then c5, and the def'd c5 wins over the
    // callback's (1, 1, 1, 0), giving (0.25, 0.5, 0, 1).
    const AssemblyCase cases[] = {
        {"#define'd register", nullptr, "ps_2_0\n#define LUMA c0\ndef LUMA, 0.25, 0.5, 1, 1\nmov oC0, LUMA", {}, {},
         0x4080FF},
        {"#define of a #define, in a relative address", nullptr,
         "ps_3_0\n#define FIRST 1\n#define SECOND (FIRST + 1)\ndefi i0, 1, 0, 0, 0\ndef c0, 0, 0, 0, 1\nmov r0, c0\n"
         "loop aL, i0\nadd r0, r0, c[aL + 2]\nendloop\nmov oC0, r0",
         {}, {{2, {0, 0, 1, 0}}}, 0x0000FF},
        {"#if with arithmetic and #else", nullptr,
         "ps_2_0\n#define QUALITY 2\n#if QUALITY * 2 > 3 && defined(QUALITY)\ndef c0, 1, 0, 0, 1\n#else\n"
         "def c0, 0, 0, 1, 1\n#endif\nmov oC0, c0",
         {}, {}, 0xFF0000},
        {"#ifdef of an undefined name, #elif", nullptr,
         "ps_2_0\n#ifdef NOPE\ndef c0, 1, 0, 0, 1\n#elif 0\ndef c0, 0, 1, 0, 1\n#else\ndef c0, 0, 0, 1, 1\n#endif\n"
         "mov oC0, c0",
         {}, {}, 0x0000FF},
        {"vs_1_1 reads c200", "vs_1_1\n#define CLIP_MATRIX c200\ndcl_position v0\nm4x4 oPos, v0, CLIP_MATRIX\nmov oD0, c255",
         "ps_1_1\nmov r0, v0", {{200, identity}, {255, {0, 1, 0, 1}}}, {}, 0x00FF00},
        {"vs_1_1 relative read of c[a0.x + 100]", "vs_1_1\ndcl_position v0\nmov a0.x, c0.x\nmov oPos, v0\nmov oD0, c[a0.x + 100]",
         "ps_1_1\nmov r0, v0", {{0, {20, 0, 0, 0}}, {120, {1, 0, 1, 1}}}, {}, 0xFF00FF},
        {"relative read past the register file gives 0", nullptr,
         "ps_3_0\ndefi i0, 1, 230, 0, 0\ndef c1, 0, 0, 0, 1\nmov r0, c1\nloop aL, i0\nadd r0, r0, c[aL]\nendloop\nmov oC0, r0",
         {}, {{223, {1, 1, 1, 0}}}, 0x000000},
        {"relative read of a def'd register gives its values", nullptr,
         "ps_3_0\ndefi i0, 2, 4, 1, 0\ndef c5, 0, 0.5, 0, 0\ndef c1, 0, 0, 0, 1\nmov r0, c1\nloop aL, i0\n"
         "add r0, r0, c[aL]\nendloop\nmov oC0, r0",
         {}, {{4, {0.25f, 0, 0, 0}}, {5, {1, 1, 1, 0}}}, 0x408000},
        {"rep loops within the executed-instruction limit", nullptr,
         "ps_3_0\ndefi i0, 64, 0, 0, 0\ndefi i1, 16, 0, 0, 0\ndef c0, 0.00048828125, 0, 0, 0\ndef c1, 0, 0, 0, 1\n"
         "mov r0, c1\nrep i0\nrep i1\nadd r0, r0, c0\nendrep\nendrep\nmov oC0, r0",
         {}, {}, 0x800000},
    };
    // In the rep case, 64 × 16 = 1024 adds of 1/2048 sum to 0.5, giving 0x800000. That stays under
    // the executed-instruction limit.
    for (const AssemblyCase& c : cases) {
        auto* callback = new RecordingCallback;
        for (const auto& k : c.vertexConstants)
            callback->vertexRegister(k.first, k.second);
        for (const auto& k : c.pixelConstants)
            callback->pixelRegister(k.first, k.second);
        LogCapture log;
        // Assembly text for both stages. The vertex text may be nullptr.
        const int32_t type = window.driver->addShaderMaterial(c.vertex, c.pixel, callback, EMT_SOLID, 0);
        callback->drop();
        ASSERT_GE(type, EMT_COUNT) << c.name;
        const uint32_t pixel = drawQuad(window, type, texture);
        EXPECT_TRUE(nearColor(pixel, c.expected)) << c.name << ": got " << std::hex << pixel << ", expected "
                                                  << c.expected;
    }
}

TEST(ShaderD3D9Programs, AssemblyPreprocessorAndLoopRefusals) {
    // Four nested reps of 255 would run the add 255^4, about 4.2 billion times, far past 65535
    // executed instructions.
    std::string manyLoops = "ps_3_0\ndefi i0, 255, 0, 0, 0\ndef c0, 0, 0, 0, 0\nmov r0, c0\n";
    for (int i = 0; i < 4; ++i)
        manyLoops += "rep i0\n";
    manyLoops += "add r0, r0, c0\n";
    for (int i = 0; i < 4; ++i)
        manyLoops += "endrep\n";
    manyLoops += "mov oC0, r0\n";
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"four nested rep of 255", manyLoops, "more than 65535 instructions"},
        {"macro with parameters", "ps_2_0\n#define M(a) a\nmov oC0, c0", "macros with parameters"},
        {"unclosed #if", "ps_2_0\n#if 1\nmov oC0, c0", "#if without #endif"},
        {"stray #endif", "ps_2_0\n#endif\nmov oC0, c0", "line 2: #endif without #if"},
        {"#else twice", "ps_2_0\n#if 0\n#else\n#else\n#endif", "#else without #if"},
        {"#error", "ps_2_0\n#error no luck\n", "line 2: #error no luck"},
        {"bad #if expression", "ps_2_0\n#if (1 +\n#endif", "cannot read the #if expression"},
        {"division by zero in #if", "ps_2_0\n#if 1 / 0\n#endif", "cannot read the #if expression"},
        {"unknown directive", "ps_2_0\n#frobnicate\n", "unknown directive '#frobnicate'"},
        {"#include without a file", "ps_2_0\n#include \"common.inc\"\n", "only in a program read from a file"},
        {"control bytes are not echoed", "ps_2_0\nmov r0, \x01\x02q", "\\x01\\x02q"},
    };
    for (const auto& c : cases) {
        sa::GLSLStage stage;
        bool pixel = false;
        std::string error;
        // translate works on text alone with no GL context. Every case must fail and leave its
        // reason in error.
        EXPECT_FALSE(sa::translate(c.text, stage, pixel, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        // Every error byte must be printable ASCII, a tab or a newline. The last case's control
        // bytes come back written as \x01\x02q.
        for (char ch : error)
            EXPECT_TRUE(ch == '\n' || ch == '\t' || (ch >= 0x20 && ch < 0x7F)) << c.name;
    }
}

TEST(ShaderD3D9Programs, IncludesStayInTheProgramsFolder) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        return dir.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    };
    std::filesystem::create_directories(dir.path("parts"));
    // common.inc defines TINT as c3 and sets it to green, so a program that includes it and
    // outputs TINT draws 0x00FF00.
    write("common.inc", "#define TINT c3\ndef TINT, 0, 1, 0, 1\n");
    // This include reaches common.inc only by climbing out of parts, and the case that includes it
    // expects a refusal.
    write("parts/colour.inc", "#include \"../common.inc\"\n");
    // secret.txt would set c3 to white. No case includes it.
    write("secret.txt", "def c3, 1, 1, 1, 1\n");
    struct Case {
        const char* name;
        const char* program;
        bool ok;
        const char* message;
    } cases[] = {
        {"include beside the program", "ps_2_0\n#include \"common.inc\"\nmov oC0, TINT\n", true, nullptr},
        {"include in a subfolder that climbs back out", "ps_2_0\n#include \"parts/colour.inc\"\nmov oC0, TINT\n", false,
         "only files in the program's own folder"},
        {"absolute include", "ps_2_0\n#include \"/etc/passwd\"\nmov oC0, c0\n", false, "only files in the program's own folder"},
        {"climbing include", "ps_2_0\n#include \"../x/common.inc\"\nmov oC0, c0\n", false,
         "only files in the program's own folder"},
        {"an error after an include names the program's own line",
         "ps_2_0\n#include \"common.inc\"\nbogus r0\n", false, "line 3: unknown instruction 'bogus'"},
        {"missing include", "ps_2_0\n#include \"nothere.inc\"\nmov oC0, c0\n", false, "cannot include 'nothere.inc'"},
        {"include of itself", "ps_2_0\n#include \"self.psh\"\nmov oC0, c0\n", false, "nest too deeply"},
    };
    for (const Case& c : cases) {
        // The self-include case writes self.psh, so the file includes itself and must hit the
        // nesting limit. Every other case overwrites program.psh beside common.inc.
        const std::string path = write(std::string(c.name) == "include of itself" ? "self.psh" : "program.psh", c.program);
        LogCapture log;
        // There is no vertex program. The pixel program is read from path.
        const int32_t type = window.driver->addShaderMaterialFromFiles(nullptr, path.c_str(), nullptr, 0, 0);
        if (c.ok) {
            ASSERT_GE(type, EMT_COUNT) << c.name;
            // Green comes from TINT through the included def.
            EXPECT_EQ(drawQuad(window, type, nullptr), 0x00FF00u) << c.name;
        } else {
            EXPECT_EQ(type, -1) << c.name;
            EXPECT_TRUE(log.contains("Pixel shader compilation failed:", ELL_ERROR)) << c.name;
            EXPECT_TRUE(log.contains(c.message)) << c.name;
        }
    }
}

TEST(ShaderD3D9Programs, BinaryFilesAreRefusedWithoutTheirBytes) {
    GLWindow window(32, 32);
    REQUIRE_GL(window);
    TempDir dir;
    // A compiled pixel program: a version token, then words with zero bytes and control bytes.
    const std::vector<uint8_t> binary = {0x00, 0x02, 0xFF, 0xFF, 0xFE, 0xFF, 0x1B, 0x5B, 0x32, 0x4A,
                                         0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x80, 0xFF, 0xFF};
    // write returns the path of the file it made in the temporary folder.
    const std::string path = dir.write("compiled.pso", binary);
    struct Case {
        const char* name;
        // Each case calls one driver entry point on the same file. The Cg case passes it as the
        // vertex program, so its failure names the vertex program.
        std::function<int32_t()> make;
        const char* failed;
    } cases[] = {
        {"assembly", [&] { return window.driver->addShaderMaterialFromFiles(nullptr, path.c_str(), nullptr, 0, 0); },
         "Pixel shader compilation failed:"},
        {"HLSL",
         [&] {
             return window.driver->addHighLevelShaderMaterialFromFiles(nullptr, "main", 0, path.c_str(), "main", 4,
                                                                       nullptr, 0, 0);
         },
         "HLSL pixel shader compilation failed:"},
        {"Cg",
         [&] { return window.driver->addCgShaderMaterialFromFiles(path.c_str(), "main", nullptr, "main", nullptr, 0, 0); },
         "Error creating CG vertex program"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.make(), -1) << c.name;
        EXPECT_TRUE(log.contains(c.failed, ELL_ERROR)) << c.name;
        // Each path must detect the binary content and say so instead of compiling it.
        EXPECT_TRUE(log.contains("holds binary data")) << c.name;
        // Control characters from the file must not be copied into the log.
        EXPECT_EQ(log.count("\x1b"), 0) << c.name;
        EXPECT_EQ(log.count("\x07"), 0) << c.name;
    }
}

// The bump matrix of a stage moves where texbem and bem sample the next texture. Stage 0 holds
// the bump map (red 128: an offset of about 0.5 in u); stage 1 a 2x1 texture, blue then green.
TEST(ShaderD3D9Programs, BumpMatrixOffsetsTheLookup) {
    GLWindow window(64, 64);
    REQUIRE_GL(window);
    CVideoOpenGL* d = window.driver;
    // Stage 0's bump map. Only its red channel is non-zero.
    ITexture* bump = solidTexture(d, "bump", ArgbColor(0xFF800000));
    ITexture* pair = nullptr;
    {
        // The 2x1 stage 1 texture: the left texel is blue and the right one green.
        brindle::video::CImage image(ECF_A8R8G8B8, Size2i(2, 1));
        image.setPixel(0, 0, ArgbColor(0xFF0000FF));
        image.setPixel(1, 0, ArgbColor(0xFF00FF00));
        pair = d->addTexture("pair", &image);
    }
    // Draws with the bump map on stage 0 and the two-texel texture on stage 1.
    auto draw = [&](int32_t type) { return drawQuad(window, type, bump, 0xFFFFFFFF, 0xFF000000, pair); };
    // texbem: stage 1's own coordinates are (0, 0) (the quad has one coordinate set), between
    // the two texels; moved by 0.25 in u they sit on the blue one. bem (ps_1_4): the quad's
    // centre (0.5) moved by 0.25 sits on the green one. texbeml halves by the luminance.
    const struct {
        const char* name;
        const char* program;
        float luminanceScale, luminanceOffset;
        // Expected colours with a zero bump matrix, and with its first entry set to 0.5. texbeml's
        // luminance offset of 0.5 with scale 0 halves each: 0x008080 becomes 0x004040 and 0x0000FF
        // becomes 0x000080.
        uint32_t without, with;
    } cases[] = {
        {"texbem", "ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1", 0, 0, 0x008080, 0x0000FF},
        {"texbeml", "ps_1_1\ntex t0\ntexbeml t1, t0\nmov r0, t1", 0, 0.5f, 0x004040, 0x000080},
        {"bem", "ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t0\nbem r1.rg, r1, r0\nphase\ntexld r1, r1\nmov r0, r1", 0, 0,
         0x008080, 0x00FF00},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const int32_t type = d->addShaderMaterial(nullptr, c.program, nullptr, EMT_SOLID, 0);
        ASSERT_GE(type, EMT_COUNT) << c.name;
        // A zero matrix adds no offset, so the lookup stays between the texels and gets about half
        // of each, which is 0x008080.
        d->setBumpEnvironment(1, 0, 0, 0, 0, c.luminanceScale, c.luminanceOffset);
        // The quad's centre pixel sits half a pixel off u = 0.5: a little of the other texel.
        EXPECT_TRUE(nearColor(draw(type), c.without, 8)) << c.name << " without: " << std::hex << draw(type);
        // A first entry of 0.5 times the bump's u offset of about 0.5 moves the lookup by about
        // 0.25 in u.
        d->setBumpEnvironment(1, 0.5f, 0, 0, 0, c.luminanceScale, c.luminanceOffset);
        EXPECT_TRUE(nearColor(draw(type), c.with, 8)) << c.name << " with: " << std::hex << draw(type);
    }
    // Returns stage 1's bump matrix and luminance to zero once the cases are done.
    d->setBumpEnvironment(1, 0, 0, 0, 0, 0, 0);
}

} // namespace
