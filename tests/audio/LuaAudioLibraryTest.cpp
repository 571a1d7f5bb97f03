// The script table `audio` on a bare Lua state over the real OpenAL driver: what a script
// passes must reach OpenAL's sources and listener as the argument rules say.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "AudioTestSupport.h"
#include "audio/COpenALDriver.h"
#include "script/CLuaAudioLibrary.h"

namespace {

using namespace audiotest;
using brindle::audio::COpenALDriver;
using brindle::audio::COpenALSoundInfo;
using brindle::audio::COpenALTrackedSoundInfo;

// Ends in a slash, because the file names below are joined by plain concatenation.
std::string folder() { return workFolder() + "/lua-sounds/"; }

class LuaAudioLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The no-device child process has no driver to test against.
        if (isNoDeviceChild())
            GTEST_SKIP() << "runs in the parent process only";
        // The sound files are written once per process and shared by every test; the driver and
        // the Lua state are fresh for each test.
        static bool made = false;
        if (!made) {
            made = true;
            std::filesystem::create_directories(folder());
            writeWav(folder() + "a.wav", tone(440, 0.8));
            writeWav(folder() + "b.wav", tone(660, 0.8));
            writeOgg(folder() + "voice.ogg", tone(440, 0.5));
            writeOgg(folder() + "other.ogg", tone(660, 0.5));
        }
        driver = new COpenALDriver(nullptr);
        ASSERT_TRUE(driver->hasDevice());
        driver->setSoundFolder(folder());
        driver->setMusicVolumeLevel(5);
        L = luaL_newstate();
        luaL_openlibs(L);
        kiln::lua::SLuaLibraryContext ctx;
        ctx.L = L;
        ctx.audioDriver = driver;
        // The library is built from a context holding only the Lua state and the driver, and the
        // tests reach it through the script table audio.
        library = std::make_unique<kiln::lua::CLuaAudioLibrary>(ctx);
    }

    void TearDown() override {
        // The library goes first, while the Lua state it was built on is still open; the driver is
        // dropped last.
        library.reset();
        if (L)
            lua_close(L);
        if (driver)
            driver->drop();
    }

    // Runs a chunk; an empty result means it ran to the end without error.
    std::string run(const std::string& code) {
        // On a load or run error, the message sits on top of the Lua stack; a non-string error
        // value comes back as "?".
        if (luaL_loadbuffer(L, code.data(), code.size(), "=case") || lua_pcall(L, 0, 0, 0)) {
            std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return err;
        }
        return "";
    }

    // Runs an expression and returns it as text.
    std::string eval(const std::string& expression) {
        // tostring makes numbers and booleans comparable as text, for example -1 becomes "-1" and
        // false becomes "false".
        const std::string code = "return tostring(" + expression + ")";
        if (luaL_loadbuffer(L, code.data(), code.size(), "=case") || lua_pcall(L, 0, 1, 0)) {
            std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return "error: " + err;
        }
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // The pool source a play took: the driver's cursor is just past it.
    ALuint lastPoolSource() {
        // Steps the cursor back by one with wrap-around: cursor 0 gives the last pool slot,
        // kPoolSize - 1.
        const int i = (driver->getNextPoolIndex() + COpenALDriver::kPoolSize - 1) % COpenALDriver::kPoolSize;
        return driver->getPoolSource(i);
    }

    static std::array<float, 3> source3f(ALuint source, ALenum param) {
        std::array<float, 3> v{};
        alGetSource3f(source, param, &v[0], &v[1], &v[2]);
        return v;
    }

    COpenALDriver* driver = nullptr;
    lua_State* L = nullptr;
    std::unique_ptr<kiln::lua::CLuaAudioLibrary> library;
};

TEST_F(LuaAudioLibrary, RegistersEveryFunction) {
    for (const char* name :
         {"loadSound", "playSound", "playOrientedSound", "startTrackedSound", "updateTrackedSound",
          "stopTrackedSound", "playLoopSound", "stopLoopSound", "playMusic", "updateMusic", "stopMusic",
          "stopAllMusic", "playVoice", "setSoundListenerPosition", "setSoundListenerOrientation", "setGlobalPitch",
          "setMusicHasGlobalPitch", "setGlobalRolloffFactor", "setOpenAlDistanceModel", "setOrientedSoundCone",
          "setSoundPriority"})
        EXPECT_EQ(eval(std::string("type(audio.") + name + ")"), "function") << name;
}

