#pragma once
// Reading positional script arguments, shared by the video library and its 3D calls. An
// argument beyond those passed takes its default; a passed one goes through Lua's own
// conversion (so nil reads as 0).

#include <cstdint>
#include <string>

#include <lua.hpp>

#include "script/ScriptWarnings.h"

namespace kiln::lua::args {

// A passed argument of the wrong type still reads as Lua converts it (0, ""); the call site
// gets a warning (ScriptWarnings.h).
inline float numberAt(lua_State* L, int top, int index, float fallback) {
    if (index > top)
        return fallback;
    expectNumber(L, index);
    return static_cast<float>(lua_tonumber(L, index));
}

// Integers from script numbers (pixel positions and sizes above all) saturate at +-2^29:
// a corner plus a size, or one corner minus the other, then still fits 32 bits, so no caller
// has to guard its arithmetic. NaN reads as 0. Whole numbers in range are unchanged; others
// are cut towards zero, as Lua's own conversion does.
constexpr int32_t MAX_SCRIPT_INT = 1 << 29;

inline int32_t saturatedInt(lua_Number n) {
    if (!(n == n))
        return 0;
    if (n >= MAX_SCRIPT_INT)
        return MAX_SCRIPT_INT;
    if (n <= -MAX_SCRIPT_INT)
        return -MAX_SCRIPT_INT;
    return static_cast<int32_t>(n);
}

inline int32_t intAt(lua_State* L, int top, int index, int32_t fallback) {
    if (index > top)
        return fallback;
    expectNumber(L, index);
    return saturatedInt(lua_tonumber(L, index));
}

inline bool boolAt(lua_State* L, int top, int index, bool fallback) {
    return index <= top ? lua_toboolean(L, index) != 0 : fallback;
}

// A string argument (numbers convert); false when missing or of another type.
inline bool stringAt(lua_State* L, int top, int index, std::string& out) {
    if (index > top)
        return false;
    expectString(L, index);
    if (!lua_isstring(L, index))
        return false;
    size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    out.assign(s, length);
    return true;
}

} // namespace kiln::lua::args
