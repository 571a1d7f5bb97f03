/*
 * Exposes a particle manager to scripts as the `particles` table. Scripts load a particle package
 * together with its sprites and get back a handle, which is the package's index in the library's
 * list. Effects are then started by name and steered, queried, stopped, updated and drawn by the
 * numeric ids that start returns. The manager calls back into the script through two optional
 * functions held in the registry: one is asked for a surface name at a point, the other is told of
 * each particle birth, and both run protected on the main thread. The static library pointer lets
 * the plain C functions find the running library.
 */
#include "script/CLuaParticleLibrary.h"

#include <algorithm>
#include <string>

#include "script/CLuaManager.h"
#include "script/LuaBinding.h"
#include "video/IVideoDriver.h"
#include "video/content/IParticlePackage.h"
#include "video/content/ISpritePackage.h"

namespace kiln::lua {

using video::Vec3f;

namespace {

CLuaParticleLibrary* s_library = nullptr;

// File names are relative to the calling script's folder, which ends in a slash: a script in
// "maps/" loading "fire.pkg" gets "maps/fire.pkg".
std::string pathOf(lua_State* L, const char* name) {
    return marrow::lua::CLuaManager::getCallingScriptFolder(L) + name;
}

// x, y [, z] from index first on.
Vec3f vectorArg(lua_State* L, int first) {
    // z is optional and defaults to 0, so (10, 20) as x and y gives the point (10, 20, 0).
    return Vec3f(float(luaL_checknumber(L, first)), float(luaL_checknumber(L, first + 1)),
                 float(luaL_optnumber(L, first + 2, 0.0)));
}

video::IParticlePackage* packageArg(lua_State* L, int index) {
    return s_library ? s_library->packageAt(luaL_checkinteger(L, index)) : nullptr;
}

// Ids are read as numbers and truncated toward zero, matching start, which hands them out as Lua
// numbers.
int64_t idArg(lua_State* L, int index) { return int64_t(luaL_checknumber(L, index)); }

int loadPackage(lua_State* L) {
    const char* packageFile = luaL_checkstring(L, 1);
    const char* spriteFile = luaL_checkstring(L, 2);
    // The handle stays -1 when there is no driver, the particle package cannot be had or its
    // sprite package cannot; without a particle package the sprite file is not looked up.
    int handle = -1;
    if (s_library && s_library->driver()) {
        video::IVideoDriver* driver = s_library->driver();
        video::IParticlePackage* package = driver->getParticlePackage(pathOf(L, packageFile));
        video::ISpritePackage* sprites = package ? driver->getSpritePackage(pathOf(L, spriteFile), 0) : nullptr;
        if (sprites) {
            package->attachSpritePackage(sprites);
            package->setParticleManager(&s_library->manager());
            // Loading a package that is already listed returns its existing handle.
            handle = s_library->addPackage(package);
        }
    }
    lua_pushinteger(L, handle);
    return 1;
}

int getEffectNames(lua_State* L) {
    video::IParticlePackage* package = packageArg(L, 1);
    // A table is always returned: empty when packageArg yields no package, otherwise the effect
    // names at 1..n.
    lua_newtable(L);
    if (package) {
        int i = 0;
        for (const stringc& name : package->getEffectNames()) {
            lua_pushlstring(L, name.data(), name.size());
            lua_rawseti(L, -2, ++i);
        }
    }
    return 1;
}

int setDetailLevel(lua_State* L) {
    video::IParticlePackage* package = packageArg(L, 1);
    const lua_Integer level = luaL_checkinteger(L, 2);
    // The level is clamped to the int32 range, so a script integer outside it becomes INT32_MIN or
    // INT32_MAX.
    if (package)
        package->setDetailLevel(int32_t(std::clamp<lua_Integer>(level, INT32_MIN, INT32_MAX)));
    return 0;
}

int setLimit(lua_State* L) {
    video::IParticlePackage* package = packageArg(L, 1);
    const lua_Integer limit = luaL_checkinteger(L, 2);
    // Negative limits become 0, so a limit of -5 sets 0.
    if (package)
        package->setParticleLimit(int32_t(std::clamp<lua_Integer>(limit, 0, INT32_MAX)));
    return 0;
}

int start(lua_State* L) {
    video::IParticlePackage* package = packageArg(L, 1);
    const char* effect = luaL_checkstring(L, 2);
    const Vec3f position = vectorArg(L, 3);
    const int64_t id = s_library && package ? s_library->manager().start(package, effect, position) : 0;
    // A failed start (no library, no package, or an id of 0 or less from the manager) returns -1.
    lua_pushnumber(L, id > 0 ? lua_Number(id) : -1);
    return 1;
}

int move(lua_State* L) {
    const int64_t id = idArg(L, 1);
    const Vec3f position = vectorArg(L, 2);
    lua_pushboolean(L, s_library && s_library->manager().move(id, position));
    return 1;
}

int setVelocity(lua_State* L) {
    const int64_t id = idArg(L, 1);
    const Vec3f velocity = vectorArg(L, 2);
    lua_pushboolean(L, s_library && s_library->manager().setVelocity(id, velocity));
    return 1;
}

int getPosition(lua_State* L) {
    const int64_t id = idArg(L, 1);
    Vec3f p;
    // When the position cannot be had, nothing is returned, so `local x, y, z =
    // particles.getPosition(id)` leaves all three nil.
    if (!s_library || !s_library->manager().getPosition(id, p))
        return 0;
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    lua_pushnumber(L, p.z);
    return 3;
}

int isAlive(lua_State* L) {
    const int64_t id = idArg(L, 1);
    lua_pushboolean(L, s_library && s_library->manager().isAlive(id));
    return 1;
}

int stop(lua_State* L) {
    const int64_t id = idArg(L, 1);
    lua_pushboolean(L, s_library && s_library->manager().stop(id));
    return 1;
}

int clear(lua_State*) {
    if (s_library)
        s_library->manager().clear();
    return 0;
}

int update(lua_State* L) {
    const float dt = float(luaL_checknumber(L, 1));
    if (s_library) {
        s_library->manager().update(dt);
    }
    return 0;
}

int render(lua_State* L) {
    // The size defaults to 1.
    const float size = float(luaL_optnumber(L, 1, 1.0));
    if (s_library)
        s_library->manager().draw(size);
    return 0;
}

int renderShadows(lua_State* L) {
    // dx and dy are required; alpha and size default to 1.
    const float dx = float(luaL_checknumber(L, 1)), dy = float(luaL_checknumber(L, 2));
    const float alpha = float(luaL_optnumber(L, 3, 1.0)), size = float(luaL_optnumber(L, 4, 1.0));
    if (s_library)
        s_library->manager().drawShadows(dx, dy, alpha, size);
    return 0;
}

int getCount(lua_State* L) {
    lua_pushinteger(L, s_library ? lua_Integer(s_library->manager().getCount()) : 0);
    return 1;
}

int setSurfaceCallback(lua_State* L) {
    // nil or no argument clears the callback; any other non-function value raises an argument
    // error.
    luaL_argcheck(L, lua_isnoneornil(L, 1) || lua_isfunction(L, 1), 1, "function or nil expected");
    if (s_library)
        s_library->setSurfaceCallback(L, 1);
    return 0;
}

int setBirthCallback(lua_State* L) {
    luaL_argcheck(L, lua_isnoneornil(L, 1) || lua_isfunction(L, 1), 1, "function or nil expected");
    if (s_library)
        s_library->setBirthCallback(L, 1);
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"loadPackage", loadPackage},
    {"getEffectNames", getEffectNames},
    {"setDetailLevel", setDetailLevel},
    {"setLimit", setLimit},
    {"start", start},
    {"move", move},
    {"setVelocity", setVelocity},
    {"getPosition", getPosition},
    {"isAlive", isAlive},
    {"stop", stop},
    {"clear", clear},
    {"update", update},
    {"render", render},
    {"renderShadows", renderShadows},
    {"getCount", getCount},
    {"setSurfaceCallback", setSurfaceCallback},
    {"setBirthCallback", setBirthCallback},
    {nullptr, nullptr},
};

// A callback that raised: its message goes to the print console like any script error,
// naming the callback whatever the error value was.
void reportError(lua_State* L, const char* what, const std::string& error) {
    reportScriptError(L, std::string("particles: ") + what + " callback", error);
}

} // namespace

