#pragma once
// `require` for game modules: "enemies" is marrow/enemies.lua and "ai.path" is
// marrow/ai/path.lua, read through the engine's file system from the game folder on disk or
// else from marrow/info.pak, so a shipped game finds the same modules as the unpacked one.
#include <lua.hpp>

namespace marrow::lua {

// Puts the game-module searcher into package.loaders right after the preload searcher, ahead
// of Lua's own path searchers (which look relative to the working directory and the system).
void installModuleSearcher(lua_State* L);

} // namespace marrow::lua
