#pragma once
// The script table `autoupdate`: asks a server whether the running version is current, fetches
// its file list, compares it with the local files, downloads what differs beside the files as
// ".new" and swaps the checked downloads into place. The script drives each step and polls;
// the transfers run on network threads.
#include <memory>

#include "net/CHTTPConnectionHandler.h"
#include "script/CLuaAutoUpdateCatcher.h"
#include "script/LuaLibraries.h"

namespace kiln::lua {

class CLuaAutoUpdateLibrary : public ILuaLibrary {
public:
    explicit CLuaAutoUpdateLibrary(const SLuaLibraryContext& ctx);
    ~CLuaAutoUpdateLibrary() override;

private:
    static int checkVersion(lua_State* L);
    static int findUpdates(lua_State* L);
    static int isUpdateFinished(lua_State* L);
    static int isUpdateSuccessful(lua_State* L);
    static int getUpdates(lua_State* L);
    static int startDownload(lua_State* L);
    static int pollDownload(lua_State* L);
    static int finalize(lua_State* L);

    IBrindleDevice* m_device;
    lua_State* m_L;
    // Both made by the first findUpdates. The handler reports into the catcher, so it goes
    // first.
    std::unique_ptr<CLuaAutoUpdateCatcher> m_catcher;
    std::unique_ptr<net::CHTTPConnectionHandler> m_connection;
};

} // namespace kiln::lua
