// The video library drawing on a real OpenGL context (SDL's offscreen driver): the test calls
// functions of tests/games/video_pixels/marrow/main.lua between beginning a frame and reading
// the pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SpritePackageWriter.h"
#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "device/IBrindleDevice.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "scene/ISceneManager.h"
#include "script/CLuaVideoLibrary.h"
#include "video/CVideoOpenGL.h"

namespace {

using marrow::tools::SFrameDesc;
using marrow::tools::SImage;
using marrow::tools::SPackageDesc;
using marrow::tools::SStateDesc;

constexpr int W = 320, H = 240;

SFrameDesc frame(int32_t id, SImage image) {
    SFrameDesc f;
    f.id = id;
    f.image = std::move(image);
    return f;
}

SStateDesc foreverState(std::string name, int32_t image) {
    SStateDesc s;
    s.name = std::move(name);
    s.imageIds = {image};
    s.stepOffsets = {0};
    s.durationsMs = {-1};
    return s;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writePackage(const std::string& path, const SPackageDesc& spec) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(marrow::tools::writeSpritePackage(spec, bytes, error)) << error;
    writeBytes(path, bytes);
}

// A 4 x 4 square of distinct opaque colours, and an 8 x 4 frame: red left half, blue right.
uint32_t squareTexel(int x, int y) {
    return 0xFF000000u | uint32_t(40 + x * 50) << 16 | uint32_t(40 + y * 50) << 8 | uint32_t(200 - x * 20 - y * 10);
}

class VideoPixels : public ::testing::Test {
protected:
    void SetUp() override {
        marrow::testing::SGameOptions options;
        options.driver = "OpenGL";
        game = std::make_unique<marrow::testing::CGameHarness>("video_pixels", options);
        driver = game->device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game->device()->getVideoDriver())
                                : nullptr;
        if (!driver)
            GTEST_SKIP() << "no OpenGL 3.3 context available";
        const std::string folder = game->root() + "/marrow/";

        SPackageDesc sprites;
        sprites.pageSize = 32;
        SImage square(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                square.at(x, y) = squareTexel(x, y);
        SImage halves(8, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                halves.at(x, y) = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
        sprites.frames = {frame(1, square), frame(2, halves)};
        sprites.states = {foreverState("square", 1), foreverState("halves", 2)};
        writePackage(folder + "sprites.spr", sprites);

        // A block font: 'A' is a 4 x 8 white block, 'B' a 6 x 8 one (each frame as wide as the
        // glyph's advance); U+00E9 (e acute) a 5 x 8 blue one, U+0151 (o double acute) a 3 x 8
        // red one.
        SPackageDesc font;
        font.pageSize = 32;
        SImage a(4, 8, 0xFFFFFFFFu), b(6, 8, 0xFFFFFFFFu), eAcute(5, 8, 0xFF0000FFu), oDouble(3, 8, 0xFFFF0000u);
        font.frames = {frame(1, a), frame(2, b), frame(3, eAcute), frame(4, oDouble)};
        font.states = {foreverState("65", 1), foreverState("66", 2), foreverState("233", 3), foreverState("337", 4)};
        writePackage(folder + "blocks.fnt", font);
        writePackage(folder + "font.fnt", font);

        SImage red(4, 4, 0xFFFF0000u);
        std::string error;
        ASSERT_TRUE(marrow::tools::savePng(folder + "red.png", red, error)) << error;
        // A 10 x 10 square facing the camera at z = -10 (counter-clockwise in the file's
        // right-handed axes); one winding only, so its normals are those of the seen face.
        std::ofstream(folder + "quad.obj") << "v -5 -5 0\nv 5 -5 0\nv 5 5 0\nv -5 5 0\n"
                                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                              "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
        ASSERT_TRUE(game->runFrames(1));
        L = marrow::lua::CLuaManager::getCurrentState();
        ASSERT_NE(L, nullptr);
    }

    // Calls a global function of the game with integer arguments; returns its results.
    std::vector<lua_Number> call(const char* name, std::vector<lua_Number> args = {}, int results = 0) {
        const int top = lua_gettop(L);
        lua_getglobal(L, name);
        for (lua_Number a : args)
            lua_pushnumber(L, a);
        if (lua_pcall(L, int(args.size()), results, 0) != 0) {
            ADD_FAILURE() << name << ": " << lua_tostring(L, -1);
            lua_settop(L, top);
            return {};
        }
        std::vector<lua_Number> out;
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            out.push_back(lua_isboolean(L, i) ? lua_Number(lua_toboolean(L, i)) : lua_tonumber(L, i));
        lua_settop(L, top);
        return out;
    }

    // A black frame with the function's drawing, read back whole (colour bits only).
    std::vector<uint32_t> frameOf(const char* name, std::vector<lua_Number> args = {}) {
        driver->beginScene(true, true, 0xFF000000);
        call(name, std::move(args));
        std::vector<uint32_t> pixels = driver->readPixels(kiln::Rect2i(0, 0, W, H));
        driver->endScene();
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        return pixels;
    }

    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * W + x]; }

