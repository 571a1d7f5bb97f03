#pragma once
// Reading positional script arguments, shared by the video library and its 3D calls. An
// argument beyond those passed takes its default; a passed one goes through Lua's own
// conversion (so nil reads as 0).

#include <cstdint>
#include <string>

#include <lua.hpp>

namespace kiln::lua::args {

inline float numberAt(lua_State* L, int top, int index, float fallback) {
    return index <= top ? static_cast<float>(lua_tonumber(L, index)) : fallback;
}

inline int32_t intAt(lua_State* L, int top, int index, int32_t fallback) {
    return index <= top ? static_cast<int32_t>(lua_tointeger(L, index)) : fallback;
}

inline bool boolAt(lua_State* L, int top, int index, bool fallback) {
    return index <= top ? lua_toboolean(L, index) != 0 : fallback;
}

// A string argument (numbers convert); false when missing or of another type.
inline bool stringAt(lua_State* L, int top, int index, std::string& out) {
    if (index > top || !lua_isstring(L, index))
        return false;
    size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    out.assign(s, length);
    return true;
}

} // namespace kiln::lua::args
