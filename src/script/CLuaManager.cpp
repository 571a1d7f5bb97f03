#include "script/CLuaManager.h"

#include <cstdio>
#include <vector>

#include "core/ILogger.h"
#include "device/IBrindleDevice.h"
#include "io/IFileSystem.h"
#include "script/CNetCatcher.h"
#include "script/LuaBinding.h"
#include "script/LuaHostTable.h"
#include "script/ScriptModules.h"
#include "script/ScriptWarnings.h"
#include "video/IVideoDriver.h"

namespace marrow::lua {

namespace {

CLuaManager* s_current = nullptr;
lua_State* s_currentState = nullptr;
CLuaManager::PrintObserver s_printObserver;
std::string s_argumentFolder = ".";
std::vector<std::string> s_argumentWords;

// The global table arg: arg[0] the game folder as given ("." without one), then the words.
void registerArgumentTable(lua_State* L) {
    lua_createtable(L, static_cast<int>(s_argumentWords.size()), 1);
    lua_pushlstring(L, s_argumentFolder.data(), s_argumentFolder.size());
    lua_rawseti(L, -2, 0);
    for (size_t i = 0; i < s_argumentWords.size(); ++i) {
        lua_pushlstring(L, s_argumentWords[i].data(), s_argumentWords[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "arg");
}

// The hook registry every callback goes through. Callbacks never call script globals
// directly: the game attaches functions with hook.add and the host calls hook.call.
const char kPrelude[] = R"lua(
print = brindle.print
dofile = brindle.dofile
hook = {}
hook.Hooks = {}
function hook.getTable()
    return hook.Hooks
end
function hook.add(Name, Function)
    if hook.Hooks[Name] == nil then
        hook.Hooks[Name] = {}
    end
    local list = hook.Hooks[Name]
    list[#list + 1] = Function
end
function hook.remove(Name, Function)
    if hook.Hooks[Name] == nil then
        hook.Hooks[Name] = {}
    end
    local list = hook.Hooks[Name]
    for k = 1, table.maxn(list) do
        if list[k] == Function then
            -- A hole left by hook.call can make #list end before k; shifting then would
            -- remove the wrong entry.
            if k <= #list then
                table.remove(list, k)
            else
                list[k] = nil
            end
            return
        end
    end
end
function hook.call(Name, arg1, arg2, arg3, arg4)
    local list = hook.Hooks[Name]
    if list ~= nil then
        for k, v in pairs(list) do
            if v == nil or v == false then
                print("Hook '" .. Name .. "' tried to call a nil function!")
                -- Clearing (not shifting) keeps the walk from skipping the next hook.
                list[k] = nil
            else
                v(arg1, arg2, arg3, arg4)
            end
        end
        return 0
    end
    return 1
end
)lua";

// Message handler of protected calls: the message with a traceback when the script still has
// the debug library, the bare message otherwise.
int tracebackHandler(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushinteger(L, 2);
            lua_call(L, 2, 1);
            return 1;
        }
    }
    lua_settop(L, 1);
    return 1;
}

// An error raised outside any protected call (a native library pushing or checking outside a
// script call) ends the process; say why before it does.
int panicHandler(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    kiln::logFormat(kiln::ELL_ERROR, "Unprotected error in the script state: %s", msg ? msg : "(not a string)");
    return 0;
}

// Runs the function on top of the stack (no arguments, no results) with the traceback
// handler; on failure leaves the message (with traceback) on top and returns false.
bool callWithTraceback(lua_State* L) {
    const int function = lua_gettop(L);
    lua_pushcfunction(L, tracebackHandler);
    lua_insert(L, function);
    const bool ok = lua_pcall(L, 0, 0, function) == 0;
    lua_remove(L, function);
    return ok;
}

std::string errorText(lua_State* L, int index) { return kiln::lua::errorValueText(L, index); }

kiln::io::IFileSystem* fileSystemOf(CLuaManager* host) {
    if (!host || !host->getDevice())
        return nullptr;
    return host->getDevice()->getFileSystem();
}

// Reads a whole file through the file system; false when it cannot be opened.
bool readWhole(kiln::io::IFileSystem* fs, const std::string& path, std::vector<char>& out) {
    if (!fs)
        return false;
    kiln::io::IReadFile* file = fs->createAndOpenFile(path);
    if (!file)
        return false;
    int32_t size = file->getSize();
    out.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
    int32_t got = size > 0 ? file->read(out.data(), size) : 0;
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    file->drop();
    return true;
}

// Loads the archive member for runFromArchive; leaves the compiled chunk on the stack.
bool loadFromArchive(lua_State* L, const std::string& folder, const std::string& name, bool useCallerFolder) {
    std::string path = folder + "info.pak/";
    std::string chunk = "@" + folder;
    if (useCallerFolder) {
        std::string caller = CLuaManager::getCallingScriptFolder(L);
        size_t at = caller.find(folder);
        if (at != std::string::npos && !folder.empty()) {
            std::string rest = caller.substr(at + folder.size());
            path += rest;
            chunk += rest;
        }
    }
    path += name;
    chunk += name;
    std::vector<char> bytes;
    if (!readWhole(fileSystemOf(CLuaManager::getCurrent()), path, bytes))
        return false;
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), chunk.c_str()) != 0) {
        lua_pop(L, 1); // a member that does not compile counts as missing
        return false;
    }
    return true;
}