    // The bounding box of the pixels that are not black: (x0, y0, x1, y1), x1 and y1 exclusive.
    static kiln::Rect2i litBox(const std::vector<uint32_t>& pixels) {
        kiln::Rect2i box(W, H, 0, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(pixels, x, y)) {
                    box.upperLeft.x = std::min(box.upperLeft.x, x);
                    box.upperLeft.y = std::min(box.upperLeft.y, y);
                    box.lowerRight.x = std::max(box.lowerRight.x, x + 1);
                    box.lowerRight.y = std::max(box.lowerRight.y, y + 1);
                }
        return box;
    }

    std::unique_ptr<marrow::testing::CGameHarness> game;
    brindle::video::CVideoOpenGL* driver = nullptr;
    lua_State* L = nullptr;
};

TEST_F(VideoPixels, SpriteStatesDrawTheirTexels) {
    const std::vector<lua_Number> handles = call("loadStates", {}, 2);
    ASSERT_EQ(handles, (std::vector<lua_Number>{0, 1}));

    // Angle 0, scale 1: the texels one to one at (10, 10).
    std::vector<uint32_t> p = frameOf("drawRotated");
    EXPECT_EQ(litBox(p), kiln::Rect2i(10, 10, 14, 14));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(p, 10 + x, 10 + y), squareTexel(x, y) & 0xFFFFFF) << x << "," << y;

    // The fixed draw cut by the clip (11, 11) to (13, 13).
    p = frameOf("drawFixedClipped");
    EXPECT_EQ(litBox(p), kiln::Rect2i(11, 11, 13, 13));
    EXPECT_EQ(at(p, 11, 12), squareTexel(1, 2) & 0xFFFFFF);

    // Nine arguments: not mirrored; red from x = 20, blue from x = 24.
    p = frameOf("drawNineArguments");
    EXPECT_EQ(litBox(p), kiln::Rect2i(20, 10, 28, 14));
    EXPECT_EQ(at(p, 21, 11), 0xFF0000u);
    EXPECT_EQ(at(p, 26, 11), 0x0000FFu);

    // Mirrored around the position: spans 1 - 0 - 8 = -7 .. 1, blue left, red right.
    for (const char* mirrored : {"drawMirrored", "drawFay"}) {
        p = frameOf(mirrored);
        EXPECT_EQ(litBox(p), kiln::Rect2i(13, 10, 21, 14)) << mirrored;
        EXPECT_EQ(at(p, 14, 11), 0x0000FFu) << mirrored;
        EXPECT_EQ(at(p, 19, 12), 0xFF0000u) << mirrored;
    }
}

TEST_F(VideoPixels, RectangleBlendsWithItsAlpha) {
    const std::vector<uint32_t> p = frameOf("drawHalfRed");
    EXPECT_EQ(litBox(p), kiln::Rect2i(5, 5, 15, 15));
    const uint32_t red = at(p, 8, 8) >> 16;
    EXPECT_NEAR(int(red), 128, 2);
    EXPECT_EQ(at(p, 8, 8) & 0xFFFF, 0u);
}

