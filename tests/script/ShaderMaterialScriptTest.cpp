// Shader materials reached from scripts on a real GL context: a post-processing pass through
// an assembly material from createFileMaterial, a Cg pair from createCgShader whose constant
// comes from the script's constant table by name, the same table reaching an HLSL material,
// a missing constant name listed once, and programs written for Direct3D 9.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "script/CLuaVideoLibrary.h"
#include "video/CVideoOpenGL.h"
#include "video/ShaderTestSupport.h"

namespace {

const char* kTintAssembly = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ndef c0, 1, 0.5, 0.25, 1\ntexld r0, t0, s0\nmul oC0, r0, c0\n";

// Passes positions through: the post-processing quad arrives in device coordinates.
const char* kPassVertex = R"(
float4 main(float4 pos : POSITION, float2 uv : TEXCOORD0, out float2 oUv : TEXCOORD0) : POSITION {
    oUv = uv;
    return pos;
}
)";

const char* kTintPixel = R"(
fixed4 main(float2 uv : TEXCOORD0, uniform sampler2D screen, uniform fixed4 tint) : COLOR {
    return tex2D(screen, uv) * tint;
}
)";

class ShaderScripts : public ::testing::Test {
protected:
    void SetUp() override {
        marrow::testing::SGameOptions options;
        options.driver = "OpenGL";
        game = std::make_unique<marrow::testing::CGameHarness>("video_pixels", options);
        driver = game->device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game->device()->getVideoDriver())
                                : nullptr;
        if (!driver)
            GTEST_SKIP() << "no OpenGL 3.3 context available";
        folder = game->root() + "/marrow/";
        std::ofstream(folder + "tint.psh") << kTintAssembly;
        std::ofstream(folder + "pass.vsh") << kPassVertex;
        std::ofstream(folder + "tint.cg") << kTintPixel;
        ASSERT_TRUE(game->runFrames(1));
        L = marrow::lua::CLuaManager::getCurrentState();
        ASSERT_NE(L, nullptr);
    }

    // Runs a chunk as a script of the game's folder (so file names resolve there); returns its
    // first result as a number. File names resolve from the calling function, which a tail
    // call would hide: the chunks keep results in locals.
    double run(const std::string& code) {
        const std::string name = "@" + folder + "shadertest.lua";
        if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            return -2;
        }
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

    // A frame filled with (200, 100, 40), then the code; the centre pixel without alpha.
    uint32_t centreAfter(const std::string& code) {
        driver->beginScene(true, true, 0xFF000000);
        run("video.renderRectangle(0, 0, 320, 240, 255, 200, 100, 40)\n" + code);
        const uint32_t pixel = driver->readPixels(kiln::Rect2i(160, 120, 161, 121)).at(0) & 0xFFFFFF;
        driver->endScene();
        return pixel;
    }

    std::unique_ptr<marrow::testing::CGameHarness> game;
    brindle::video::CVideoOpenGL* driver = nullptr;
    lua_State* L = nullptr;
    std::string folder;
};

TEST_F(ShaderScripts, FileMaterialPostProcessesTheScreen) {
    const double type = run("video.enablePostProcessing(1)\nlocal t = video.createFileMaterial('tint.psh')\nreturn t");
    ASSERT_GE(type, 15);
    EXPECT_TRUE(videotest::nearColor(centreAfter("video.renderFullscreenPP(" + std::to_string(int(type)) + ")"),
                                     0xC8320A));
    EXPECT_EQ(run("local t = video.createFileMaterial('missing.psh')\nreturn t"), -1);
}

TEST_F(ShaderScripts, CgPairTakesTheConstantTableByName) {
    const double type = run("video.enablePostProcessing(1)\nlocal t = video.createCgShader('pass.vsh', 'tint.cg', 0)\nreturn t");
    ASSERT_GE(type, 15);
    const std::string pass = "video.renderFullscreenPP(" + std::to_string(int(type)) + ", { tint = { 1, 0.5, 0.25, 1 } })";
    EXPECT_TRUE(videotest::nearColor(centreAfter(pass), 0xC8320A)) << std::hex << centreAfter(pass);
    EXPECT_EQ(run("local t = video.createCgShader('pass.vsh', 'missing.cg')\nreturn t"), -1);
}

