#pragma once
// Maps the events of the network device "luaDevice" to the host's network callbacks
// (clientConnected, connectSucceeded, connectFailed, packetReceived, clientDisconnected,
// hostDisconnected) and serves brindle's joinHost/startHost/sendPacket/broadcastPacket.
// The application creates none (script networking goes through the `net` library); whoever
// creates one hands it to the host with CLuaManager::setNetCatcher and keeps ownership.
#include <string>

#include <lua.hpp>

#include "net/INetworkDevice.h"
#include "net/IPacketEventReceiver.h"

namespace marrow::lua {

class CLuaManager;

class CNetCatcher : public kiln::net::IPacketEventReceiver {
public:
    // The name of the network device the catcher drives.
    static constexpr const char* kDeviceName = "luaDevice";

    explicit CNetCatcher(CLuaManager* host);
    ~CNetCatcher() override;

    // Main thread: delivers what the network threads queued (events, then packets).
    void process();

    void handleNetworkEvent(const kiln::event::SEvent& event) override;
    void onPacketData(const void* data, int32_t length, int32_t senderId) override;

    void joinHost(const std::string& game, const std::string& client, const std::string& host, int port);
    bool startHost(const std::string& game, const std::string& client, int port, int maxClients);
    // The table at tableIndex becomes the packet's values (signature and values).
    // The packet from the script's type and table; false (after printing why) when it cannot
    // be sent.
    bool sendPacket(int clientId, lua_State* L, int typeIndex, int tableIndex);
    bool broadcastPacket(lua_State* L, int typeIndex, int tableIndex);

    bool isConnected() const { return m_connected; }
    kiln::net::INetworkDevice* getNetworkDevice();

private:
    CLuaManager* m_host;
    kiln::net::INetworkDevice* m_netDevice = nullptr;
    kiln::net::SNetworkSettings m_settings;
    bool m_connected = false;
};

} // namespace marrow::lua
