#include "script/LuaBinding.h"
#include "script/ScriptWarnings.h"

namespace kiln::lua {

namespace {
PrintFallback s_printFallback = nullptr;

// Registry key of the main thread.
const char kMainThreadKey = 0;

void* mainThreadKey() { return const_cast<char*>(&kMainThreadKey); }

constexpr int kMaxCallDepth = 40;
thread_local int s_callDepth = 0; // protected runs under way on this thread

struct SProtectedRun {
    const std::function<void(lua_State*)>* fn;
};

// Runs inside lua_cpcall: LuaJIT builds the C function of a cpcall inside the protected frame,
// so not even that allocation can raise outside it.
int runProtected(lua_State* L) {
    const auto* run = static_cast<const SProtectedRun*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    (*run->fn)(L);
    return 0;
}
} // namespace

bool atCallDepthLimit() { return s_callDepth >= kMaxCallDepth; }

lua_State* mainThread(lua_State* L) {
    if (!L)
        return nullptr;
    // Neither call allocates, so this is safe outside a protected call.
    lua_pushlightuserdata(L, mainThreadKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (main)
        return main;
    if (lua_pushthread(L) == 1) { // L is the main thread: remember it
        lua_pushlightuserdata(L, mainThreadKey());
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        return L;
    }
    lua_pop(L, 1);
    return L;
}

bool protectedRun(lua_State* L, const std::function<void(lua_State*)>& fn, std::string* error) {
    if (!L)
        return false;
    // A script that makes the engine call it again from inside the call (a click that clicks
    // itself) nests native frames without end; refused here, long before the thread's stack
    // runs out (its frames are large in a checked build).
    if (s_callDepth >= kMaxCallDepth) {
        if (error)
            *error = "stack overflow (engine calls into scripts nested too deep)";
        return false;
    }
    struct SDepth {
        SDepth() { ++s_callDepth; }
        ~SDepth() { --s_callDepth; }
    } depth;
    const int top = lua_gettop(L);
    SProtectedRun run{&fn};
    const int status = lua_cpcall(L, runProtected, &run);
    if (status != 0 && error)
        *error = errorValueText(L, -1);
    lua_settop(L, top);
    return status == 0;
}

std::string errorValueText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    case LUA_TNUMBER: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, index));
        return buf;
    }
    default:
        return std::string("(error object is a ") + lua_typename(L, lua_type(L, index)) + " value)";
    }
}

void setPrintFallback(PrintFallback fallback) { s_printFallback = fallback; }

void printToScript(lua_State* L, const char* text) {
    if (!L)
        return;
    const char* line = text ? text : "";
    // Reading the global may run a script's __index on _G, and the print may raise.
    // A finalizer that raises on the way has run once tried: the second try meets no other.
    auto print = [line](lua_State* S) {
        lua_getfield(S, LUA_GLOBALSINDEX, "print");
        lua_pushstring(S, line);
        lua_call(S, 1, 0);
    };
    const bool printed = protectedRun(L, print) || protectedRun(L, print);
    // A script that removed or broke its print still gets the engine's messages on the console.
    if (!printed && s_printFallback)
        s_printFallback(line);
}

void reportScriptError(lua_State* L, const std::string& where, const std::string& error) {
    printToScript(L, (where + ": " + withScriptPlace(L, error)).c_str());
}

namespace {
// True when text holds ":<digits>:", the place Lua puts before a message.
bool namesALine(const std::string& text) {
    for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > at + 1 && end < text.size() && text[end] == ':')
            return true;
    }
    return false;
}
} // namespace

std::string withScriptPlace(lua_State* L, const std::string& error) {
    if (!L || namesALine(error))
        return error;
    // lua_getstack and lua_getinfo("Sl") allocate nothing in the state.
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0)
            continue;
        return error + " (at " + ar.short_src + ":" + std::to_string(ar.currentline) + ")";
    }
    return error;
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
    : m_L(mainThread(L)), m_classKey(classKey) {
    // Built on the caller's thread (inside the script's own call, so an error here is the
    // script's); only the registry reference is kept.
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
    // Raw reads and writes of existing tables and luaL_unref never start a collection step.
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

void CLunamaticBase::pushTable(lua_State* L) const {
    lua_State* on = L ? L : m_L;
    if (m_ref < 0)
        lua_pushnil(on);
    else
        lua_rawgeti(on, LUA_REGISTRYINDEX, m_ref);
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

std::string CLunamaticBase::describeHandler(const char* name) const { return name; }

bool CLunamaticBase::callHandler(const char* name, const PushArgs& pushArgs) {
    if (!m_L || m_ref < 0)
        return false;
    lua_State* L = m_L;
    const int ref = m_ref;
    const std::string where = describeHandler(name);
    // A finalizer may raise while the arguments are pushed; that error is reported and the call
    // is set up once more (that finalizer has run), so the event still reaches the game. An
    // error of the lookup (the game's __index) is the game's own and is not repeated.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool found = false;
        bool called = false;
        std::string error;
        // Everything the call needs is copied above: the handler may destroy this object.
        const bool ok = protectedRun(L, [&](lua_State* S) {
            lua_rawgeti(S, LUA_REGISTRYINDEX, ref);
            lua_getfield(S, -1, name);
            if (!lua_isfunction(S, -1))
                return;
            lua_insert(S, -2); // function, table
            found = true;
            const int nargs = pushArgs ? pushArgs(S) : 0;
            called = true;
            lua_call(S, 1 + nargs, 0);
        }, &error);
        if (ok)
            return called;
        reportScriptError(L, where, error);
        if (!found || called || atCallDepthLimit())
            return false;
    }
    return false;
}

} // namespace kiln::lua
