/*
 * Binds the `autoupdate` table to static functions that find the live library through g_library,
 * so every call works on one shared catcher and one shared connection handler. findUpdates creates
 * both on first use and starts a list request. isUpdateFinished, isUpdateSuccessful and getUpdates
 * read the catcher's result, while startDownload, pollDownload and finalize drive the download and
 * the swap. When no library or catcher exists, each function answers with nil, false or -1.
 */
#include "script/CLuaAutoUpdateLibrary.h"

#include "core/Strings.h"
#include "net/VersionCheck.h"

namespace kiln::lua {

namespace {
// The one library of the running script host.
CLuaAutoUpdateLibrary* g_library = nullptr;
} // namespace

// The static Lua callbacks reach this instance only through g_library; a later library replaces
// the pointer.
CLuaAutoUpdateLibrary::CLuaAutoUpdateLibrary(const SLuaLibraryContext& ctx) : m_device(ctx.device), m_L(ctx.L) {
    g_library = this;
    static const luaL_Reg functions[] = {
        {"checkVersion", &CLuaAutoUpdateLibrary::checkVersion},
        {"findUpdates", &CLuaAutoUpdateLibrary::findUpdates},
        {"isUpdateFinished", &CLuaAutoUpdateLibrary::isUpdateFinished},
        {"isUpdateSuccessful", &CLuaAutoUpdateLibrary::isUpdateSuccessful},
        {"getUpdates", &CLuaAutoUpdateLibrary::getUpdates},
        {"startDownload", &CLuaAutoUpdateLibrary::startDownload},
        {"pollDownload", &CLuaAutoUpdateLibrary::pollDownload},
        {"finalize", &CLuaAutoUpdateLibrary::finalize},
        {nullptr, nullptr},
    };
    // luaL_register leaves the new table on the stack; popping it keeps the stack balanced.
    luaL_register(m_L, "autoupdate", functions);
    lua_pop(m_L, 1);
}

// Explicit resets fix the order: the connection, which delivers events into the catcher, ends
// before the catcher does. g_library is cleared only while it still points here.
CLuaAutoUpdateLibrary::~CLuaAutoUpdateLibrary() {
    m_connection.reset();
    m_catcher.reset();
    if (g_library == this)
        g_library = nullptr;
}

int CLuaAutoUpdateLibrary::checkVersion(lua_State* L) {
    // With fewer than two arguments the answer is false, and no argument types are checked.
    if (lua_gettop(L) < 2) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* version = luaL_checkstring(L, 1);
    const char* url = luaL_checkstring(L, 2);
    // A server that cannot be reached (or proven genuine) never holds a game back.
    const net::EVersionCheck result = net::checkVersion(version, url);
    // Only EVC_OUTDATED gives false; every other result, failures included, gives true.
    lua_pushboolean(L, result != net::EVC_OUTDATED);
    return 1;
}

int CLuaAutoUpdateLibrary::findUpdates(lua_State* L) {
    const char* host = luaL_checkstring(L, 1);
    const char* path = luaL_checkstring(L, 2);
    const int port = static_cast<int>(luaL_optinteger(L, 3, 80));
    CLuaAutoUpdateLibrary* lib = g_library;
    if (!lib || !lib->m_device) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The first call creates both objects. If attach fails, neither is kept, so the next call
    // tries again from scratch.
    if (!lib->m_catcher) {
        auto catcher = std::make_unique<CLuaAutoUpdateCatcher>(lib->m_device);
        auto connection = std::make_unique<net::CHTTPConnectionHandler>();
        if (!connection->attach(lib->m_device, catcher.get())) {
            lua_pushboolean(L, 0);
            return 1;
        }
        lib->m_catcher = std::move(catcher);
        lib->m_connection = std::move(connection);
    }
    // Both handlers share one connection: a running download is not cut for a list. A list
    // still being compared would overwrite the new request's state when it ends.
    if (lib->m_catcher->isDownloading() || lib->m_connection->isBusy() ||
        lib->m_catcher->getState() == CLuaAutoUpdateCatcher::EUS_CHECKING_LOCAL_FILES) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The state is reset before the request is sent, so an event arriving quickly from the network
    // thread cannot be overwritten by the reset.
    lib->m_catcher->beginRequest();
    // The connection handler takes the host as a wide string.
    const bool started = lib->m_connection->request(path, narrowToWide(host), port);
    lua_pushboolean(L, started);
    return 1;
}

int CLuaAutoUpdateLibrary::isUpdateFinished(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    if (!lib || !lib->m_catcher) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    const int32_t state = lib->m_catcher->getState();
    // Returns the finished flag and the state name, e.g. false and "checkingLocalFiles" while
    // local files are compared.
    lua_pushboolean(L, state == CLuaAutoUpdateCatcher::EUS_FAILED || state == CLuaAutoUpdateCatcher::EUS_DONE);
    lua_pushstring(L, CLuaAutoUpdateCatcher::stateName(state));
    return 2;
}

int CLuaAutoUpdateLibrary::isUpdateSuccessful(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    if (!lib || !lib->m_catcher) {
        lua_pushnil(L);
        // Before the first findUpdates there is no catcher, so the answer is nil plus this fixed
        // text.
        lua_pushstring(L, "autoupdate:notStarted");
        return 2;
    }
    std::string error;
    const bool ok = lib->m_catcher->isSuccessful(&error);
    lua_pushboolean(L, ok);
    lua_pushstring(L, ok ? "autoupdate:successful" : error.c_str());
    return 2;
}

int CLuaAutoUpdateLibrary::getUpdates(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    std::vector<net::SUpdateEntry> updates;
    if (!lib || !lib->m_catcher || !lib->m_catcher->getUpdates(updates)) {
        lua_pushnil(L);
        return 1;
    }
    // Builds a 1-based array of {file = name, size = bytes}, one entry per file that differs.
    lua_createtable(L, static_cast<int>(updates.size()), 0);
    int i = 1;
    for (const auto& u : updates) {
        lua_createtable(L, 0, 2);
        lua_pushlstring(L, u.fileName.data(), u.fileName.size());
        lua_setfield(L, -2, "file");
        lua_pushinteger(L, u.size);
        lua_setfield(L, -2, "size");
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

int CLuaAutoUpdateLibrary::startDownload(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    // Refused while the shared connection is still busy with a list request.
    if (lua_gettop(L) < 2 || !lib || !lib->m_catcher || (lib->m_connection && lib->m_connection->isBusy())) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* host = luaL_checkstring(L, 1);
    const char* prefix = luaL_checkstring(L, 2);
    const int port = static_cast<int>(luaL_optinteger(L, 3, 80));
    lua_pushboolean(L, lib->m_catcher->startDownload(host, prefix, port));
    return 1;
}

int CLuaAutoUpdateLibrary::pollDownload(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    // The handler exists only after the first startDownload.
    net::CHTTPFileHandler* h = lib && lib->m_catcher ? lib->m_catcher->getFileHandler() : nullptr;
    if (!h) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushstring(L, "autoupdate:notStarted");
        return 3;
    }
    // A failed transfer returns nil, nil and the handler's message narrowed from wide text.
    if (h->hasFailed()) {
        lua_pushnil(L);
        lua_pushnil(L);
        const stringc message = wideToNarrow(h->getMessage());
        lua_pushstring(L, message.c_str());
        return 3;
    }
    // Otherwise returns the total progress, the current file's progress and that file's name.
    lua_pushinteger(L, h->getTotalProgress());
    lua_pushinteger(L, h->getFileProgress());
    const stringc current = h->getCurrentFile();
    lua_pushstring(L, current.c_str());
    return 3;
}

int CLuaAutoUpdateLibrary::finalize(lua_State* L) {
    CLuaAutoUpdateLibrary* lib = g_library;
    // -1 when there is no catcher, or when the catcher never started a download.
    lua_pushinteger(L, lib && lib->m_catcher ? lib->m_catcher->finalize() : -1);
    return 1;
}

} // namespace kiln::lua
