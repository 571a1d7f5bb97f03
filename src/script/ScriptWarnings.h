#pragma once
// Warnings for calls that fail quietly. Many script functions answer a mistake (a wrong
// argument type, a missing file, a refused value) with their usual "nothing" result, as
// games rely on; a game maker then sees nothing happen. These helpers also write one warning
// line to the terminal and the log that names the script file and line of the call, the
// function and what was wrong, once per call site (a call in frameRender does not flood the
// log). The results stay exactly what they were.
#include <string>

#include <lua.hpp>

namespace kiln::lua {

// On by default; the settings key scriptWarnings = 0 turns every warning off.
void setScriptWarningsEnabled(bool enabled);
bool scriptWarningsEnabled();

// Forgets the call sites already warned about and the function names (a new Lua state).
void resetScriptWarnings();

// Learns the qualified names ("video.renderRectangle") of the C functions in the global
// library tables, so warnings can name them. Called once the libraries are registered.
void learnScriptFunctionNames(lua_State* L);

// Writes "<file>:<line>: <function>: <what>" for the running C function, unless this call
// site has warned about the same function before. printf-style.
void warnScript(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A file path as warnings show it: from the game's "marrow/" folder on when it lies there
// ("marrow/ship.spr" instead of the whole path), else unchanged.
std::string shownFileName(const std::string& path);

// Argument checks that warn and change nothing. An argument beyond those passed, or an
// explicit nil (which the functions read as 0, "" or false on purpose), is no mistake.
// A number, or a string that reads as one:
void expectNumber(lua_State* L, int index);
// A string or a number:
void expectString(lua_State* L, int index);

} // namespace kiln::lua