// Whether the device's driver writes screenshot files (the null driver of a headless run
// does not).
bool canWriteScreenshots(kiln::IBrindleDevice* device) {
    auto* driver = device ? dynamic_cast<kiln::video::IVideoDriver*>(device->getVideoDriver()) : nullptr;
    return driver && driver->getDriverType() != 0; // 0: the null driver
}

} // namespace

CLuaManager::CLuaManager() = default;

CLuaManager::~CLuaManager() {
    if (m_L)
        gameClose();
    delete m_netCatcher;
    m_netCatcher = nullptr;
    if (kiln::io::IFileSystem* fs = fileSystemOf(this))
        fs->closeAllArchives();
    for (kiln::lua::ELuaLibrary which : kiln::lua::kLuaLibraryDeleteOrder) {
        delete m_libraries[which];
        m_libraries[which] = nullptr;
    }
    if (m_L) {
        lua_close(m_L);
        m_L = nullptr;
    }
    if (s_current == this) {
        s_currentState = nullptr;
        s_current = nullptr;
    }
    m_printList.clear();
}

void CLuaManager::setNetCatcher(CNetCatcher* catcher) {
    if (catcher == m_netCatcher)
        return;
    delete m_netCatcher;
    m_netCatcher = catcher;
}

CLuaManager* CLuaManager::getCurrent() {
    return s_current;
}

lua_State* CLuaManager::getCurrentState() {
    return s_currentState;
}

void CLuaManager::setPrintObserver(PrintObserver observer) {
    s_printObserver = std::move(observer);
}

void CLuaManager::setScriptArguments(std::string gameFolder, std::vector<std::string> words) {
    s_argumentFolder = gameFolder.empty() ? std::string(".") : std::move(gameFolder);
    s_argumentWords = std::move(words);
}

void CLuaManager::addPrintLine(const std::string& text) {
    m_printList.push_back(text);
    // A game run from a terminal, a dedicated server and the tests all read the console here.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (s_printObserver)
        s_printObserver(text);
}

