#pragma once
// The wide-string value scripts use for user-visible text: UTF-16 units with an explicit length.
#include <lua.hpp>

#include "core/Strings.h"
#include "script/LuaBinding.h"

namespace kiln::lua {

class CLuaWChar {
public:
    static const char className[];
    static const Lunar<CLuaWChar>::RegType methods[];

    // Script construction: the empty text, then append(...) with the same arguments.
    explicit CLuaWChar(lua_State* L);
    explicit CLuaWChar(stringw text) : m_text(std::move(text)) {}
    ~CLuaWChar();

    const stringw& getText() const { return m_text; }
    void setText(stringw text) { m_text = std::move(text); }

    // Pushes a new script-owned WChar holding text.
    static void push(lua_State* L, const stringw& text);
    // The text of a WChar at index, or null when that value is not one.
    static const stringw* toText(lua_State* L, int index);

    int append(lua_State* L);
    int length(lua_State* L);
    int equals(lua_State* L);
    int lessThan(lua_State* L);
    int toString(lua_State* L);
    int toInteger(lua_State* L);
    int toNumber(lua_State* L);
    int toLower(lua_State* L);
    int find(lua_State* L);
    int sub(lua_State* L);
    int charAt(lua_State* L);

private:
    stringw m_text;
};

} // namespace kiln::lua
