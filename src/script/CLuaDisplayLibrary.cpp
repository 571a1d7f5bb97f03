#include "script/CLuaDisplayLibrary.h"

#include "device/IBrindleDevice.h"

namespace kiln::lua {

namespace {

CLuaDisplayLibrary* s_library = nullptr;

int setFullscreen(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, s_library && s_library->setFullscreen(lua_toboolean(L, 1) != 0));
    return 1;
}

int isFullscreen(lua_State* L) {
    lua_pushboolean(L, s_library && s_library->isFullscreen());
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"setFullscreen", setFullscreen},
    {"isFullscreen", isFullscreen},
    {nullptr, nullptr},
};

} // namespace

CLuaDisplayLibrary::CLuaDisplayLibrary(const SLuaLibraryContext& ctx) : m_device(ctx.device), m_driver(ctx.videoDriver) {
    s_library = this;
    luaL_register(ctx.L, "display", kFunctions);
    lua_pop(ctx.L, 1);
}

CLuaDisplayLibrary::~CLuaDisplayLibrary() {
    if (s_library == this)
        s_library = nullptr;
}

bool CLuaDisplayLibrary::setFullscreen(bool on) {
    if (m_rendering || !m_device || !m_driver)
        return false;
    // The device answers true when it falls back to a window after a failed switch; the
    // driver's mode afterwards is the answer.
    m_device->setFullscreen(on);
    return m_driver->isFullscreen() == on;
}

bool CLuaDisplayLibrary::isFullscreen() const { return m_driver && m_driver->isFullscreen(); }

} // namespace kiln::lua
