// Calls that fail quietly still return what they always did, and write one warning naming the
// script file and line, the function and what was wrong, once per call site; the settings key
// scriptWarnings = 0 silences them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/CLogger.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "script/ScriptWarnings.h"

namespace {

// A silent WAV: of 16-bit samples (which the engine plays) or of 32-bit float samples (which
// it does not).
void writeWave(const std::string& path, bool floatSamples) {
    std::ofstream out(path, std::ios::binary);
    // Writes the lowest `bytes` bytes of v in little-endian order, as the RIFF fields require.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t samples = 100, bytes = floatSamples ? 4 : 2;
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 36 header bytes plus the data. For 100
    // 16-bit samples that is 36 + 200 = 236.
    put(36 + samples * bytes, 4);
    out.write("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes long. It holds the format tag, 1 channel and 22050 samples per
    // second.
    put(16, 4);
    put(floatSamples ? 3 : 1, 2); // IEEE float or PCM
    put(1, 2);
    put(22050, 4);
    // Byte rate is rate times block align for one channel: 44100 for 16-bit samples, 88200 for
    // float samples.
    put(22050 * bytes, 4);
    put(bytes, 2);
    put(bytes * 8, 2);
    out.write("data", 4);
    put(samples * bytes, 4);
    // All-zero samples, so both files are silence.
    for (uint32_t i = 0; i < samples * bytes; ++i)
        out.put(0);
}

class ScriptWarnings : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<marrow::testing::CGameHarness>("script_warnings");
        // The files are written after the harness is built but before the first frame, so they are
        // on disk when the script first runs.
        writeWave(game->root() + "/marrow/float.wav", true);
        writeWave(game->root() + "/marrow/beep.wav", false);
        ASSERT_TRUE(game->runFrames(1));
        ASSERT_TRUE(game->printed("script_warnings ready")) << game->transcript();
        // run() executes code in the game's own state, so the script's globals (results, world,
        // entity, button, WChar) are in scope.
        L = marrow::lua::CLuaManager::getCurrentState();
        ASSERT_NE(L, nullptr);
        logger = dynamic_cast<kiln::CLogger*>(kiln::getLogger());
        ASSERT_NE(logger, nullptr);
        // Only warning-level messages are kept; other log levels are ignored.
        logger->setSink([this](int level, const std::string& message) {
            if (level == kiln::ELL_WARNING)
                warnings.push_back(message);
        });
    }
    void TearDown() override {
        if (logger)
            logger->setSink({});
        // The warnings switch is a global setting, so every test turns it back on here. Otherwise
        // SettingOffSilencesThemAndKeepsResults would silence the tests that follow it.
        kiln::lua::setScriptWarningsEnabled(true);
    }

    // Runs `results(<call>)` as line `line` of the game's script marrow/cases.lua; returns
    // what results() made of the call's values.
    std::string run(const std::string& call, int line) {
        const std::string code = std::string(size_t(line - 1), '\n') + "return results(" + call + ")";
        // The "@" prefix makes Lua take the chunk name as a file name, so positions in it read as
        // path:line.
        const std::string name = "@" + game->root() + "/marrow/cases.lua";
        if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << call << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return "?";
        }
        // A result that is neither a string nor a number gives a null pointer and is returned as
        // "?".
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return out;
    }

    std::unique_ptr<marrow::testing::CGameHarness> game;
    lua_State* L = nullptr;
    kiln::CLogger* logger = nullptr;
    std::vector<std::string> warnings;
};

struct SWarningCase {
    const char* call;
    const char* results; // what the call returns, warning or not
    // The warning only has to begin with this prefix and text; anything after it is not checked.
    const char* warning; // the warning after "marrow/cases.lua:<line>: "
};