CLuaParticleLibrary::CLuaParticleLibrary(const SLuaLibraryContext& ctx)
    : m_L(mainThread(ctx.L)), m_driver(dynamic_cast<video::IVideoDriver*>(ctx.videoDriver)) {
    s_library = this;
    // The manager's surface query and birth handler both lead back into this library, which calls
    // the script's functions.
    m_manager.setSurfaceQuery([this](const Vec3f& p, stringc& name) { return querySurface(p, name); });
    m_manager.setBirthHandler([this](const stringc& name, const Vec3f& p) { reportBirth(name, p); });
    // The pop drops the `particles` table that luaL_register leaves on the stack.
    luaL_register(ctx.L, "particles", kFunctions);
    lua_pop(ctx.L, 1);
}

CLuaParticleLibrary::~CLuaParticleLibrary() {
    // The packages stay in the driver's cache (a restarted game finds them): they must not
    // hand particles to this manager any more.
    m_manager.clear();
    // Only packages that still point at this manager are detached, so a package that another
    // manager has taken keeps it.
    for (video::IParticlePackage* package : m_packages)
        if (package->getParticleManager() == &m_manager)
            package->setParticleManager(nullptr);
    // Releasing a callback that was never set (LUA_NOREF) does nothing.
    luaL_unref(m_L, LUA_REGISTRYINDEX, m_surfaceRef);
    luaL_unref(m_L, LUA_REGISTRYINDEX, m_birthRef);
    if (s_library == this)
        s_library = nullptr;
}