TEST_F(VideoPixels, TextIsAlignedByItsMeasuredWidth) {
    // "AB" is 10 pixels wide and 8 high: alignment 0 starts at x, 1 centres on it, 2 ends at it.
    const struct {
        int alignment;
        int left;
    } cases[] = {{0, 100}, {1, 95}, {2, 90}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> p = frameOf("drawText", {lua_Number(c.alignment)});
        EXPECT_EQ(litBox(p), kiln::Rect2i(c.left, 50, c.left + 10, 58)) << "alignment " << c.alignment;
        EXPECT_EQ(at(p, c.left + 1, 51), 0xFFFFFFu);
    }
    // A font named by the script, with a colour; a WChar text.
    std::vector<uint32_t> p = frameOf("drawGreenText");
    EXPECT_EQ(litBox(p), kiln::Rect2i(100, 50, 104, 58));
    EXPECT_EQ(at(p, 101, 51), 0x00FF00u);
    p = frameOf("drawWideText");
    EXPECT_EQ(litBox(p), kiln::Rect2i(90, 50, 100, 58));
    EXPECT_EQ(call("textSize", {}, 2), (std::vector<lua_Number>{10, 8}));
    // A font that cannot be loaded falls back to the built-in one: something is drawn from x.
    p = frameOf("drawFallbackText");
    EXPECT_EQ(litBox(p).upperLeft.x >= 100 && litBox(p).lowerRight.x > 100, true);
}

TEST_F(VideoPixels, TextIsUtf8OrElseLatin1) {
    // Byte strings of the game (see main.lua): UTF-8 e acute, Latin-1 e acute, UTF-8 o double
    // acute; each one character, drawn with its own glyph at (100, 50).
    const struct {
        int which;
        int width;
        uint32_t colour;
    } cases[] = {{1, 5, 0x0000FFu}, {2, 5, 0x0000FFu}, {3, 3, 0xFF0000u}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> p = frameOf("drawAccent", {lua_Number(c.which), 0});
        EXPECT_EQ(litBox(p), kiln::Rect2i(100, 50, 100 + c.width, 58)) << c.which;
        EXPECT_EQ(at(p, 101, 51), c.colour) << c.which;
        EXPECT_EQ(call("accentSize", {lua_Number(c.which)}, 2), (std::vector<lua_Number>{lua_Number(c.width), 8}))
            << c.which;
    }
    // The built-in font (the fallback) has its own glyph for e acute: lit pixels, not those of
    // a plain e, and not the box of the characters it lacks.
    const std::vector<uint32_t> eAcute = frameOf("drawAccent", {1, 1});
    const std::vector<uint32_t> latin1 = frameOf("drawAccent", {2, 1});
    const std::vector<uint32_t> plain = frameOf("drawAccent", {4, 1});
    const std::vector<uint32_t> missing = frameOf("drawAccent", {5, 1});
    EXPECT_LT(litBox(eAcute).upperLeft.y, litBox(plain).upperLeft.y) << "the accent sits above the e";
    EXPECT_EQ(eAcute, latin1);
    EXPECT_NE(eAcute, missing);
}

TEST_F(VideoPixels, ColourCodeOGoesBackToTheTextColour) {
    // "#3A#oB" in green: A in code colour 3, B in the text's own green again.
    const std::vector<uint32_t> p = frameOf("drawCodeBack");
    EXPECT_EQ(litBox(p), kiln::Rect2i(100, 50, 110, 58));
    EXPECT_EQ(at(p, 101, 51), 0xDAD578u);
    EXPECT_EQ(at(p, 106, 51), 0x00FF00u);
}

TEST_F(VideoPixels, RenderScreenSizeAndItsRestore) {
    call("halveRenderSize");
    EXPECT_EQ(driver->getRenderScreenSize(), kiln::Size2i(160, 120));
    EXPECT_EQ(litBox(frameOf("drawTopLeftQuarter")), kiln::Rect2i(0, 0, W, H));
    // One argument restores the screen size.
    call("restoreRenderSize");
    EXPECT_EQ(driver->getRenderScreenSize(), kiln::Size2i(W, H));
    EXPECT_EQ(litBox(frameOf("drawTopLeftQuarter")), kiln::Rect2i(0, 0, 160, 120));
}

