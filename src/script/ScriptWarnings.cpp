/*
 * Keeps process-wide warning state and writes each script warning once per call site. warnScript
 * finds the nearest Lua frame through callSite and names the running C function through
 * runningFunction. That name comes from what learnScriptFunctionNames collected in the global
 * library tables, or else from the name the caller used. warnScript logs only when the resulting
 * site key is new. expectNumber and expectString feed it, and resetScriptWarnings clears both the
 * sites and the learned names, so names must be learned again after it.
 */
#include "script/ScriptWarnings.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/ILogger.h"

namespace kiln::lua {

namespace {

bool s_enabled = true;
// Keys are "file:line:function"; a site stays here until resetScriptWarnings.
std::set<std::string> s_warnedSites;
// An empty name marks a function reached under several qualified names.
std::map<lua_CFunction, std::string> s_functionNames;

// The script position of the call: the nearest Lua function on the stack (a C function such
// as pcall may stand between). The chunk name loses its '@' and, for scripts of a game
// folder, everything before "marrow/".
bool callSite(lua_State* L, std::string& file, int& line) {
    lua_Debug ar;
    // Level 0 is the warning C function itself, so the search starts at its caller; C frames
    // report currentline -1 and are passed over.
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0)
            continue;
        file = ar.source ? ar.source : "?";
        if (!file.empty() && (file[0] == '@' || file[0] == '='))
            file.erase(0, 1);
        file = shownFileName(file);
        line = ar.currentline;
        return true;
    }
    return false;
}

// The running C function's name: its library name when known, else the name the caller
// used ("createEntity" called as a method shows as ":createEntity").
std::string runningFunction(lua_State* L) {
    lua_Debug ar;
    // The "f" option pushes the running function, popped below; lua_tocfunction gives null for a
    // Lua function, which then skips the name lookup.
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "nf", &ar))
        return "?";
    const lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    const auto known = f ? s_functionNames.find(f) : s_functionNames.end();
    if (known != s_functionNames.end() && !known->second.empty())
        return known->second;
    if (!ar.name)
        return "?";
    const std::string namewhat = ar.namewhat ? ar.namewhat : "";
    return (namewhat == "method" ? ":" : "") + std::string(ar.name);
}

const char* typeText(lua_State* L, int index) { return luaL_typename(L, index); }

} // namespace

std::string shownFileName(const std::string& path) {
    std::string shown = path;
    for (char& c : shown)
        if (c == '\\')
            c = '/';
    // After backslashes become slashes, rfind keeps the last "/marrow/":
    // "C:\games\marrow\ship.spr" becomes "marrow/ship.spr". A path that starts with "marrow/" has
    // no slash before it and stays whole.
    const size_t game = shown.rfind("/marrow/");
    if (game != std::string::npos)
        shown.erase(0, game + 1);
    return shown;
}

void setScriptWarningsEnabled(bool enabled) { s_enabled = enabled; }
bool scriptWarningsEnabled() { return s_enabled; }

void resetScriptWarnings() {
    s_warnedSites.clear();
    s_functionNames.clear();
}

void learnScriptFunctionNames(lua_State* L) {
    const int top = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        // Only string keys are read with lua_tostring, because converting a number key in place
        // would break the lua_next traversal.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            const std::string table = lua_tostring(L, -2);
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
                    const lua_CFunction f = lua_tocfunction(L, -1);
                    const std::string name = table + "." + lua_tostring(L, -2);
                    // One C function behind several names (method thunks) names none of them.
                    const auto [it, inserted] = s_functionNames.emplace(f, name);
                    // For example the same function under "a.move" and "b.move" ends with an empty
                    // name, and runningFunction then falls back to the caller's name.
                    if (!inserted && it->second != name)
                        it->second.clear();
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

void warnScript(lua_State* L, const char* format, ...) {
    if (!s_enabled || !L)
        return;
    std::string file;
    int line = 0;
    if (!callSite(L, file, line))
        return; // not called from a script
    const std::string function = runningFunction(L);
    const std::string site = file + ":" + std::to_string(line) + ":" + function;
    // Checked before formatting, so a repeated site costs no vsnprintf; a message longer than 511
    // characters is cut.
    if (!s_warnedSites.insert(site).second)
        return;
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    logFormat(ELL_WARNING, "%s:%d: %s: %s", file.c_str(), line, function.c_str(), what);
}

void expectNumber(lua_State* L, int index) {
    // lua_isnumber accepts strings that read as numbers, so "12" passes without a warning.
    if (!s_enabled || index > lua_gettop(L) || lua_isnoneornil(L, index) || lua_isnumber(L, index))
        return;
    if (lua_type(L, index) == LUA_TSTRING)
        warnScript(L, "argument %d is the string \"%.40s\", a number was expected (it counts as 0)", index,
                   lua_tostring(L, index));
    else
        warnScript(L, "argument %d is a %s, a number was expected (it counts as 0)", index, typeText(L, index));
}

void expectString(lua_State* L, int index) {
    if (!s_enabled || index > lua_gettop(L) || lua_isnoneornil(L, index) || lua_isstring(L, index))
        return;
    warnScript(L, "argument %d is a %s, a string was expected", index, typeText(L, index));
}

} // namespace kiln::lua