CLuaParticleLibrary* CLuaParticleLibrary::getCurrent() { return s_library; }

// The package's index in the list is its handle, and a new package is appended: with A and B
// loaded, adding A gives 0 and adding C gives 2. A null package gives -1.
int CLuaParticleLibrary::addPackage(video::IParticlePackage* package) {
    if (!package)
        return -1;
    auto it = std::find(m_packages.begin(), m_packages.end(), package);
    if (it == m_packages.end())
        it = m_packages.insert(m_packages.end(), package);
    return int(it - m_packages.begin());
}

// The old reference is always released first; a value that is not a function leaves the callback
// unset.
void CLuaParticleLibrary::setCallback(lua_State* L, int index, int& ref) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
    if (lua_isfunction(L, index)) {
        lua_pushvalue(L, index);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

// Both callbacks run on the main thread, protected as a whole: an update called from a
// coroutine does not hand them a thread that may be gone by the next update.
bool CLuaParticleLibrary::querySurface(const Vec3f& position, stringc& name) {
    // With no surface callback, the manager is told there is no surface.
    if (m_surfaceRef == LUA_NOREF)
        return false;
    const int ref = m_surfaceRef;
    bool found = false;
    std::string error;
    const bool ok = protectedRun(m_L, [&](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, position.x);
        lua_pushnumber(L, position.y);
        lua_pushnumber(L, position.z);
        lua_call(L, 3, 1);
        // Only a string result counts: a number or nil means no surface, and name is left as it
        // was.
        found = lua_type(L, -1) == LUA_TSTRING;
        if (found) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            name.assign(text, length);
        }
    }, &error);
    // An error is printed with the callback named, and then it is treated as no surface.
    if (!ok) {
        reportError(m_L, "surface", error);
        return false;
    }
    return found;
}

void CLuaParticleLibrary::reportBirth(const stringc& name, const Vec3f& position) {
    if (m_birthRef == LUA_NOREF)
        return;
    const int ref = m_birthRef;
    std::string error;
    // A birth callback that raises is reported, and nothing is passed back to the manager.
    if (!protectedRun(m_L, [&](lua_State* L) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushlstring(L, name.data(), name.size());
            lua_pushnumber(L, position.x);
            lua_pushnumber(L, position.y);
            lua_pushnumber(L, position.z);
            lua_call(L, 4, 0);
        }, &error))
        reportError(m_L, "birth", error);
}

} // namespace kiln::lua
