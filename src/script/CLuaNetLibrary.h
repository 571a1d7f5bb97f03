#pragma once
// The script table `net`: network devices of the game protocol or the raw text kind, driven
// as table-bound script objects. Events and packets arrive on network threads, wait in each
// device's catcher and become calls of the object's handlers (onConnect, onPacket, ...) at
// the start of every frame update.
#include <memory>
#include <string>
#include <vector>

#include "net/INetworkDevice.h"
#include "net/IPacketEventReceiver.h"
#include "script/LuaBinding.h"
#include "script/LuaLibraries.h"

namespace kiln::lua {

class CLuaNetCatcher;

// The script object of one network device.
class CLuaNetBind : public Lunamatic<CLuaNetBind> {
public:
    static const Lunamatic<CLuaNetBind>::RegType methods[];

    CLuaNetBind(lua_State* L, CLuaNetCatcher* catcher) : Lunamatic<CLuaNetBind>(L), m_catcher(catcher) {}

    int startHost(lua_State* L);
    int joinHost(lua_State* L);
    int sendPacket(lua_State* L);
    int broadcastPacket(lua_State* L);
    int sendData(lua_State* L);
    int disconnect(lua_State* L);

private:
    CLuaNetCatcher* m_catcher;
};

// Receives one device's events and packets and hands them to its script object.
class CLuaNetCatcher : public net::IPacketEventReceiver {
public:
    CLuaNetCatcher(IBrindleDevice* device, net::INetworkDevice* netDevice, const std::string& name, bool raw);
    ~CLuaNetCatcher() override;

    // Creates the script object and leaves its table on L, the calling thread (a coroutine
    // maybe). Its handlers run on the main thread, whichever thread made it.
    void createBind(lua_State* L);

    void handleNetworkEvent(const event::SEvent& event) override;
    void onPacketData(const void* data, int32_t length, int32_t senderId) override;

    net::INetworkDevice* getNetworkDevice() const { return m_netDevice; }
    const std::string& getName() const { return m_name; }

private:
    friend class CLuaNetBind;

    IBrindleDevice* m_device;
    net::INetworkDevice* m_netDevice;
    std::string m_name;
    CLuaNetBind* m_bind = nullptr;
    net::SNetworkSettings m_settings;
    bool m_connected = false;
    bool m_isHost = false;
    const bool m_raw;
};

class CLuaNetLibrary : public ILuaLibrary {
public:
    explicit CLuaNetLibrary(const SLuaLibraryContext& ctx);
    ~CLuaNetLibrary() override;

    // Dispatches every catcher, in creation order, before the script's frameUpdate.
    void onFrameUpdate() override;

private:
    static int createDevice(lua_State* L);

    IBrindleDevice* m_device;
    lua_State* m_L;
    std::vector<std::unique_ptr<CLuaNetCatcher>> m_catchers;
    int m_created = 0;
};

} // namespace kiln::lua
