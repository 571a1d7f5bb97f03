// The list of script libraries, in the order the host registers them. Each library has its
// own block below; fill in your block only (blank lines between blocks keep merges apart).
#include "script/LuaLibraries.h"

#include "script/CLuaFileLibrary.h"
#include "script/CLuaWChar.h"

// ---- video: CLuaVideoLibrary, global table `video` ----
#include "script/CLuaVideoLibrary.h"

// ---- GUI: CLuaGuiLibrary, global table `gui` ----
#include "script/CLuaGuiLibrary.h"

// ---- network: CLuaNetLibrary, global table `net` ----
#include "script/CLuaNetLibrary.h"

// ---- RakNet: CLuaRaknetLibrary, global table `raknet` ----
#include "script/CLuaRaknetLibrary.h"

// ---- auto-update: CLuaAutoUpdateLibrary, global table `autoupdate` ----
#include "script/CLuaAutoUpdateLibrary.h"

// ---- audio: CLuaAudioLibrary, global table `audio` ----
#include "script/CLuaAudioLibrary.h"

// ---- physics: CLuaBox2dLibrary, global class `Physics` ----
#include "script/CLuaPhysics.h"

// ---- particles (extension): CLuaParticleLibrary, global table `particles` ----
#include "script/CLuaParticleLibrary.h"

// ---- display (extension): CLuaDisplayLibrary, global table `display` ----
#include "script/CLuaDisplayLibrary.h"

namespace kiln::lua {

namespace {

ILuaLibrary* createVideo(const SLuaLibraryContext& ctx) {
    return new CLuaVideoLibrary(ctx);
}

ILuaLibrary* createGui(const SLuaLibraryContext& ctx) {
    // The wide-string class belongs to the GUI's globals, but scripts use it (and the file
    // library returns it) whether or not a GUI library exists.
    Lunar<CLuaWChar>::registerClass(ctx.L);
    return new CLuaGuiLibrary(ctx);
}

ILuaLibrary* createNetwork(const SLuaLibraryContext& ctx) {
    return new CLuaNetLibrary(ctx);
}

ILuaLibrary* createRaknet(const SLuaLibraryContext& ctx) {
    return new CLuaRaknetLibrary(ctx.L);
}

ILuaLibrary* createAutoUpdate(const SLuaLibraryContext& ctx) {
    return new CLuaAutoUpdateLibrary(ctx);
}

ILuaLibrary* createFile(const SLuaLibraryContext& ctx) {
    return new CLuaFileLibrary(ctx);
}

ILuaLibrary* createAudio(const SLuaLibraryContext& ctx) {
    return new CLuaAudioLibrary(ctx);
}

ILuaLibrary* createPhysics(const SLuaLibraryContext& ctx) {
    return new CLuaBox2dLibrary(ctx.L);
}

ILuaLibrary* createParticles(const SLuaLibraryContext& ctx) {
    return new CLuaParticleLibrary(ctx);
}

ILuaLibrary* createDisplay(const SLuaLibraryContext& ctx) {
    return new CLuaDisplayLibrary(ctx);
}

} // namespace

ILuaLibrary* createLuaLibrary(ELuaLibrary which, const SLuaLibraryContext& ctx) {
    switch (which) {
    case ELUALIB_VIDEO: return createVideo(ctx);
    case ELUALIB_GUI: return createGui(ctx);
    case ELUALIB_NETWORK: return createNetwork(ctx);
    case ELUALIB_RAKNET: return createRaknet(ctx);
    case ELUALIB_AUTOUPDATE: return createAutoUpdate(ctx);
    case ELUALIB_FILE: return createFile(ctx);
    case ELUALIB_AUDIO: return createAudio(ctx);
    case ELUALIB_PHYSICS: return createPhysics(ctx);
    case ELUALIB_PARTICLES: return createParticles(ctx);
    case ELUALIB_DISPLAY: return createDisplay(ctx);
    default: return nullptr;
    }
}

// Particles first: their particles give their sprite states back while the rest still stands.
const ELuaLibrary kLuaLibraryDeleteOrder[ELUALIB_COUNT] = {
    ELUALIB_PARTICLES, ELUALIB_GUI, ELUALIB_VIDEO, ELUALIB_NETWORK, ELUALIB_RAKNET,
    ELUALIB_AUTOUPDATE, ELUALIB_FILE, ELUALIB_AUDIO, ELUALIB_PHYSICS, ELUALIB_DISPLAY,
};

const char* luaLibraryName(ELuaLibrary which) {
    static const char* const names[ELUALIB_COUNT] = {"video", "gui", "net", "raknet",
                                                     "autoupdate", "file", "audio", "physics",
                                                     "particles", "display"};
    return which >= 0 && which < ELUALIB_COUNT ? names[which] : "";
}

} // namespace kiln::lua