bool CLuaManager::init(kiln::IBrindleDevice* device) {
    m_device = device;
    kiln::io::IFileSystem* fs = device ? device->getFileSystem() : nullptr;
    if (fs)
        fs->addArchiveExtension(".pak");
    m_audioDriver = device ? device->getAudioDriver() : nullptr;

    m_L = luaL_newstate();
    if (!m_L) {
        m_hookRef = -1;
        return false;
    }
    lua_atpanic(m_L, panicHandler);
    kiln::lua::setPrintFallback([](const char* text) {
        if (CLuaManager* host = CLuaManager::getCurrent())
            host->addPrintLine(text);
    });
    luaL_openlibs(m_L);
    kiln::lua::mainThread(m_L); // remembered: objects made in coroutines call back on this one
    s_current = this;
    s_currentState = m_L;

    kiln::lua::resetScriptWarnings();
    registerHostTable(m_L);
    registerArgumentTable(m_L);
    installModuleSearcher(m_L);

    bool failed = false;
    if (luaL_loadbuffer(m_L, kPrelude, sizeof kPrelude - 1, "=prelude") != 0 || lua_pcall(m_L, 0, 0, 0) != 0) {
        addPrintLine(errorText(m_L, -1));
        lua_pop(m_L, 1);
        failed = true;
    }

    kiln::lua::SLuaLibraryContext ctx;
    ctx.L = m_L;
    ctx.host = this;
    ctx.device = device;
    ctx.fileSystem = fs;
    if (device) {
        ctx.videoDriver = device->getVideoDriver();
        ctx.guiEnvironment = device->getGUIEnvironment();
        ctx.sceneManager = device->getSceneManager();
    }
    ctx.audioDriver = m_audioDriver;
    ctx.fileNames = &m_fileNames;
    for (int i = 0; i < kiln::lua::ELUALIB_COUNT; ++i) {
        int top = lua_gettop(m_L);
        m_libraries[i] = kiln::lua::createLuaLibrary(static_cast<kiln::lua::ELuaLibrary>(i), ctx);
        lua_settop(m_L, top);
    }
    kiln::lua::learnScriptFunctionNames(m_L);

    // The entry script: from disk when it exists there, otherwise from marrow/info.pak.
    std::string mainPath = "$GAME_RESOURCES$/marrow/main.lua";
    if (fs) {
        if (kiln::io::IFilePath* p = fs->createFilePath(mainPath)) {
            mainPath = p->getPath();
            p->drop();
        }
    }
    int top = lua_gettop(m_L);
    if (fs && fs->existFile(mainPath, false)) {
        std::vector<char> bytes;
        bool loaded = readWhole(fs, mainPath, bytes) &&
                      luaL_loadbuffer(m_L, bytes.data(), bytes.size(), ("@" + mainPath).c_str()) == 0;
        if (!loaded && lua_gettop(m_L) == top)
            lua_pushfstring(m_L, "cannot read %s", mainPath.c_str());
        if (!loaded) {
            std::string msg = errorText(m_L, -1);
            kiln::trace("%s\n", msg.c_str());
            addPrintLine(msg);
            failed = true;
        } else if (!callWithTraceback(m_L)) {
            // A run-time error at the top level: the error screen with its traceback, as for
            // an error in a callback.
            std::string msg = errorText(m_L, -1);
            kiln::trace("%s\n", msg.c_str());
            showErrorScreen(msg);
            failed = true;
        }
    } else {
        if (!loadFromArchive(m_L, "marrow/", "main.lua", false)) {
            lua_settop(m_L, top);
            m_hookRef = -1;
            return false;
        }
        if (!callWithTraceback(m_L)) {
            std::string msg = errorText(m_L, -1);
            kiln::trace("%s\n", msg.c_str());
            showErrorScreen(msg);
            failed = true;
        }
    }
    lua_settop(m_L, top);

    if (failed) {
        m_hookRef = -1;
        return false;
    }
    // The game may have replaced hook (or _G's metatable) with something that raises on read.
    m_hookRef = -1;
    std::string error;
    int hookRef = -1;
    if (!kiln::lua::protectedRun(m_L, [&hookRef](lua_State* L) {
            lua_getfield(L, LUA_GLOBALSINDEX, "hook");
            if (!lua_istable(L, -1))
                return;
            lua_getfield(L, -1, "call");
            if (lua_isfunction(L, -1))
                hookRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }, &error))
        showErrorScreen(error);
    m_hookRef = hookRef;
    lua_settop(m_L, top);
    return m_hookRef >= 0;
}