TEST_F(ShaderScripts, HLSLMaterialTakesTheScriptConstantTable) {
    auto* state = static_cast<marrow::states::CRunLuaState*>(game->game()->getState());
    auto* library = dynamic_cast<kiln::lua::CLuaVideoLibrary*>(
        state->getLuaManager()->getLibrary(kiln::lua::ELUALIB_VIDEO));
    ASSERT_NE(library, nullptr);
    const char* pixel = "sampler2D screen : register(s0);\nfloat4 tint;\n"
                        "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(screen, uv) * tint; }\n";
    const int32_t type = driver->addHighLevelShaderMaterial(nullptr, "main", 0, pixel, "main", 4,
                                                            library->getConstantCallback(), 0, 0);
    ASSERT_GE(type, 15);
    run("video.enablePostProcessing(1)");
    EXPECT_TRUE(videotest::nearColor(
        centreAfter("video.renderFullscreenPP(" + std::to_string(type) + ", { tint = { 1, 0.5, 0.25, 1 } })"),
        0xC8320A));
}

// Programs written for Direct3D 9 reached from a script: int and bool globals set from the
// constant table, an effect file's function by name, the bump matrix of bem, and file names
// given through pcall and a tail call.
TEST_F(ShaderScripts, Direct3D9ProgramsTakeTheScriptsValues) {
    std::ofstream(folder + "levels.cg") << R"(
int steps;
bool useTint;
float4 tint;
fixed4 main(float2 uv : TEXCOORD0, uniform sampler2D screen) : COLOR {
    float4 c = float4(0, 0, 0, 1);
    for (int i = 0; i < steps; ++i)
        c.g += 0.25;
    return useTint ? c * tint : c;
}
)";
    std::ofstream(folder + "effect.fx") << R"(
texture screenTexture;
sampler2D screen = sampler_state { Texture = <screenTexture>; };
float4 tint < string UIName = "Tint"; >;
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(screen, uv) * tint; }
technique Tinted { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
    std::ofstream(folder + "bem.psh") << "ps_1_4\ndef c0, 1, 0, 0, 0\ndef c1, 0, 0, 0, 1\nmov r0, c1\nbem r0.rg, c1, c0\n";
    run("video.enablePostProcessing(1)");
    const double levels = run("local t = video.createCgShader('pass.vsh', 'levels.cg', 0)\nreturn t");
    ASSERT_GE(levels, 15);
    const std::string pass = "video.renderFullscreenPP(" + std::to_string(int(levels));
    EXPECT_TRUE(videotest::nearColor(centreAfter(pass + ", { steps = 2, useTint = false, tint = { 1, 0, 1, 1 } })"),
                                     0x008000));
    EXPECT_TRUE(videotest::nearColor(centreAfter(pass + ", { steps = 3, useTint = 0, tint = { 1, 0, 1, 1 } })"),
                                     0x00BF00));
    EXPECT_TRUE(videotest::nearColor(centreAfter(pass + ", { steps = 3, useTint = true, tint = { 1, 0.5, 1, 1 } })"),
                                     0x006000));

    const double effect = run("local t = video.createCgShader('pass.vsh', 'effect.fx', 0, 'main', 'PS')\nreturn t");
    ASSERT_GE(effect, 15);
    EXPECT_TRUE(videotest::nearColor(
        centreAfter("video.renderFullscreenPP(" + std::to_string(int(effect)) + ", { tint = { 1, 0.5, 0.25, 1 } })"),
        0xC8320A));

    // Through pcall and a tail call the file still resolves from this script's folder.
    const double bem = run("local ok, t = pcall(video.createFileMaterial, 'bem.psh')\nreturn t");
    ASSERT_GE(bem, 15);
    EXPECT_EQ(run("local function make() return video.createFileMaterial('bem.psh') end\nlocal t = make()\nreturn t"),
              bem + 1);
    const std::string bemPass = "video.renderFullscreenPP(" + std::to_string(int(bem)) + ")";
    EXPECT_EQ(centreAfter("video.setBumpMatrix(0, 0, 0, 0, 0)\n" + bemPass), 0x000000u);
    EXPECT_TRUE(videotest::nearColor(centreAfter("video.setBumpMatrix(0, 1, 0.5, 0, 0)\n" + bemPass), 0xFF8000));
    run("video.setBumpMatrix(0, 0, 0, 0, 0)");
}

TEST_F(ShaderScripts, UnknownConstantIsListedOncePerMaterial) {
    videotest::LogCapture log;
    const double type = run("video.enablePostProcessing(1)\nlocal t = video.createCgShader('pass.vsh', 'tint.cg', 0)\nreturn t");
    ASSERT_GE(type, 15);
    for (int frame = 0; frame < 3; ++frame)
        centreAfter("video.renderFullscreenPP(" + std::to_string(int(type)) + ", { nope = 1, tint = 1 })");
    EXPECT_EQ(log.count("CG variable not found: 'nope'. Available variables are:"), 1);
    EXPECT_EQ(log.count(" - tint"), 1);
}

} // namespace
