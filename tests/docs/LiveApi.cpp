/*
 * Reads what a running Lua state exposes to scripts, leaving out what LuaJIT's standard libraries
 * add. readLiveApi collects from three sources in turn: non-standard globals, string-keyed
 * registry tables with an __index table that no global already covers, and objects built by the
 * expressions in objectFactories. readObjectKinds separately scans registry sets keyed by light
 * userdata for C-function methods. Both public readers set the stack back to its starting height
 * before they return.
 */
#include "docs/LiveApi.h"

namespace marrow::docs {

namespace {

// The string keys of a table (the globals, the registry) in a fresh state with the
// standard libraries: what LuaJIT brings itself.
std::set<std::string> standardKeys(int table) {
    // A throwaway state, so the baseline is exactly what luaL_openlibs adds; the pseudo-index
    // passed in is valid in any state.
    std::set<std::string> names;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_close(L);
    return names;
}

// The string-keyed fields of the table at index.
void readFields(lua_State* L, int index, SLiveOwner& owner) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = lua_tostring(L, -2);
            if (lua_isfunction(L, -1))
                owner.functions.insert(key);
            else
                owner.otherFields.insert(key);
        }
        lua_pop(L, 1);
    }
}

// A table counts as a class when its metatable has a __call function, so it can be called as
// Class(...); both the metatable and the field are popped.
bool isCallable(lua_State* L, int index) {
    if (!lua_getmetatable(L, index))
        return false;
    lua_getfield(L, -1, "__call");
    const bool callable = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return callable;
}

} // namespace

std::vector<std::set<std::string>> readObjectKinds(lua_State* L) {
    std::vector<std::set<std::string>> kinds;
    const int top = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        // A kind's live set: light userdata key -> { [object table] = light userdata }.
        if (lua_type(L, -2) == LUA_TLIGHTUSERDATA && lua_istable(L, -1)) {
            const int set = lua_gettop(L);
            lua_pushnil(L);
            // Only the first entry of each set is examined; an empty set, or one whose first entry
            // is not an object table mapped to light userdata, is skipped.
            if (lua_next(L, set) != 0 && lua_istable(L, -2) && lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
                // lua_next left the entry's key, the object table, just above the set, with its
                // value above that.
                const int object = set + 1;
                std::set<std::string> methods;
                lua_pushnil(L);
                while (lua_next(L, object) != 0) {
                    if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
                        methods.insert(lua_tostring(L, -2));
                    lua_pop(L, 1);
                }
                if (!methods.empty())
                    kinds.push_back(methods);
            }
            // Drops the inner key and value, leaving the set for the outer lua_pop.
            lua_settop(L, set);
        }
        lua_pop(L, 1); // the value; the key stays for lua_next
    }
    lua_settop(L, top);
    return kinds;
}

const std::vector<SObjectFactory>& objectFactories() {
    static const std::vector<SObjectFactory> factories = {
        {"NetDevice", "net.createDevice()"},
        {"GuiComponent", "gui.createComponent(\"button\")"},
    };
    return factories;
}

std::map<std::string, SLiveOwner> readLiveApi(lua_State* L, std::vector<std::string>& errors) {
    std::map<std::string, SLiveOwner> owners;
    const std::set<std::string> standard = standardKeys(LUA_GLOBALSINDEX);
    const int top = lua_gettop(L);

    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        // Non-string keys and names in the standard baseline, such as print, never become owners.
        if (lua_type(L, -2) == LUA_TSTRING && !standard.count(lua_tostring(L, -2))) {
            SLiveOwner owner;
            owner.name = lua_tostring(L, -2);
            const int value = lua_gettop(L);
            if (lua_istable(L, value)) {
                owner.isClass = isCallable(L, value);
                readFields(L, value, owner);
                if (owner.isClass)
                    owner.functions.erase("new"); // the constructor, documented as Class(...)
                owners[owner.name] = owner;
            } else {
                errors.push_back("global '" + owner.name + "' is a " + luaL_typename(L, value) +
                                 ", neither a library table nor a class");
            }
        }
        lua_pop(L, 1);
    }

    // Userdata classes keep their metatable in the registry under the class name; one that
    // has no global of its own still hands out objects with methods.
    const std::set<std::string> standardRegistry = standardKeys(LUA_REGISTRYINDEX);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        // Skipping names already found as globals keeps a global class from being overwritten with
        // global = false.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && !standardRegistry.count(lua_tostring(L, -2)) &&
            !owners.count(lua_tostring(L, -2))) {
            lua_getfield(L, -1, "__index");
            if (lua_istable(L, -1)) {
                SLiveOwner owner;
                // The stack holds the registry key, the metatable and its __index, so -3 is the
                // class name.
                owner.name = lua_tostring(L, -3);
                owner.isClass = true;
                owner.global = false;
                readFields(L, lua_gettop(L), owner);
                owner.functions.erase("new");
                owners[owner.name] = owner;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }

    for (const SObjectFactory& factory : objectFactories()) {
        const std::string chunk = "return " + factory.expression;
        // luaL_dostring leaves either the result or an error message on top; a failure or a
        // non-table result is recorded and the stack is reset.
        if (luaL_dostring(L, chunk.c_str()) != 0 || !lua_istable(L, -1)) {
            errors.push_back("cannot make a " + factory.className + " with " + factory.expression + ": " +
                             (lua_isstring(L, -1) ? lua_tostring(L, -1) : "no table"));
            lua_settop(L, top);
            continue;
        }
        SLiveOwner owner;
        owner.name = factory.className;
        owner.isClass = true;
        owner.global = false;
        readFields(L, lua_gettop(L), owner);
        // This assignment replaces any owner of the same name found earlier among the globals or
        // in the registry.
        owners[owner.name] = owner;
        lua_settop(L, top);
    }
    lua_settop(L, top);
    return owners;
}

} // namespace marrow::docs
