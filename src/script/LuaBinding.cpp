#include "script/LuaBinding.h"
#include "script/ScriptWarnings.h"

namespace kiln::lua {

namespace {
PrintFallback s_printFallback = nullptr;

// Runs inside lua_pcall: reading the global may run a script's __index on _G, which may raise.
int callGlobalPrint(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "print");
    lua_insert(L, 1);
    lua_call(L, 1, 0);
    return 0;
}

// Runs inside lua_pcall: table at 1, key at 2; a non-raw read may run the script's __index.
int readField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}
} // namespace

void setPrintFallback(PrintFallback fallback) { s_printFallback = fallback; }

void printToScript(lua_State* L, const char* text) {
    if (!L)
        return;
    int top = lua_gettop(L);
    lua_pushcfunction(L, callGlobalPrint);
    lua_pushstring(L, text ? text : "");
    // A script that removed or broke its print still gets the engine's messages on the console.
    if (lua_pcall(L, 1, 0, 0) != 0 && s_printFallback)
        s_printFallback(text ? text : "");
    lua_settop(L, top);
}

bool protectedGetField(lua_State* L, int index, const char* name) {
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    lua_pushcfunction(L, readField);
    lua_pushvalue(L, index);
    lua_pushstring(L, name);
    return lua_pcall(L, 2, 1, 0) == 0;
}

namespace detail {

void pushWeakSubtable(lua_State* L, int mt, const char* field, const char* mode) {
    lua_getfield(L, mt, field);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2); // the table is its own metatable: only __mode matters
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_pushvalue(L, -1);
    lua_setfield(L, mt, field);
}

void pushSubtableIfAny(lua_State* L, int mt, const char* field) {
    if (lua_istable(L, mt))
        lua_getfield(L, mt, field);
    else
        lua_pushnil(L);
}

} // namespace detail

namespace {
// registry[classKey] is a weak-keyed table mapping each live object table of that class to
// the light userdata of its native object. Thunks consult it, so a table copied from another
// class, or one whose native object is gone, never reaches a member function.
void pushLiveSet(lua_State* L, const char* classKey, bool create) {
    lua_pushlightuserdata(L, const_cast<char*>(classKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1) || !create)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(classKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
} // namespace

CLunamaticBase::CLunamaticBase(lua_State* L, void* object, const char* classKey)
    : m_L(L), m_classKey(classKey) {
    lua_newtable(L);
    lua_pushlightuserdata(L, object);
    lua_rawseti(L, -2, 0);

    pushLiveSet(L, classKey, true);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, object);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    m_ref = luaL_ref(L, LUA_REGISTRYINDEX); // pops the table; the derived constructor pushes it again
}

CLunamaticBase::~CLunamaticBase() {
    if (!m_L || m_ref < 0)
        return;
    int top = lua_gettop(m_L);
    pushLiveSet(m_L, m_classKey, false);
    if (lua_istable(m_L, -1)) {
        pushTable();
        lua_pushnil(m_L);
        lua_rawset(m_L, -3);
    }
    lua_settop(m_L, top);
    luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
    m_ref = -1;
}

void CLunamaticBase::pushTable() const {
    if (m_ref < 0)
        lua_pushnil(m_L);
    else
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref);
}

void* CLunamaticBase::objectFromSelf(lua_State* L, const char* classKey) {
    if (!lua_istable(L, 1)) {
        warnScript(L, "called without its object (write object:method(...) with ':', not '.'); nothing done");
        return nullptr;
    }
    lua_rawgeti(L, 1, 0);
    void* p = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    if (!p) {
        warnScript(L, "called on a table that is not a live object (removed, or another table); nothing done");
        return nullptr;
    }
    pushLiveSet(L, classKey, false);
    void* live = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 1);
        lua_rawget(L, -2);
        live = lua_touserdata(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (live != p) {
        warnScript(L, "called on a table that is not a live object (removed, or another table); nothing done");
        return nullptr;
    }
    return p;
}

bool CLunamaticBase::beginCall(const char* name) {
    if (!m_L || m_ref < 0) {
        m_pendingArgs = -1;
        return false;
    }
    pushTable();
    // An ordinary read, so a handler the game supplies through the table's metatable
    // (__index) is found too; protected, since __index is the game's code.
    if (!protectedGetField(m_L, -1, name)) {
        const char* msg = lua_tostring(m_L, -1);
        printToScript(m_L, msg ? msg : "(error object is not a string)");
        lua_pop(m_L, 2);
        m_pendingArgs = -1;
        return false;
    }
    if (!lua_isfunction(m_L, -1)) {
        lua_pop(m_L, 2);
        m_pendingArgs = -1;
        return false;
    }
    lua_insert(m_L, -2); // function, table
    m_pendingArgs = 0;
    return true;
}

void CLunamaticBase::pushString(const char* text) {
    if (m_pendingArgs < 0)
        return;
    lua_pushstring(m_L, text ? text : "");
    ++m_pendingArgs;
}

void CLunamaticBase::pushString(const char* text, size_t length) {
    if (m_pendingArgs < 0)
        return;
    lua_pushlstring(m_L, text ? text : "", text ? length : 0);
    ++m_pendingArgs;
}

void CLunamaticBase::pushInteger(lua_Integer n) {
    if (m_pendingArgs < 0)
        return;
    lua_pushinteger(m_L, n);
    ++m_pendingArgs;
}

void CLunamaticBase::pushNumber(lua_Number n) {
    if (m_pendingArgs < 0)
        return;
    lua_pushnumber(m_L, n);
    ++m_pendingArgs;
}

void CLunamaticBase::pushBoolean(bool b) {
    if (m_pendingArgs < 0)
        return;
    lua_pushboolean(m_L, b ? 1 : 0);
    ++m_pendingArgs;
}

void CLunamaticBase::countPushed(int n) {
    if (m_pendingArgs >= 0)
        m_pendingArgs += n;
}

void CLunamaticBase::endCall() {
    if (m_pendingArgs < 0)
        return;
    int args = m_pendingArgs + 1;
    m_pendingArgs = -1;
    if (lua_pcall(m_L, args, 0, 0) != 0) {
        const char* msg = lua_tostring(m_L, -1);
        printToScript(m_L, msg ? msg : "(error object is not a string)");
        lua_pop(m_L, 1);
    }
}

} // namespace kiln::lua
