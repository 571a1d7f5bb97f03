/*
 * Registers the global Lua table "audio" and forwards each of its functions to the audio driver.
 * The constructor stores the driver and file system in file-scope pointers, and the destructor
 * clears them again. Every function checks the driver pointer first, so calls made before
 * construction or after destruction do nothing. The helpers read arguments by position and fall
 * back to a default when an argument is absent. Sound names taken by the play and load functions
 * are also checked against the file system, and warnings go back to the script when script
 * warnings are enabled.
 */
#include "script/CLuaAudioLibrary.h"

#include <string>

#include "audio/IAudioDriver.h"
#include "script/ScriptWarnings.h"
#include "script/SoundFileCheck.h"

namespace kiln::lua {

namespace {

using audio::SoundVec3;

// The driver every function uses; one library exists at a time.
audio::IAudioDriver* s_driver = nullptr;
io::IFileSystem* s_fileSystem = nullptr;

// Names are relative to the game's marrow/ folder, as the driver reads them.
void checkSoundFile(lua_State* L, const std::string& name, ESoundUse use) {
    if (!scriptWarningsEnabled())
        return;
    // The check runs only for functions that go through soundArg. Stopping a sound by name never
    // triggers it.
    const std::string problem = soundFileProblem(s_fileSystem, "$GAME_RESOURCES$/marrow/" + name, use);
    if (!problem.empty())
        warnScript(L, "the sound file marrow/%s %s; nothing plays", name.c_str(), problem.c_str());
}

// Arguments are read by position. One beyond those passed takes its default; one that is
// passed goes through Lua's own conversion, so an explicit nil reads as 0 or false.
float numberArg(lua_State* L, int index, float fallback) {
    expectNumber(L, index);
    // Worked example: playSound("x") has one argument, so arguments 2, 3 and 4 fall back to 1.0,
    // 0.0 and 1.0.
    return index <= lua_gettop(L) ? static_cast<float>(lua_tonumber(L, index)) : fallback;
}

int32_t integerArg(lua_State* L, int index, int32_t fallback) {
    expectNumber(L, index);
    return index <= lua_gettop(L) ? static_cast<int32_t>(lua_tointeger(L, index)) : fallback;
}

bool booleanArg(lua_State* L, int index, bool fallback) {
    // No type check here: any passed value follows Lua truthiness, so 0 and "" read as true.
    return index <= lua_gettop(L) ? lua_toboolean(L, index) != 0 : fallback;
}

// A name must be a string or a number; anything else counts as a missing argument.
bool nameArg(lua_State* L, int index, std::string& name) {
    if (index > lua_gettop(L))
        return false;
    expectString(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    // lua_tolstring returns null for a value that is neither a string nor a number, and that case
    // is treated like an absent name.
    if (!text)
        return false;
    name.assign(text, length);
    return true;
}

// Argument 1 as the name of a sound to play; a file that will not play gets a warning.
bool soundArg(lua_State* L, std::string& name, ESoundUse use) {
    if (!nameArg(L, 1, name))
        return false;
    checkSoundFile(L, name, use);
    return true;
}

// Three numbers starting at `first`, taken only when at least `needed` arguments were passed.
SoundVec3 vectorArg(lua_State* L, int first, int needed, const SoundVec3& fallback) {
    // Every call passes needed = first + 2, so a vector is taken whole or not at all. Worked
    // example: with 5 arguments, vectorArg(L, 4, 6, {}) returns the fallback even though arguments
    // 4 and 5 exist.
    if (lua_gettop(L) < needed)
        return fallback;
    for (int i = first; i < first + 3; ++i)
        expectNumber(L, i);
    return SoundVec3{static_cast<float>(lua_tonumber(L, first)), static_cast<float>(lua_tonumber(L, first + 1)),
                     static_cast<float>(lua_tonumber(L, first + 2))};
}

int loadSound(lua_State* L) {
    std::string name;
    if (s_driver && soundArg(L, name, ESoundUse::Effect))
        s_driver->loadSound(name);
    return 0;
}

int playSound(lua_State* L) {
    std::string name;
    if (s_driver && soundArg(L, name, ESoundUse::Effect))
        s_driver->playSound(name, numberArg(L, 2, 1.0f), numberArg(L, 3, 0.0f), numberArg(L, 4, 1.0f));
    return 0;
}

int playOrientedSound(lua_State* L) {
    std::string name;
    if (s_driver && soundArg(L, name, ESoundUse::Effect))
        s_driver->playOrientedSound(name, numberArg(L, 2, 1.0f), numberArg(L, 3, 1.0f), vectorArg(L, 4, 6, {}),
                                    vectorArg(L, 7, 9, {}));
    return 0;
}

int startTrackedSound(lua_State* L) {
    std::string name;
    // The -1 is returned to the script whenever there is no driver or no usable name.
    int32_t id = -1;
    if (s_driver && soundArg(L, name, ESoundUse::Effect))
        id = s_driver->startTrackedSound(name, numberArg(L, 2, 1.0f), numberArg(L, 3, 1.0f), vectorArg(L, 4, 6, {}),
                                         vectorArg(L, 7, 9, {}), numberArg(L, 10, 0.0f));
    lua_pushinteger(L, id);
    return 1;
}

int updateTrackedSound(lua_State* L) {
    // The track id is required; the remaining arguments keep their defaults when absent.
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->updateTrackedSound(integerArg(L, 1, 0), numberArg(L, 2, 1.0f), numberArg(L, 3, 1.0f),
                                     vectorArg(L, 4, 6, {}), vectorArg(L, 7, 9, {}));
    return 0;
}

int stopTrackedSound(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->stopTrackedSound(integerArg(L, 1, 0));
    return 0;
}

int playLoopSound(lua_State* L) {
    std::string name;
    if (s_driver && soundArg(L, name, ESoundUse::Effect))
        s_driver->playLoopSound(name, numberArg(L, 2, 1.0f), numberArg(L, 3, 0.0f), numberArg(L, 4, 1.0f),
                                numberArg(L, 5, 0.0f));
    return 0;
}

int stopLoopSound(lua_State* L) {
    std::string name;
    if (s_driver && nameArg(L, 1, name))
        s_driver->stopLoopSound(name);
    return 0;
}

int playMusic(lua_State* L) {
    std::string name;
    if (s_driver && soundArg(L, name, ESoundUse::Stream))
        s_driver->playMusic(name, numberArg(L, 2, 1.0f), booleanArg(L, 3, false));
    return 0;
}

int updateMusic(lua_State* L) {
    std::string name;
    bool playing = false;
    // Returns false unless both a name and a second argument were passed; otherwise it returns the
    // driver's answer from setMusicVolume.
    if (s_driver && lua_gettop(L) >= 2 && nameArg(L, 1, name))
        playing = s_driver->setMusicVolume(name, numberArg(L, 2, 1.0f));
    lua_pushboolean(L, playing);
    return 1;
}

int stopMusic(lua_State* L) {
    std::string name;
    if (s_driver && nameArg(L, 1, name))
        s_driver->stopMusic(name);
    return 0;
}

int stopAllMusic(lua_State* L) {
    if (s_driver)
        s_driver->stopAllMusic();
    return 0;
}

int playVoice(lua_State* L) {
    std::string name;
    if (!s_driver || !soundArg(L, name, ESoundUse::Stream))
        return 0;
    // A voice asked not to interrupt waits for nobody: it is simply dropped.
    if (lua_gettop(L) >= 2 && !lua_toboolean(L, 2) && s_driver->isVoicePlaying())
        return 0;
    s_driver->playVoice(name);
    return 0;
}

int setSoundListenerPosition(lua_State* L) {
    // With 3 to 5 arguments, only the first vector is taken; the second stays at its zero default
    // because it needs 6 arguments.
    if (s_driver && lua_gettop(L) >= 3)
        s_driver->setListenerPosition(vectorArg(L, 1, 3, {}), vectorArg(L, 4, 6, {}));
    return 0;
}

int setSoundListenerOrientation(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 6)
        s_driver->setListenerOrientation(vectorArg(L, 1, 3, {}), vectorArg(L, 4, 6, {}));
    return 0;
}

int setGlobalPitch(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->setGlobalPitch(numberArg(L, 1, 1.0f));
    return 0;
}

int setMusicHasGlobalPitch(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->setMusicHasGlobalPitch(booleanArg(L, 1, false));
    return 0;
}

int setGlobalRolloffFactor(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->setGlobalRolloffFactor(numberArg(L, 1, 1.0f));
    return 0;
}

int setOpenAlDistanceModel(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->setDistanceModel(integerArg(L, 1, 0));
    return 0;
}

int setOrientedSoundCone(lua_State* L) {
    // The direction defaults to (0, 0, -1) unless all five arguments are passed.
    if (s_driver && lua_gettop(L) >= 2)
        s_driver->setOrientedSoundCone(integerArg(L, 1, 0), integerArg(L, 2, 0),
                                       vectorArg(L, 3, 5, SoundVec3{0.0f, 0.0f, -1.0f}));
    return 0;
}

int setSoundPriority(lua_State* L) {
    if (s_driver && lua_gettop(L) >= 1)
        s_driver->setSoundPriority(numberArg(L, 1, 1.0f));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"loadSound", loadSound},
    {"playSound", playSound},
    {"playOrientedSound", playOrientedSound},
    {"startTrackedSound", startTrackedSound},
    {"updateTrackedSound", updateTrackedSound},
    {"stopTrackedSound", stopTrackedSound},
    {"playLoopSound", playLoopSound},
    {"stopLoopSound", stopLoopSound},
    {"playMusic", playMusic},
    {"updateMusic", updateMusic},
    {"stopMusic", stopMusic},
    {"stopAllMusic", stopAllMusic},
    {"playVoice", playVoice},
    {"setSoundListenerPosition", setSoundListenerPosition},
    {"setSoundListenerOrientation", setSoundListenerOrientation},
    {"setGlobalPitch", setGlobalPitch},
    {"setMusicHasGlobalPitch", setMusicHasGlobalPitch},
    {"setGlobalRolloffFactor", setGlobalRolloffFactor},
    {"setOpenAlDistanceModel", setOpenAlDistanceModel},
    {"setOrientedSoundCone", setOrientedSoundCone},
    {"setSoundPriority", setSoundPriority},
    {nullptr, nullptr},
};

} // namespace

CLuaAudioLibrary::CLuaAudioLibrary(const SLuaLibraryContext& ctx) {
    s_driver = static_cast<audio::IAudioDriver*>(ctx.audioDriver);
    s_fileSystem = ctx.fileSystem;
    // Earlier sound-file check results are dropped, so each new library can warn again about the
    // same file.
    forgetSoundFileChecks();
    // luaL_register leaves the table on the stack; the pop restores the stack to its earlier
    // height.
    luaL_register(ctx.L, "audio", kFunctions);
    lua_pop(ctx.L, 1);
}

CLuaAudioLibrary::~CLuaAudioLibrary() {
    // After this, every audio function returns early, and getDriver returns null.
    s_driver = nullptr;
    s_fileSystem = nullptr;
}

audio::IAudioDriver* CLuaAudioLibrary::getDriver() { return s_driver; }

} // namespace kiln::lua
