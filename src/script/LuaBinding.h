#pragma once
// Two ways for native objects to appear in scripts.
//
// 1. Userdata classes (Lunar<T>): a full userdata holding one T*, a per-class metatable kept
//    in the registry under T::className, and a global class table of methods. Scripts build
//    objects with ClassName(...) or ClassName:new(...) and call methods with colon syntax.
//    A class provides:
//        static const char className[];                       // "ReadFile"
//        static const kiln::lua::Lunar<T>::RegType methods[];  // {name, &T::fn}..., {nullptr, nullptr}
//        explicit T(lua_State* L);                             // script constructor (args from 1)
//        int fn(lua_State* L);                                 // methods: self already removed,
//                                                              // arguments start at 1, returns result count
//    Register once per Lua state with Lunar<T>::registerClass(L); hand native objects to
//    scripts with Lunar<T>::push(L, obj, scriptOwns) and read them back with check/test.
//
// 2. Table-bound objects (Lunamatic<T>): the native object owns a plain script table that
//    carries closures for its methods (colon syntax) and the script's own handler fields
//    ("onClick", "onPacket" ...), which the native side calls with callHandler on the main thread.
//    A class derives from Lunamatic<T> and provides
//        static const kiln::lua::Lunamatic<T>::RegType methods[]; // ends with {nullptr, nullptr}
//    Its constructor leaves the new table on the Lua stack for the caller to return. Destroy
//    the object before its Lua state closes (the host deletes its libraries first); from then
//    on the table's methods do nothing.
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>

#include <lua.hpp>

namespace kiln::lua {

// The main thread of the Lua state L belongs to. Objects that call back into scripts keep this
// one, never the thread that created them: a coroutine that made an object may have ended and
// been collected by the time the object calls. The main thread is remembered the first time a
// function of this file meets it (the host and every library constructor do); before that, a
// coroutine gets itself back.
lua_State* mainThread(lua_State* L);

// Runs fn(L) inside a protected call on L. Everything fn does that can raise (pushing values,
// building tables, reading fields, calling scripts) and every finalizer the collector runs
// meanwhile (LuaJIT hands a finalizer's error to whatever call started the collection step)
// is caught there. L's stack is as it was afterwards. On failure false, with the error's text
// in *error when given. The engine's calls into a Lua state go through here, so nothing the
// game does can end the process.
bool protectedRun(lua_State* L, const std::function<void(lua_State*)>& fn, std::string* error = nullptr);
// protectedRun refuses (with a "stack overflow" error) while this many of its runs are under
// way on the thread already: engine calls nested that deep come from a script that makes the
// engine call it again from inside the call. True while at that limit: trying again is useless.
bool atCallDepthLimit();

// The text of an error value, read without running Lua code or allocating in the state: a
// string as it is, a number formatted, anything else named by its type.
std::string errorValueText(lua_State* L, int index);

// Calls the script's global print with the text, protected. Used for messages that must reach
// the print console from native library code. When the script's print is missing or raises,
// the text goes to the fallback set below (the host's own console), so it is never lost.
void printToScript(lua_State* L, const char* text);
using PrintFallback = void (*)(const char* text);
void setPrintFallback(PrintFallback fallback);

// Prints "<where>: <error text>" for a script error met outside the host's callbacks (object
// handlers, library callbacks), so every error says where it happened, whatever its value.
void reportScriptError(lua_State* L, const std::string& where, const std::string& error);

// The error text with the script line L is running added ("... (at main.lua:12)") when the
// text names no line of its own: a stack overflow met while the engine calls a script from a
// script (a click that clicks itself) says where in the script that happened. Unchanged when
// L runs no script function.
std::string withScriptPlace(lua_State* L, const std::string& error);

namespace detail {
// Pushes registry[metatable][field], creating it as a table with the given weak mode when it
// does not exist yet. The metatable must be at index mt (absolute).
void pushWeakSubtable(lua_State* L, int mt, const char* field, const char* mode);
// Pushes registry[metatable][field] or nil, without creating anything.
void pushSubtableIfAny(lua_State* L, int mt, const char* field);
} // namespace detail

template <class T>
class Lunar {
public:
    using Method = int (T::*)(lua_State*);
    struct RegType {
        const char* name;
        Method method;
    };