TEST_F(LuaAudioLibrary, PassedArgumentsConvertAndMissingOnesTakeDefaults) {
    ASSERT_EQ(run("audio.playSound('a.wav', nil)"), "");
    ALfloat gain = -1;
    // Passing nil explicitly gives gain 0, while leaving the volume out entirely gives 1.
    alGetSourcef(lastPoolSource(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f) << "an explicit nil is volume 0";
    ASSERT_EQ(run("audio.playSound('b.wav')"), "");
    alGetSourcef(lastPoolSource(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    // Positions only with six arguments, velocities only with nine.
    driver->setSoundPriority(1.0f);
    struct Case {
        const char* call;
        std::array<float, 3> position;
        std::array<float, 3> velocity;
    };
    // Five arguments leave position and velocity at zero, eight set only the position, and nine
    // also set the velocity.
    const Case cases[] = {
        {"audio.playOrientedSound('n%d.wav', 1, 1, 5, 5)", {0, 0, 0}, {0, 0, 0}},
        {"audio.playOrientedSound('n%d.wav', 1, 1, 1, 2, 3, 4, 5)", {1, 2, 3}, {0, 0, 0}},
        {"audio.playOrientedSound('n%d.wav', 1, 1, 1, 2, 3, 4, 5, 6)", {1, 2, 3}, {4, 5, 6}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name each time, so the 50 ms rule stays out of the way.
        const std::string name = "n" + std::to_string(n) + ".wav";
        std::filesystem::copy_file(folder() + "a.wav", folder() + name,
                                   std::filesystem::copy_options::overwrite_existing);
        char call[128];
        // %d takes n before it is incremented, so the call names the file that was just copied.
        std::snprintf(call, sizeof call, c.call, n++);
        SCOPED_TRACE(call);
        ASSERT_EQ(run(call), "");
        EXPECT_EQ(source3f(lastPoolSource(), AL_POSITION), c.position);
        EXPECT_EQ(source3f(lastPoolSource(), AL_VELOCITY), c.velocity);
    }

    // Not a name: nothing happens, and the script goes on.
    ASSERT_EQ(run("audio.playSound({}) audio.loadSound() audio.stopLoopSound(true)"), "");
    // A non-string name makes startTrackedSound return -1, the same value it gives with no name at
    // all.
    EXPECT_EQ(eval("audio.startTrackedSound({})"), "-1");
}

TEST_F(LuaAudioLibrary, TrackedAndLoopingSoundsTakeTheirOffsets) {
    EXPECT_EQ(eval("audio.startTrackedSound()"), "-1");
    // The returned id 1 is then looked up in the driver. The final 0.5 shows up as the source's
    // start offset, checked with GE because playback may already have moved on.
    EXPECT_EQ(eval("audio.startTrackedSound('a.wav', 0.5, 1, 0, 0, 1, 7, 8, 9, 0.5)"), "1");
    const ALuint tracked = static_cast<COpenALTrackedSoundInfo*>(driver->findTrackedSound(1))->source;
    EXPECT_EQ(source3f(tracked, AL_POSITION), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(source3f(tracked, AL_VELOCITY), (std::array<float, 3>{7, 8, 9}));
    ALfloat offset = 0;
    alGetSourcef(tracked, AL_SEC_OFFSET, &offset);
    EXPECT_GE(offset, 0.5f);

    // Changes the gain, pitch and position of the live tracked source.
    ASSERT_EQ(run("audio.updateTrackedSound(1, 0.25, 2, 3, 3, 3)"), "");
    ALfloat gain = 0, pitch = 0;
    alGetSourcef(tracked, AL_GAIN, &gain);
    alGetSourcef(tracked, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FLOAT_EQ(pitch, 2.0f);
    EXPECT_EQ(source3f(tracked, AL_POSITION), (std::array<float, 3>{3, 3, 3}));
    ASSERT_EQ(run("audio.stopTrackedSound(1)"), "");
    EXPECT_EQ(driver->findTrackedSound(1), nullptr);

    ASSERT_EQ(run("audio.playLoopSound('b.wav', 1, 0, 1, 0.6)"), "");
    // Loop sources are looked up by sound name; after stopLoopSound the sound's loopSource is back
    // to 0.
    const ALuint loop = static_cast<COpenALSoundInfo*>(driver->findSound("b.wav"))->loopSource;
    alGetSourcef(loop, AL_SEC_OFFSET, &offset);
    EXPECT_GE(offset, 0.6f);
    ALint looping = 0;
    alGetSourcei(loop, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    ASSERT_EQ(run("audio.stopLoopSound('b.wav')"), "");
    EXPECT_EQ(static_cast<COpenALSoundInfo*>(driver->findSound("b.wav"))->loopSource, 0u);
}

TEST_F(LuaAudioLibrary, MusicAndVoice) {
    // With music that is not playing, updateMusic returns false whether or not a volume is given.
    EXPECT_EQ(eval("audio.updateMusic('voice.ogg')"), "false");
    EXPECT_EQ(eval("audio.updateMusic('voice.ogg', 0.5)"), "false") << "not playing";
    ASSERT_EQ(run("audio.playMusic('voice.ogg', 0.8, true)"), "");
    EXPECT_EQ(eval("audio.updateMusic('voice.ogg', 0.5)"), "true");
    ASSERT_EQ(run("audio.stopAllMusic()"), "");
    EXPECT_EQ(eval("audio.updateMusic('voice.ogg', 0.5)"), "false");

    auto voicePath = [&] { return static_cast<brindle::audio::COpenALMusicInfo*>(driver->getVoice())->path; };
    ASSERT_EQ(run("audio.playVoice('voice.ogg')"), "");
    ASSERT_TRUE(driver->isVoicePlaying());
    // With false as the second argument, the new voice does not replace one that is already
    // playing.
    ASSERT_EQ(run("audio.playVoice('other.ogg', false)"), "");
    EXPECT_EQ(voicePath(), folder() + "voice.ogg") << "a voice that may not interrupt leaves the old one";
    ASSERT_EQ(run("audio.playVoice('other.ogg')"), "");
    EXPECT_EQ(voicePath(), folder() + "other.ogg");
    EXPECT_TRUE(driver->isVoicePlaying());
}

TEST_F(LuaAudioLibrary, ListenerConeAndGlobalSettings) {
    ASSERT_EQ(run("audio.setSoundListenerPosition(1, 2, 3, 4, 5, 6)"), "");
    ALfloat v[3] = {};
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[2], 6.0f);
    ASSERT_EQ(run("audio.setSoundListenerPosition(7, 8, 9, 4, 5)"), "");
    alGetListener3f(AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[0], 7.0f);
    alGetListener3f(AL_VELOCITY, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[2], 0.0f) << "without six arguments the velocity is zero";
    ASSERT_EQ(run("audio.setSoundListenerPosition(1, 1)"), ""); // too few: nothing changes
    alGetListener3f(AL_POSITION, &v[0], &v[1], &v[2]);
    EXPECT_FLOAT_EQ(v[0], 7.0f);

    ASSERT_EQ(run("audio.setSoundListenerOrientation(0, 0, -1, 0, 1)"), ""); // too few
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(orientation[2], 1.0f);
    ASSERT_EQ(run("audio.setSoundListenerOrientation(0, 0, -1, 0, 1, 0)"), "");
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(orientation[2], -1.0f);
    EXPECT_FLOAT_EQ(orientation[4], 1.0f);

    // The later two-argument call is the one the next oriented sound uses: its outer angle is 80.
    ASSERT_EQ(run("audio.setOrientedSoundCone(10, 20, 1, 0, 0) audio.setOrientedSoundCone(40, 80)"), "");
    ASSERT_EQ(run("audio.playOrientedSound('a.wav')"), "");
    EXPECT_EQ(source3f(lastPoolSource(), AL_DIRECTION), (std::array<float, 3>{0, 0, -1}));
    ALfloat angle = 0;
    alGetSourcef(lastPoolSource(), AL_CONE_OUTER_ANGLE, &angle);
    EXPECT_FLOAT_EQ(angle, 80.0f);

    ASSERT_EQ(run("audio.setOpenAlDistanceModel(4) audio.setOpenAlDistanceModel()"), "");
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
    ASSERT_EQ(run("audio.setGlobalPitch(1.5) audio.setMusicHasGlobalPitch(true) audio.setSoundPriority(3)"
                  " audio.setGlobalRolloffFactor(0.5) audio.setGlobalPitch()"),
              "");
    // setGlobalPitch with no argument leaves the earlier 1.5 in place.
    EXPECT_FLOAT_EQ(driver->getGlobalPitch(), 1.5f);
}

// The context has no audioDriver. Every function must still run without raising an error, and the
// ones that return values give -1 and false.
TEST(LuaAudioLibraryWithoutDriver, EveryFunctionIsHarmless) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    kiln::lua::SLuaLibraryContext ctx;
    ctx.L = L;
    auto library = std::make_unique<kiln::lua::CLuaAudioLibrary>(ctx);
    const std::string code =
        "audio.loadSound('a.wav') audio.playSound('a.wav') audio.playOrientedSound('a.wav', 1, 1, 1, 2, 3)"
        " assert(audio.startTrackedSound('a.wav') == -1) audio.updateTrackedSound(1) audio.stopTrackedSound(1)"
        " audio.playLoopSound('a.wav') audio.stopLoopSound('a.wav') audio.playMusic('m.ogg')"
        " assert(audio.updateMusic('m.ogg', 1) == false) audio.stopMusic('m.ogg') audio.stopAllMusic()"
        " audio.playVoice('v.ogg', false) audio.setSoundListenerPosition(1, 2, 3)"
        " audio.setSoundListenerOrientation(0, 0, 1, 0, 1, 0) audio.setGlobalPitch(2)"
        " audio.setMusicHasGlobalPitch(true) audio.setGlobalRolloffFactor(1) audio.setOpenAlDistanceModel(2)"
        " audio.setOrientedSoundCone(1, 2) audio.setSoundPriority(2)";
    const bool failed = luaL_loadbuffer(L, code.data(), code.size(), "=case") || lua_pcall(L, 0, 0, 0);
    // The error text is read from the stack only when the chunk failed.
    EXPECT_FALSE(failed) << (failed ? lua_tostring(L, -1) : "");
    library.reset();
    lua_close(L);
}

} // namespace
