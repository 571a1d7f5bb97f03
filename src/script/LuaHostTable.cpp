// The global table `brindle`: print console, script loading, input queries, window control,
// quit and restart, user folders, folder listing, version and a segment intersection test.
#include "script/LuaHostTable.h"

#include <cmath>
#include <string>

#include "core/CEventSubscriberList.h"
#include "core/SEvent.h"
#include "device/IBrindleDevice.h"
#include "device/ICursorControl.h"
#include "device/IJoystickDriver.h"
#include "io/IFileSystem.h"
#include "script/CLuaManager.h"
#include "script/CNetCatcher.h"
#include "script/LuaBinding.h"
#include "script/ScriptInput.h"
#include "script/ScriptWarnings.h"

namespace marrow::lua {

// A function-local static, built on first call; isKeyPressed and isMouseButtonPressed all read
// this one snapshot.
SInputSnapshot& inputSnapshot() {
    static SInputSnapshot snapshot;
    return snapshot;
}

// Replaces the whole snapshot with a value-initialized one, so every key and button reads as up
// until it is filled again.
void clearInputSnapshot() {
    inputSnapshot() = SInputSnapshot{};
}

// Cases split on which segment is vertical or horizontal, so each slope is computed only where its
// run is nonzero.
bool lineIntersects(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x,
                    float& y) {
    x = 0.0f;
    y = 0.0f;
    // Exclusive at both ends and order-free: strictlyBetween(1, 2, 0) holds, strictlyBetween(0, 0,
    // 2) does not.
    auto strictlyBetween = [](float v, float a, float b) { return (a < v && v < b) || (b < v && v < a); };
    if (x1 != x2) {
        float sA = (y2 - y1) / (x2 - x1);
        // B vertical: A must reach x = x3, and A's height there must lie in B's y span. For A
        // (0,0)-(2,2) and B (1,-1)-(1,3), Y = 1, which lies between -1 and 3, giving (1,1).
        if (x3 == x4) {
            if ((x1 > x3 && x2 > x3) || (x1 < x3 && x2 < x3))
                return false;
            float Y = y1 + sA * (x3 - x1);
            if ((y3 < Y && y4 < Y) || (y3 > Y && y4 > Y))
                return false;
            x = x3;
            y = Y;
            return true;
        }
        if (y1 != y2 && y3 != y4) {
            float sB = (y4 - y3) / (x4 - x3);
            // Equal slopes mean parallel lines, so overlapping collinear segments also end here
            // with no hit.
            if (sA == sB)
                return false;
            // Equates the lines: with intercepts bA = y1 - x1*sA and bB = y3 - x3*sB, X = (bB -
            // bA) / (sA - sB). For A (0,0)-(2,2) and B (0,2)-(2,0), X = (2 - 0) / 2 = 1.
            float X = -((y1 - x1 * sA) - (y3 - x3 * sB)) / (sA - sB);
            // A product of zero or more means X lies within both segments' ends, inclusive, so
            // touching at an endpoint counts.
            if (!((x1 - X) * (X - x2) >= 0.0f) || !((x3 - X) * (X - x4) >= 0.0f))
                return false;
            float Y = (y1 - x1 * sA) + sA * X;
            if (!((y1 - Y) * (Y - y2) >= 0.0f) || !((y3 - Y) * (Y - y4) >= 0.0f))
                return false;
            x = X;
            y = Y;
            return true;
        }
        // Here y3 == y4, so A is slanted, and its x at height y3 comes from its inverse slope.
        if (y1 != y2) { // B horizontal
            if ((y1 > y3 && y2 > y3) || (y1 < y3 && y2 < y3))
                return false;
            float X = x1 + (y3 - y1) * ((x2 - x1) / (y2 - y1));
            if ((x3 < X && x4 < X) || (x3 > X && x4 > X))
                return false;
            x = X;
            y = y3;
            return true;
        }
        // B is slanted: y1 must lie in B's y span, then B's x at that height must lie in A's x
        // span.
        if (y3 != y4) { // A horizontal
            if ((y1 < y3 && y1 < y4) || (y1 > y3 && y1 > y4))
                return false;
            float X = x3 + ((x4 - x3) / (y4 - y3)) * (y1 - y3);
            if ((x1 < X && x2 < X) || (x1 > X && x2 > X))
                return false;
            x = X;
            y = y1;
            return true;
        }
        // Both horizontal: they meet only when an end of B lies strictly inside A.
        if (y1 != y3)
            return false;
        y = y1;
        if (strictlyBetween(x3, x1, x2)) {
            x = x3;
            return true;
        }
        if (strictlyBetween(x4, x1, x2)) {
            x = x4;
            return true;
        }
        return false;
    }
    // A is vertical from here on.
    if (x3 == x4) { // both vertical
        if (x1 != x3)
            return false;
        x = x1;
        if (strictlyBetween(y3, y1, y2)) {
            y = y3;
            return true;
        }
        if (strictlyBetween(y4, y1, y2)) {
            y = y4;
            return true;
        }
        return false;
    }
    // B is not vertical: its slope gives its height at x1, which must fall in A's y span.
    float sB = (y4 - y3) / (x4 - x3);
    if ((x1 < x3 && x1 < x4) || (x1 > x3 && x1 > x4))
        return false;
    float Y = y3 + sB * (x1 - x3);
    if ((y1 < Y && y2 < Y) || (y1 > Y && y2 > Y))
        return false;
    x = x1;
    y = Y;
    return true;
}

namespace {

// These helpers yield null when no host is current or it lacks a device; callers then do nothing.
kiln::IBrindleDevice* device() {
    CLuaManager* host = CLuaManager::getCurrent();
    return host ? host->getDevice() : nullptr;
}

kiln::io::IFileSystem* fileSystem() {
    kiln::IBrindleDevice* d = device();
    return d ? d->getFileSystem() : nullptr;
}

// Gives def for a missing or nil argument and for one that is neither string nor number; a number
// comes back as its text.
std::string optString(lua_State* L, int index, const char* def) {
    if (lua_gettop(L) < index || lua_isnil(L, index))
        return def;
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return s ? std::string(s, len) : std::string(def);
}

int l_dofile(lua_State* L) {
    std::string name = optString(L, 1, "");
    // With the stack cleared, whatever remains after the chunk runs is its results, hence the
    // returned lua_gettop.
    lua_settop(L, 0);
    kiln::io::IFileSystem* fs = fileSystem();
    if (fs && !name.empty()) {
        std::string path = CLuaManager::getCallingScriptFolder(L) + name;
        if (fs->existFile(path, false)) {
            kiln::io::IReadFile* file = fs->createAndOpenFile(path);
            if (file) {
                int32_t size = file->getSize();
                std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
                int32_t got = size > 0 ? file->read(bytes.data(), size) : 0;
                // Keeps only the bytes actually read; a size of zero or below loads an empty
                // chunk.
                bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
                // Dropped before loading because lua_error below does not return here.
                file->drop();
                // The "@" prefix makes Lua name the chunk by its path in error messages.
                if (luaL_loadbuffer(L, bytes.data(), bytes.size(), ("@" + path).c_str()) != 0)
                    return lua_error(L);
                lua_call(L, 0, LUA_MULTRET);
                return lua_gettop(L);
            }
        }
        // Also tried when the file exists but cannot be opened.
        if (CLuaManager::runFromArchive(L, "marrow/", name, true))
            return lua_gettop(L);
    }
    // An empty name also lands here and prints the message with nothing after it.
    kiln::lua::printToScript(L, ("Unable to locate " + name).c_str());
    lua_settop(L, 0);
    return 0;
}

// Only the first argument is printed; a non-string, non-number value adds an empty line.
int l_print(lua_State* L) {
    if (lua_gettop(L) < 1)
        return 0;
    CLuaManager* host = CLuaManager::getCurrent();
    if (!host)
        return 0;
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    host->addPrintLine(s ? std::string(s, len) : std::string());
    return 0;
}

int l_clearPrint(lua_State* L) {
    if (CLuaManager* host = CLuaManager::getCurrent())
        host->clearPrintList();
    return 0;
}

// With fewer than eight arguments it still answers false, 0, 0.
int l_lineIntersects(lua_State* L) {
    float x = 0.0f, y = 0.0f;
    bool hit = false;
    if (lua_gettop(L) >= 8) {
        float v[8];
        for (int i = 0; i < 8; ++i) {
            kiln::lua::expectNumber(L, i + 1);
            v[i] = static_cast<float>(lua_tonumber(L, i + 1));
        }
        hit = lineIntersects(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], x, y);
    }
    lua_pushboolean(L, hit);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 3;
}

int l_isKeyPressed(lua_State* L) {
    bool down = false;
    if (lua_gettop(L) >= 1) {
        // isKeyPressed("A") is a classic: key codes are numbers (65 for A, see keys.md).
        kiln::lua::expectNumber(L, 1);
        lua_Integer key = lua_tointeger(L, 1);
        // Codes outside 0 to 255 answer false instead of indexing the snapshot.
        down = key >= 0 && key <= 255 && inputSnapshot().keyDown[static_cast<size_t>(key)] != 0;
    }
    lua_pushboolean(L, down);
    return 1;
}

int l_getMousePosition(lua_State* L) {
    CLuaManager* host = CLuaManager::getCurrent();
    lua_pushinteger(L, host ? host->getMouseX() : 0);
    lua_pushinteger(L, host ? host->getMouseY() : 0);
    return 2;
}

int l_setMousePosition(lua_State* L) {
    if (lua_gettop(L) < 2)
        return 0;
    // A coordinate that is not a number becomes 0 through lua_tointeger.
    kiln::IBrindleDevice* d = device();
    if (kiln::ICursorControl* cursor = d ? d->getCursorControl() : nullptr)
        cursor->setPosition(static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2)));
    return 0;
}