TEST_F(VideoPixels, ScissorClipTakesCorners) {
    const std::vector<uint32_t> p = frameOf("drawScissored");
    EXPECT_EQ(litBox(p), kiln::Rect2i(10, 10, 50, 50));
    EXPECT_EQ(std::count(p.begin(), p.end(), 0xFFFFFFu), 40 * 40);
    // Cleared again afterwards.
    EXPECT_EQ(litBox(frameOf("drawTopLeftQuarter")), kiln::Rect2i(0, 0, 160, 120));
}

TEST_F(VideoPixels, HugeAndNonFiniteCoordinatesSaturateAndDrawNothing) {
    EXPECT_EQ(litBox(frameOf("drawHugeCoordinates")), kiln::Rect2i(W, H, 0, 0));
    EXPECT_EQ(litBox(frameOf("drawTopLeftQuarter")), kiln::Rect2i(0, 0, 160, 120));
}

TEST_F(VideoPixels, RemovedHandleIsReusedAndEmptySlotDoesNotUpdate) {
    const std::vector<lua_Number> r = call("handles", {}, 5);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 0) << "the third state takes the first one's handle";
    EXPECT_EQ(r[3], 2);
    EXPECT_EQ(r[4], 0) << "updateSpriteState on an empty slot gives false";
}

TEST_F(VideoPixels, TriangleListsTakeTheirTables) {
    const struct {
        const char* function;
        uint32_t colour;
    } cases[] = {{"drawTriangles", 0xFF0000u}, {"drawTrianglesWithNormals", 0x00FF00u}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> p = frameOf(c.function);
        // The triangle spans the bottom edge of the screen and peaks at the top centre.
        EXPECT_EQ(at(p, W / 2, H / 2), c.colour) << c.function;
        EXPECT_EQ(at(p, W / 2, H - 2), c.colour) << c.function;
        EXPECT_EQ(at(p, 3, 3), 0u) << c.function;
        EXPECT_EQ(at(p, W - 3, 3), 0u) << c.function;
    }
}

// Records what a shader material would receive.
class CRecordingServices : public kiln::video::IMaterialRendererServices {
public:
    struct SCall {
        std::string name;
        std::vector<float> values;
        bool operator<(const SCall& o) const { return name < o.name; }
        bool operator==(const SCall& o) const { return name == o.name && values == o.values; }
    };
    std::vector<SCall> calls;
    void setBasicRenderStates(const kiln::video::Material&, const kiln::video::Material&, bool) override {}
    void setVertexShaderConstant(const float*, int32_t, int32_t) override {}
    bool setVertexShaderConstant(const char*, const float*, int32_t) override { return true; }
    void setPixelShaderConstant(const float*, int32_t, int32_t) override {}
    bool setPixelShaderConstant(const char* name, const float* floats, int32_t count) override {
        calls.push_back({name, std::vector<float>(floats, floats + count)});
        return true;
    }
    kiln::video::IVideoDriver* getVideoDriver() override { return nullptr; }
};

TEST_F(VideoPixels, ConstantTableReachesTheShaderByName) {
    call("constants");
    auto* state = static_cast<marrow::states::CRunLuaState*>(game->game()->getState());
    auto* library = dynamic_cast<kiln::lua::CLuaVideoLibrary*>(
        state->getLuaManager()->getLibrary(kiln::lua::ELUALIB_VIDEO));
    ASSERT_NE(library, nullptr);
    CRecordingServices services;
    library->getConstantCallback()->onSetConstants(&services, 0);
    std::sort(services.calls.begin(), services.calls.end());
    EXPECT_EQ(services.calls, (std::vector<CRecordingServices::SCall>{{"gain", {2.f}}, {"tint", {1.f, 0.5f, 0.25f}}}));
}

TEST_F(VideoPixels, MeshDrawnDirectlyAndAsSceneNode) {
    if (!dynamic_cast<kiln::scene::ISceneManager*>(game->device()->getSceneManager()))
        GTEST_SKIP() << "this build has no 3D scene";
    for (const char* name : {"drawMesh", "drawMeshNode"}) {
        const std::vector<uint32_t> p = frameOf(name);
        // The square lies around the centre of the screen, in the texture's red.
        EXPECT_EQ(at(p, W / 2, H / 2), 0xFF0000u) << name;
        EXPECT_EQ(at(p, 2, 2), 0u) << name;
    }
}

} // namespace
