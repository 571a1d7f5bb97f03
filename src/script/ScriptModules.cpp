#include "script/ScriptModules.h"

#include <string>
#include <vector>

#include "device/IBrindleDevice.h"
#include "io/IFileSystem.h"
#include "script/CLuaManager.h"

namespace marrow::lua {

namespace {

kiln::io::IFileSystem* fileSystem() {
    CLuaManager* host = CLuaManager::getCurrent();
    kiln::IBrindleDevice* device = host ? host->getDevice() : nullptr;
    return device ? device->getFileSystem() : nullptr;
}

// "ai.path" -> "ai/path.lua". Empty for names that could leave the game folder.
std::string moduleFile(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.front() == '.' || name.back() == '.')
        return std::string();
    std::string file = name;
    for (char& c : file)
        if (c == '.')
            c = '/';
    return file + ".lua";
}

// Compiles the file's bytes as a chunk named after the file; a syntax error is the module's
// error, not a missing module.
int compiled(lua_State* L, const std::string& name, const std::string& shownPath, const std::vector<char>& bytes) {
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), ("@" + shownPath).c_str()) != 0)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name.c_str(), shownPath.c_str(),
                          lua_tostring(L, -1));
    return 1;
}

// package.loaders entry: returns the module's chunk, or a text that lists where it looked.
int searchGameModule(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const std::string file = moduleFile(name);
    kiln::io::IFileSystem* fs = fileSystem();
    if (file.empty() || !fs) {
        lua_pushfstring(L, "\n\tno game module '%s' (names are like \"enemies\" or \"ai.path\")", name.c_str());
        return 1;
    }
    std::string diskPath = "$GAME_RESOURCES$/marrow/" + file;
    if (kiln::io::IFilePath* p = fs->createFilePath(diskPath)) {
        diskPath = p->getPath();
        p->drop();
    }
    std::vector<char> bytes;
    if (fs->existFile(diskPath, false) && CLuaManager::readFileWhole(diskPath, bytes))
        return compiled(L, name, diskPath, bytes);
    // Archived scripts are named as the archive loader names them: "@marrow/" + member.
    const std::string member = "marrow/info.pak/" + file;
    if (CLuaManager::readFileWhole(member, bytes))
        return compiled(L, name, "marrow/" + file, bytes);
    lua_pushfstring(L, "\n\tno file '%s'\n\tno file '%s'", diskPath.c_str(), member.c_str());
    return 1;
}

} // namespace

void installModuleSearcher(lua_State* L) {
    const int top = lua_gettop(L);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            // Shift entries 2.. up by one and put ours at 2, after package.preload.
            const int count = static_cast<int>(lua_objlen(L, -1));
            for (int i = count; i >= 2; --i) {
                lua_rawgeti(L, -1, i);
                lua_rawseti(L, -2, i + 1);
            }
            lua_pushcfunction(L, searchGameModule);
            lua_rawseti(L, -2, count >= 1 ? 2 : 1);
        }
    }
    lua_settop(L, top);
}

} // namespace marrow::lua
