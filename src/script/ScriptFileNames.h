#pragma once
// How libraries turn a file name given by a script into a path.
#include <string>

#include <lua.hpp>

#include "script/CLuaManager.h"
#include "script/LuaLibraries.h"

namespace kiln::lua {

// The mapped path when the name is in the file-name map, else the calling script's folder
// followed by the name.
inline std::string resolveScriptFileName(lua_State* L, const FileNameMap* map, const std::string& name) {
    if (map)
        for (const auto& [mapped, path] : *map)
            if (mapped == name)
                return path;
    return marrow::lua::CLuaManager::getCallingScriptFolder(L) + name;
}

} // namespace kiln::lua
