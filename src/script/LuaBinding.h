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
//    ("onClick", "onPacket" ...), which the native side calls with beginCall/push*/endCall.
//    A class derives from Lunamatic<T> and provides
//        static const kiln::lua::Lunamatic<T>::RegType methods[]; // ends with {nullptr, nullptr}
//    Its constructor leaves the new table on the Lua stack for the caller to return. Destroy
//    the object before its Lua state closes (the host deletes its libraries first); from then
//    on the table's methods do nothing.
#include <cstdio>

#include <lua.hpp>

namespace kiln::lua {

// Calls the script's global print with the text, protected. Used for messages that must reach
// the print console from native library code. When the script's print is missing or raises,
// the text goes to the fallback set below (the host's own console), so it is never lost.
void printToScript(lua_State* L, const char* text);
using PrintFallback = void (*)(const char* text);
void setPrintFallback(PrintFallback fallback);

// Pushes t[name] for the table (or any value) at index, read as the script would read it
// (metamethods included), inside a protected call. On success true with the value on top;
// on an error false with the error message on top instead.
bool protectedGetField(lua_State* L, int index, const char* name);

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
    static int thunk(lua_State* L) {
        const RegType* r = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
        T* obj = check(L, 1);
        lua_remove(L, 1);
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
    // Pushes the object's script table (nil when it has none).
    void pushTable() const;

    // Looks up the script function stored under name in the object's own table (raw, no
    // metatables). When there is one, pushes it and the table and starts counting arguments.
    bool beginCall(const char* name);
    void pushString(const char* text);
    void pushString(const char* text, size_t length);
    void pushInteger(lua_Integer n);
    void pushNumber(lua_Number n);
    void pushBoolean(bool b);
    // For arguments pushed by the caller directly (tables, WChar ...): counts one.
    void countPushed(int n = 1);
    // Runs the pending call protected; an error message goes to the script's print.
    void endCall();

protected:
    CLunamaticBase(lua_State* L, void* object, const char* classKey);

    lua_State* m_L;
    int m_ref = -1;
    int m_pendingArgs = -1;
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
        pushTable();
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
