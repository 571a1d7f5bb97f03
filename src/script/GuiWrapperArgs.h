#pragma once
// Argument reading shared by the component methods: counts decide whether a method acts at
// all; values of the wrong type raise the usual Lua argument errors.
#include <lua.hpp>

#include "core/Math2D.h"
#include "core/Strings.h"
#include "script/CLuaWChar.h"

namespace kiln::lua::guiargs {

// At least n arguments after the object.
inline bool has(lua_State* L, int n) { return lua_gettop(L) >= n; }

inline int32_t integer(lua_State* L, int index) { return static_cast<int32_t>(luaL_checkinteger(L, index)); }

inline int32_t optInteger(lua_State* L, int index, int32_t fallback) {
    return static_cast<int32_t>(luaL_optinteger(L, index, fallback));
}

// Lua truth: nil and false are false, every other value true.
inline bool boolean(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

inline bool optBoolean(lua_State* L, int index, bool fallback) {
    return lua_isnoneornil(L, index) ? fallback : lua_toboolean(L, index) != 0;
}

// A WChar argument; anything else raises the binding's type error.
inline const stringw& text(lua_State* L, int index) { return Lunar<CLuaWChar>::check(L, index)->getText(); }

// Four integers alpha, red, green, blue from index on, each cut to 8 bits, as one colour.
inline uint32_t color(lua_State* L, int index) {
    uint32_t c = 0;
    for (int i = index; i < index + 4; ++i)
        c = (c << 8) | (static_cast<uint32_t>(luaL_checkinteger(L, i)) & 0xFFu);
    return c;
}

// x, y, width, height.
inline int pushRect(lua_State* L, const Rect2i& r) {
    lua_pushinteger(L, r.upperLeft.x);
    lua_pushinteger(L, r.upperLeft.y);
    lua_pushinteger(L, r.getWidth());
    lua_pushinteger(L, r.getHeight());
    return 4;
}

inline int returnBoolean(lua_State* L, bool b) {
    lua_pushboolean(L, b ? 1 : 0);
    return 1;
}

inline int returnInteger(lua_State* L, lua_Integer n) {
    lua_pushinteger(L, n);
    return 1;
}

} // namespace kiln::lua::guiargs