    static void registerClass(lua_State* L) {
        lua_newtable(L);
        int methods = lua_gettop(L);

        luaL_newmetatable(L, T::className);
        int metatable = lua_gettop(L);

        // The global class table; ClassName(...) and ClassName:new(...) construct.
        lua_pushvalue(L, methods);
        lua_setfield(L, LUA_GLOBALSINDEX, T::className);

        // Scripts that ask for an object's metatable get the class table, never the real one.
        lua_pushvalue(L, methods);
        lua_setfield(L, metatable, "__metatable");
        lua_pushvalue(L, methods);
        lua_setfield(L, metatable, "__index");
        lua_pushcfunction(L, tostringT);
        lua_setfield(L, metatable, "__tostring");
        lua_pushcfunction(L, gcT);
        lua_setfield(L, metatable, "__gc");

        lua_pushcfunction(L, construct);
        lua_setfield(L, methods, "new");

        lua_newtable(L); // the class table's own metatable
        lua_pushcfunction(L, construct);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, methods);

        for (const RegType* r = T::methods; r->name; ++r) {
            lua_pushlightuserdata(L, const_cast<RegType*>(r));
            lua_pushcclosure(L, thunk, 1);
            lua_setfield(L, methods, r->name);
        }
        lua_pop(L, 2);
    }

    // Pushes the userdata of obj (nil for null) and returns its stack index. The same pointer
    // gives the same userdata while scripts still reference it. With scriptOwns false the
    // object is marked so that the collector never deletes it.
    static int push(lua_State* L, T* obj, bool scriptOwns) {
        if (!obj) {
            lua_pushnil(L);
            return lua_gettop(L);
        }
        luaL_getmetatable(L, T::className);
        if (lua_isnil(L, -1))
            luaL_error(L, "%s missing metatable", T::className);
        int mt = lua_gettop(L);
        detail::pushWeakSubtable(L, mt, "userdata", "v");
        lua_pushlightuserdata(L, obj);
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            T** ud = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
            *ud = obj;
            lua_pushlightuserdata(L, obj);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
            lua_pushvalue(L, mt);
            lua_setmetatable(L, -2);
            if (!scriptOwns) {
                detail::pushWeakSubtable(L, mt, "do not trash", "k");
                lua_pushvalue(L, -2);
                lua_pushboolean(L, 1);
                lua_rawset(L, -3);
                lua_pop(L, 1);
            }
        }
        lua_replace(L, mt);
        lua_settop(L, mt);
        return mt;
    }

    // Argument at index must be a userdata of this class; raises the standard type error.
    static T* check(lua_State* L, int index) {
        T** ud = static_cast<T**>(luaL_checkudata(L, index, T::className));
        if (!*ud)
            luaL_argerror(L, index, "object was destroyed");
        return *ud;
    }

    // Like check, but answers null instead of raising.
    static T* test(lua_State* L, int index) {
        void* p = lua_touserdata(L, index);
        if (!p || !lua_getmetatable(L, index))
            return nullptr;
        luaL_getmetatable(L, T::className);
        bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return same ? *static_cast<T**>(p) : nullptr;
    }

private:
    // Objects whose methods are running, and whether the collector freed their userdata
    // meanwhile. A method's self is off the stack while it runs, so an allocation inside it
    // may collect a userdata nothing else holds (Physics():getEntityShapes(1)); the object is
    // then deleted when the method is done, never under it.
    struct SRunning {
        int depth = 0;
        bool collected = false;
    };
    static std::unordered_map<const T*, SRunning>& running() {
        static std::unordered_map<const T*, SRunning> map;
        return map;
    }
    class CRunningGuard {
    public:
        explicit CRunningGuard(T* obj) : m_obj(obj) { ++running()[obj].depth; }
        // Also when the method raises: LuaJIT unwinds C++ frames.
        ~CRunningGuard() {
            auto it = running().find(m_obj);
            if (--it->second.depth > 0)
                return;
            const bool collected = it->second.collected;
            running().erase(it);
            if (collected)
                delete m_obj;
        }
        CRunningGuard(const CRunningGuard&) = delete;
        CRunningGuard& operator=(const CRunningGuard&) = delete;

    private:
        T* m_obj;
    };

    static int thunk(lua_State* L) {
        const RegType* r = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
        T* obj = check(L, 1);
        lua_remove(L, 1);
        CRunningGuard guard(obj);
        return (obj->*(r->method))(L);
    }

    static int construct(lua_State* L) {
        if (lua_gettop(L) >= 1)
            lua_remove(L, 1); // the class table (ClassName(...) or ClassName:new(...))
        T* obj = new T(L);
        push(L, obj, true);
        return 1;
    }

    static int gcT(lua_State* L) {
        T** ud = static_cast<T**>(lua_touserdata(L, 1));
        if (!ud || !*ud)
            return 0;
        luaL_getmetatable(L, T::className);
        int mt = lua_gettop(L);
        detail::pushSubtableIfAny(L, mt, "do not trash");
        bool keep = false;
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 1);
            lua_rawget(L, -2);
            keep = !lua_isnil(L, -1);
        }
        lua_settop(L, mt - 1);
        if (!keep) {
            T* obj = *ud;
            *ud = nullptr;
            auto it = running().find(obj);
            if (it != running().end())
                it->second.collected = true; // deleted when its method returns
            else
                delete obj;
        }
        return 0;
    }

    static int tostringT(lua_State* L) {
        T** ud = static_cast<T**>(lua_touserdata(L, 1));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", ud ? static_cast<void*>(*ud) : nullptr);
        lua_pushfstring(L, "%s (%s)", T::className, buf);
        return 1;
    }
};