bool CLuaManager::takeErrorScreenshotRequest() {
    const bool pending = m_errorScreenshotPending;
    m_errorScreenshotPending = false;
    return pending;
}

void CLuaManager::showErrorScreen(const std::string& msg) {
    lua_State* L = m_L;
    kiln::lua::printToScript(L, "A Lua script error has occurred!");
    kiln::lua::printToScript(L, "Press #4CTRL+R#7 to reset the script parser");
    if (canWriteScreenshots(m_device)) {
        kiln::lua::printToScript(L, "A screenshot of this error has been saved");
        m_errorScreenshotPending = true;
    }
    kiln::lua::printToScript(L, "");
    size_t start = 0;
    while (true) {
        size_t nl = msg.find('\n', start);
        kiln::lua::printToScript(L, msg.substr(start, nl == std::string::npos ? std::string::npos : nl - start).c_str());
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

void CLuaManager::call(ECallbackId id, const char* name, const std::function<int(lua_State*)>& pushArgs) {
    kiln::core::CScopedLock lock(m_lock);
    if (m_hookRef < 0 || !m_L || m_callbackStates[id] == ECB_DISABLED)
        return;
    // All of it protected: pushing the arguments (which may build tables) and any finalizer the
    // collector runs meanwhile, as well as the hook itself. An error raised before the hook runs
    // (a finalizer) is reported, and the call is set up once more: that finalizer has run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int status = 0;
        lua_Integer result = 0;
        std::string msg;
        const bool ok = kiln::lua::protectedRun(m_L, [&](lua_State* L) {
            lua_pushcfunction(L, tracebackHandler);
            const int handler = lua_gettop(L);
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_hookRef);
            lua_pushstring(L, name);
            const int nargs = pushArgs ? pushArgs(L) : 0;
            lua_settop(L, handler + 2 + nargs);
            status = lua_pcall(L, nargs + 1, 1, handler);
            if (status == 0)
                result = lua_tointeger(L, -1);
            else
                msg = kiln::lua::errorValueText(L, -1);
        }, &msg);
        if (ok && status == 0) {
            // The first delivery decides: no hook list for this name means never again.
            if (m_callbackStates[id] == ECB_UNKNOWN)
                m_callbackStates[id] = result != 0 ? ECB_DISABLED : ECB_ACTIVE;
            return;
        }
        showErrorScreen(msg);
        if (ok) { // the hook's own error turns the callback off
            m_callbackStates[id] = ECB_DISABLED;
            return;
        }
        if (kiln::lua::atCallDepthLimit())
            return;
    }
}

void CLuaManager::gameInit() {
    call(ECS_GAME_INIT, "gameInit", nullptr);
}

void CLuaManager::frameUpdate(float dt) {
    {
        kiln::core::CScopedLock lock(m_lock);
        for (kiln::lua::ILuaLibrary* lib : m_libraries)
            if (lib)
                lib->onFrameUpdate();
        if (m_netCatcher)
            m_netCatcher->process();
    }
    call(ECS_FRAME_UPDATE, "frameUpdate", [dt](lua_State* L) {
        lua_pushnumber(L, dt);
        return 1;
    });
}

void CLuaManager::frameRender() {
    setDrawing(true);
    call(ECS_FRAME_RENDER, "frameRender", nullptr);
    setDrawing(false);
}

void CLuaManager::setDrawing(bool drawing) {
    for (kiln::lua::ILuaLibrary* lib : m_libraries)
        if (lib)
            lib->setRendering(drawing);
}

void CLuaManager::gameClose() {
    call(ECS_GAME_CLOSE, "gameClose", nullptr);
}

