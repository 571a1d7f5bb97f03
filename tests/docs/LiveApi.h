#pragma once
// What a running game can reach: every global the engine adds to a standard LuaJIT state
// (libraries, classes, the hook table) with their functions, every userdata metatable it
// registers, plus the script objects that only exist as values handed out by a library (a
// network device's table).
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

namespace marrow::docs {

struct SLiveOwner {
    std::string name;
    bool isClass = false; // a class: callable, its functions are methods
    bool global = true;   // false for objects that only libraries hand out
    std::set<std::string> functions;
    std::set<std::string> otherFields; // values that are not functions (tables, numbers)
};

// An object class without a global of its own, and a Lua expression that makes one.
struct SObjectFactory {
    std::string className;
    std::string expression;
};

// The objects libraries hand out, by the class name the reference uses for them.
const std::vector<SObjectFactory>& objectFactories();

// The method names (native functions) of every kind of table-bound object that is alive in
// L: objects a library hands out as plain tables (network devices, GUI elements). The engine
// keeps each kind's live objects in a registry table of its own; the names come from one
// object of each kind. Functions the script stored in the objects (handlers) are not
// methods and are left out.
std::vector<std::set<std::string>> readObjectKinds(lua_State* L);

// Reads the live API of L. Problems (a factory that fails, a global of an unknown kind) are
// appended to errors.
std::map<std::string, SLiveOwner> readLiveApi(lua_State* L, std::vector<std::string>& errors);

} // namespace marrow::docs