// The part of a table-bound object that does not depend on its class.
class CLunamaticBase {
public:
    virtual ~CLunamaticBase();

    lua_State* getLuaState() const { return m_L; }
    int getRef() const { return m_ref; }
    // Pushes the object's script table (nil when it has none) on L (by default the main thread).
    void pushTable(lua_State* L = nullptr) const;

    // Calls the script function stored under name in the object's table (an ordinary read, so a
    // handler supplied through the table's metatable is found too) with the table and the
    // arguments pushArgs pushes (it returns how many), on the main thread and protected:
    // looking the handler up, pushing the arguments and the call itself. An error goes to the
    // print console naming the handler. Nothing happens when the field is not a function.
    // `this` may be destroyed by the handler; nothing of the object is used after the call.
    // False when no handler ran or it raised.
    using PushArgs = std::function<int(lua_State*)>;
    bool callHandler(const char* name, const PushArgs& pushArgs = nullptr);
    // The start of the message that names where a handler's error happened.
    virtual std::string describeHandler(const char* name) const;

protected:
    CLunamaticBase(lua_State* L, void* object, const char* classKey);

    lua_State* m_L; // the main thread, whatever thread created the object
    int m_ref = -1;
    const char* m_classKey;

    // The object behind the table at index 1 of a method call, or null when index 1 is not a
    // live table of this class (dot call, foreign table, object already destroyed).
    static void* objectFromSelf(lua_State* L, const char* classKey);
};

template <class T>
class Lunamatic : public CLunamaticBase {
public:
    using Method = int (T::*)(lua_State*);
    struct RegType {
        const char* name;
        Method method;
    };

    // Creates the object's table, installs the method closures and leaves the table on the
    // stack for the caller to return.
    // t[0] holds this base's address: T is not constructed yet, so it cannot be converted to
    // T* here; thunks convert it once the object is whole.
    explicit Lunamatic(lua_State* L) : CLunamaticBase(L, static_cast<Lunamatic*>(this), classKey()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref); // on the caller's thread: it is the result
        for (const RegType* r = T::methods; r->name; ++r) {
            lua_pushlightuserdata(L, const_cast<RegType*>(r));
            lua_pushcclosure(L, thunk, 1);
            lua_setfield(L, -2, r->name);
        }
    }

    // The name of the method of this class that is running at the top of L's call stack, or
    // null when the running function is something else. Argument errors name it: the debug
    // information of a method closure often has no name ('?'), and counts self, which the
    // method no longer sees.
    static const char* runningMethod(lua_State* L) {
        lua_Debug ar;
        if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar))
            return nullptr;
        const char* name = nullptr;
        if (lua_tocfunction(L, -1) == &thunk && lua_getupvalue(L, -1, 1)) {
            name = static_cast<const RegType*>(lua_touserdata(L, -1))->name;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return name;
    }

private:
    // One distinct address per class, used as the registry key of its live objects.
    static const char* classKey() {
        static const char key = 0;
        return &key;
    }

    static int thunk(lua_State* L) {
        void* obj = objectFromSelf(L, classKey());
        if (!obj)
            return 0;
        const RegType* r = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_remove(L, 1);
        return (static_cast<T*>(static_cast<Lunamatic*>(obj))->*(r->method))(L);
    }
};

} // namespace kiln::lua