void CLuaManager::mouseButton(int x, int y, int button, int count) {
    call(ECS_MOUSE_BUTTON, "mouseButton", [=](lua_State* L) {
        lua_pushinteger(L, x);
        lua_pushinteger(L, y);
        lua_pushinteger(L, button);
        lua_pushinteger(L, count);
        return 4;
    });
}

void CLuaManager::keyPress(int key) {
    call(ECS_KEY_PRESS, "keyPress", [=](lua_State* L) {
        lua_pushinteger(L, key);
        return 1;
    });
}

void CLuaManager::keyCharacter(int character) {
    call(ECS_KEY_CHARACTER, "keyCharacter", [=](lua_State* L) {
        lua_pushinteger(L, character);
        return 1;
    });
}

void CLuaManager::joystickButtonPressed(int joystick, int button) {
    call(ECS_JOYSTICK_BUTTON, "joystickButtonPressed", [=](lua_State* L) {
        lua_pushinteger(L, joystick);
        lua_pushinteger(L, button);
        return 2;
    });
}

void CLuaManager::joystickButtonReleased(int joystick, int button) {
    call(ECS_JOYSTICK_BUTTON, "joystickButtonReleased", [=](lua_State* L) {
        lua_pushinteger(L, joystick);
        lua_pushinteger(L, button);
        return 2;
    });
}

void CLuaManager::connectFailed(const char* reason) {
    call(ECS_CONNECT_FAILED, "connectFailed", [=](lua_State* L) {
        lua_pushstring(L, reason ? reason : "");
        return 1;
    });
}

void CLuaManager::connectSucceeded(int clientId) {
    call(ECS_CONNECT_SUCCEEDED, "connectSucceeded", [=](lua_State* L) {
        lua_pushinteger(L, clientId);
        return 1;
    });
}

void CLuaManager::clientConnected(const char* name, int clientId) {
    call(ECS_CLIENT_CONNECTED, "clientConnected", [=](lua_State* L) {
        lua_pushstring(L, name ? name : "");
        lua_pushinteger(L, clientId);
        return 2;
    });
}

void CLuaManager::clientDisconnected(int clientId) {
    call(ECS_CLIENT_DISCONNECTED, "clientDisconnected", [=](lua_State* L) {
        lua_pushinteger(L, clientId);
        return 1;
    });
}

void CLuaManager::hostDisconnected() {
    call(ECS_HOST_DISCONNECTED, "hostDisconnected", nullptr);
}

void CLuaManager::packetReceived(int type, const std::function<void(lua_State*)>& pushValues, int senderId) {
    call(ECS_PACKET_RECEIVED, "packetReceived", [&](lua_State* L) {
        lua_pushinteger(L, type);
        int before = lua_gettop(L);
        if (pushValues)
            pushValues(L);
        lua_settop(L, before + 1); // exactly one value, nil when nothing was pushed
        lua_pushinteger(L, senderId);
        return 3;
    });
}

std::string CLuaManager::getCallingScriptFolder(lua_State* L) {
    // The nearest caller that runs a script file: a pcall, a tail call or a C function in
    // between has no file of its own and must not hide the script's folder.
    lua_Debug ar;
    std::string source;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "S", &ar) && ar.source && ar.source[0] == '@') {
            source = ar.source;
            break;
        }
    }
    for (char& c : source)
        if (c == '\\')
            c = '/';
    if (!source.empty())
        source.erase(0, 1);
    size_t slash = source.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return source.substr(0, slash + 1);
}

bool CLuaManager::readFileWhole(const std::string& path, std::vector<char>& out) {
    return readWhole(fileSystemOf(getCurrent()), path, out);
}

bool CLuaManager::runFromArchive(lua_State* L, const std::string& folder, const std::string& name,
                                 bool useCallerFolder) {
    if (!loadFromArchive(L, folder, name, useCallerFolder))
        return false;
    lua_call(L, 0, LUA_MULTRET);
    return true;
}

} // namespace marrow::lua
