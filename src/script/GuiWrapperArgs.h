#pragma once
// Argument reading shared by the component methods: counts decide whether a method acts at
// all; values of the wrong type raise the usual Lua argument errors.
#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "core/Math2D.h"
#include "core/Strings.h"
#include "script/CGuiElementWrapper.h"
#include "script/CLuaWChar.h"

namespace kiln::lua::guiargs {

// At least n arguments after the object.
inline bool has(lua_State* L, int n) { return lua_gettop(L) >= n; }

// Raises "bad argument #index to 'name' (expected expected, got ...)". Inside a component
// method the name is the method's and index counts as the script does with colon syntax (the
// object is not counted); elsewhere Lua's own argument error.
[[noreturn]] inline void typeError(lua_State* L, int index, const char* expected) {
    if (const char* method = Lunamatic<CGuiElementWrapper>::runningMethod(L))
        luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", index, method, expected,
                   luaL_typename(L, index));
    luaL_typerror(L, index, expected);
    abort(); // not reached: both raise
}

inline int32_t integer(lua_State* L, int index) {
    if (!lua_isnumber(L, index))
        typeError(L, index, "number");
    return static_cast<int32_t>(lua_tointeger(L, index));
}

inline int32_t optInteger(lua_State* L, int index, int32_t fallback) {
    return lua_isnoneornil(L, index) ? fallback : integer(L, index);
}

inline std::string string(lua_State* L, int index) {
    if (!lua_isstring(L, index))
        typeError(L, index, "string");
    size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    return std::string(s, length);
}

// Lua truth: nil and false are false, every other value true.
inline bool boolean(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

inline bool optBoolean(lua_State* L, int index, bool fallback) {
    return lua_isnoneornil(L, index) ? fallback : lua_toboolean(L, index) != 0;
}

// A WChar argument; anything else raises the type error.
inline const stringw& text(lua_State* L, int index) {
    CLuaWChar* w = Lunar<CLuaWChar>::test(L, index);
    if (!w)
        typeError(L, index, CLuaWChar::className);
    return w->getText();
}

// Four integers alpha, red, green, blue from index on, each cut to 8 bits, as one colour.
inline uint32_t color(lua_State* L, int index) {
    uint32_t c = 0;
    for (int i = index; i < index + 4; ++i)
        c = (c << 8) | (static_cast<uint32_t>(integer(L, i)) & 0xFFu);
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