int l_setMouseVisible(lua_State* L) {
    if (lua_gettop(L) < 1)
        return 0;
    kiln::IBrindleDevice* d = device();
    if (kiln::ICursorControl* cursor = d ? d->getCursorControl() : nullptr)
        cursor->setVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int l_isMouseButtonPressed(lua_State* L) {
    bool down = false;
    if (lua_gettop(L) >= 1) {
        kiln::lua::expectNumber(L, 1);
        lua_Integer b = lua_tointeger(L, 1);
        // Only buttons 0, 1 and 2 are read.
        down = b >= 0 && b <= 2 && inputSnapshot().mouseDown[static_cast<size_t>(b)] != 0;
    }
    lua_pushboolean(L, down);
    return 1;
}

int l_getJoystickAxises(lua_State* L) {
    // Any other argument count returns no values, which a script sees as nil.
    if (lua_gettop(L) != 2)
        return 0;
    // The second argument selects nothing: every call answers the stick's x and y.
    kiln::IBrindleDevice* d = device();
    kiln::input::IJoystickDriver* joysticks = d ? d->getJoystickDriver() : nullptr;
    kiln::input::SJoystickAxes axes;
    if (joysticks)
        axes = joysticks->getAxes(static_cast<int>(lua_tointeger(L, 1)));
    lua_pushnumber(L, axes.x);
    lua_pushnumber(L, axes.y);
    return 2;
}

// Does nothing without a global subscriber list; quit goes through postEvent, while resetGame
// hands its event to OnEvent.
int l_exitGame(lua_State* L) {
    if (auto* list = kiln::event::CEventSubscriberList::getGlobal()) {
        kiln::event::SEvent e(kiln::event::EET_APPLICATION);
        e.application.code = kiln::event::EAC_QUIT;
        list->postEvent(e);
    }
    return 0;
}

int l_resetGame(lua_State* L) {
    if (auto* list = kiln::event::CEventSubscriberList::getGlobal()) {
        kiln::event::SEvent e(kiln::event::EET_APPLICATION);
        e.application.code = kiln::event::EAC_RESTART;
        list->OnEvent(e);
    }
    return 0;
}

CNetCatcher* catcher() {
    CLuaManager* host = CLuaManager::getCurrent();
    return host ? host->getNetCatcher() : nullptr;
}

// Missing or nil arguments fall back to "luaGame", "luaClient", "localhost" and port 3000; a
// non-number port raises a Lua error.
int l_joinHost(lua_State* L) {
    if (CNetCatcher* c = catcher())
        c->joinHost(optString(L, 1, "luaGame"), optString(L, 2, "luaClient"), optString(L, 3, "localhost"),
                    static_cast<int>(luaL_optinteger(L, 4, 3000)));
    return 0;
}

int l_startHost(lua_State* L) {
    if (CNetCatcher* c = catcher())
        c->startHost(optString(L, 1, "luaGame"), optString(L, 2, "luaClient"),
                     static_cast<int>(luaL_optinteger(L, 3, 3000)), static_cast<int>(luaL_optinteger(L, 4, 8)));
    return 0;
}

int l_sendPacket(lua_State* L) {
    if (lua_gettop(L) < 3 || !lua_istable(L, 3))
        return 0;
    // A packet that cannot go out says so (printed, false), like the other refusals.
    if (CNetCatcher* c = catcher(); c && !c->sendPacket(static_cast<int>(lua_tointeger(L, 1)), L, 2, 3)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return 0;
}

int l_broadcastPacket(lua_State* L) {
    if (lua_gettop(L) < 2 || !lua_istable(L, 2))
        return 0;
    if (CNetCatcher* c = catcher(); c && !c->broadcastPacket(L, 1, 2)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    return 0;
}

int l_getUserFolderPath(lua_State* L) {
    kiln::io::IFileSystem* fs = fileSystem();
    if (lua_gettop(L) < 1 || !fs) {
        lua_pushstring(L, "");
        return 1;
    }
    // "saves\\slot1" becomes "$USERDATA$/saves/slot1/" after the slashes are turned and a trailing
    // one added; the folder is created if absent.
    std::string path = "$USERDATA$/" + optString(L, 1, "");
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path.back() != '/')
        path += '/';
    if (!fs->existFile(path, false))
        fs->makeDirectory(path);
    std::string resolved = path;
    // If createFilePath fails, the unresolved "$USERDATA$/" path is returned.
    if (kiln::io::IFilePath* p = fs->createFilePath(path)) {
        resolved = p->getPath();
        p->drop();
    }
    lua_pushlstring(L, resolved.data(), resolved.size());
    return 1;
}

int l_getFolderContents(lua_State* L) {
    kiln::io::IFileSystem* fs = fileSystem();
    if (lua_gettop(L) < 1 || !fs) {
        lua_newtable(L);
        return 1;
    }
    std::string folder = optString(L, 1, "");
    std::string pattern = optString(L, 2, "");
    kiln::io::IFileList* list = fs->createFileList(pattern, folder, 0);
    // Names fill a 1-based array in the list's order; with no list the table stays empty.
    lua_newtable(L);
    if (list) {
        for (int32_t i = 0; i < list->getFileCount(); ++i) {
            const char* name = list->getFileName(i);
            lua_pushstring(L, name ? name : "");
            lua_rawseti(L, -2, i + 1);
        }
        list->drop();
    }
    return 1;
}

int l_isMac(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}

int l_setWindowTitle(lua_State* L) {
    // Without a string argument, the default text itself becomes the title.
    std::string title = optString(L, 1, "Invalid call to setWindowTitle");
    if (kiln::IBrindleDevice* d = device())
        d->setWindowCaption(kiln::textToWide(title));
    return 0;
}

int l_getVersion(lua_State* L) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 0);
    return 3;
}