const SWarningCase kCases[] = {
    {"video.renderRectangle(\"ten\", 0, 10, 10)", "",
     "video.renderRectangle: argument 1 is the string \"ten\", a number was expected"},
    {"video.renderLine(0, 0, {}, 4)", "", "video.renderLine: argument 3 is a table, a number was expected"},
    {"video.getTextSize({})", "0,0", "video.getTextSize: argument 1 is a table, a string was expected"},
    {"audio.playSound(42)", "", "audio.playSound: the sound file marrow/42 is neither a .wav nor an .ogg file"},
    {"audio.playSound(\"missing.ogg\")", "", "audio.playSound: the sound file marrow/missing.ogg cannot be opened"},
    {"audio.loadSound(\"float.wav\")", "",
     "audio.loadSound: the sound file marrow/float.wav is not a WAV file the engine plays"},
    {"audio.playMusic(\"missing.ogg\", 1, true)", "",
     "audio.playMusic: the sound file marrow/missing.ogg cannot be opened"},
    {"audio.playSound(\"beep.wav\", \"loud\")", "",
     "audio.playSound: argument 2 is the string \"loud\", a number was expected"},
    {"video.createSpriteState(\"ship\", \"missing.spr\")", "-1", "video.createSpriteState: the sprite package marrow/missing.spr cannot be loaded"},
    {"video.renderText(\"a\", 0, 0, 0, \"missing.fnt\")", "", "video.renderText: the font marrow/missing.fnt cannot be loaded"},
    {"video.getTextureSize(\"missing.png\")", "",
     "video.getTextureSize: the texture missing.png cannot be loaded"},
    {"video.renderMesh(\"missing.obj\", \"missing.png\")", "", "video.renderMesh: the mesh marrow/missing.obj cannot be loaded"},
    {"brindle.isKeyPressed(\"A\")", "false",
     "brindle.isKeyPressed: argument 1 is the string \"A\", a number was expected"},
    {"world:setGravity(0, \"down\")", "", ":setGravity: argument 2 is the string \"down\", a number was expected"},
    {"world:createEntity(\"x\")", "-1",
     ":createEntity: argument 1 is a string, a table of body properties was expected"},
    {"world:addCircleShape(entity, { radious = 3 })", "true",
     ":addCircleShape: the shape table has the unknown key \"radious\""},
    {"world:addCircleShape(entity, { radius = \"half\" })", "true",
     ":addCircleShape: the table's radius is a string, a number was expected"},
    {"world:addBoxShape(entity, { widht = 2 })", "true", ":addBoxShape: the shape table has the unknown key \"widht\""},
    {"button.setText(WChar(\"x\"))", "", "setText: called without its object"},
    {"button.isVisible({})", "", "isVisible: called on a table that is not a live object"},
};

TEST_F(ScriptWarnings, NameFileLineAndFunctionOncePerCallSite) {
    // Each case takes a fresh line and the line after it, and lines step by 5, so no case ever
    // shares a call site with another.
    int line = 10;
    for (const SWarningCase& c : kCases) {
        SCOPED_TRACE(c.call);
        warnings.clear();
        EXPECT_EQ(run(c.call, line), c.results);
        ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? std::string("no warning") : warnings.back());
        const std::string expected = "marrow/cases.lua:" + std::to_string(line) + ": " + c.warning;
        // A result of 0 from rfind with start 0 means the warning starts with the expected text.
        EXPECT_EQ(warnings[0].rfind(expected, 0), 0u) << warnings[0] << "\nexpected to start with\n" << expected;
        // The same call site again (a call in frameRender): same result, no second line.
        EXPECT_EQ(run(c.call, line), c.results);
        EXPECT_EQ(warnings.size(), 1u);
        // Another line is another call site.
        EXPECT_EQ(run(c.call, line + 1), c.results);
        EXPECT_EQ(warnings.size(), 2u);
        line += 5;
    }
}

TEST_F(ScriptWarnings, CorrectCallsAndExplicitNilsSayNothing) {
    const char* const calls[] = {
        "video.renderRectangle(0, 0, 10, 10, 255, 255, 0, 0)",
        "video.renderRectangle(\"5\", 0, 10, 10)", // a string that reads as a number
        "video.renderText(\"a\", 0, 0, 0, nil, 255, 0, 255, 0)",
        "world:addCircleShape(entity, { radius = 2, density = 1, userData = \"ball\" })",
        "button:setText(WChar(\"x\"))",
        "audio.stopMusic(\"missing.ogg\")", // stopping what does not play is no mistake
    };
    // Each call gets its own line, so a warning from any of them would be a separate line that
    // this test does see.
    int line = 1;
    for (const char* call : calls)
        run(call, line++);
    // gtest evaluates the streamed message only when the check fails, so front() is called only on
    // a non-empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ScriptWarnings, SettingOffSilencesThemAndKeepsResults) {
    kiln::lua::setScriptWarningsEnabled(false);
    int line = 1;
    // With warnings off, each case must still return exactly the same values as when warnings are
    // on.
    for (const SWarningCase& c : kCases)
        EXPECT_EQ(run(c.call, line++), c.results) << c.call;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

} // namespace