int l_moveWindow(lua_State* L) {
    // Missing coordinates default to 0.
    int x = static_cast<int>(luaL_optinteger(L, 1, 0));
    int y = static_cast<int>(luaL_optinteger(L, 2, 0));
    if (kiln::IBrindleDevice* d = device())
        d->moveWindow(x, y);
    return 0;
}

// luaL_register reads entries until the null pair, so it must stay last.
const luaL_Reg kHostFunctions[] = {
    {"dofile", l_dofile},
    {"print", l_print},
    {"clearPrint", l_clearPrint},
    {"lineIntersects", l_lineIntersects},
    {"isKeyPressed", l_isKeyPressed},
    {"getMousePosition", l_getMousePosition},
    {"setMousePosition", l_setMousePosition},
    {"setMouseVisible", l_setMouseVisible},
    {"isMouseButtonPressed", l_isMouseButtonPressed},
    {"getJoystickAxises", l_getJoystickAxises},
    {"exitGame", l_exitGame},
    {"resetGame", l_resetGame},
    {"joinHost", l_joinHost},
    {"startHost", l_startHost},
    {"sendPacket", l_sendPacket},
    {"broadcastPacket", l_broadcastPacket},
    {"getUserFolderPath", l_getUserFolderPath},
    {"getFolderContents", l_getFolderContents},
    {"isMac", l_isMac},
    {"setWindowTitle", l_setWindowTitle},
    {"getVersion", l_getVersion},
    {"moveWindow", l_moveWindow},
    {nullptr, nullptr},
};

} // namespace

void registerHostTable(lua_State* L) {
    // luaL_register creates or reuses the global table and leaves it on the stack; the pop
    // restores the caller's stack height.
    luaL_register(L, "brindle", kHostFunctions);
    lua_pop(L, 1);
}

} // namespace marrow::lua
