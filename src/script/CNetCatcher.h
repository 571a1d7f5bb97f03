#pragma once
// Maps the events of the network device "luaDevice" to the host's network callbacks
// (clientConnected, connectSucceeded, connectFailed, packetReceived, clientDisconnected,
// hostDisconnected) and serves brindle's joinHost/startHost/sendPacket/broadcastPacket.
// The application creates none; script networking goes through the `net` library.
#include <string>

#include <lua.hpp>

#include "core/IEventReceiver.h"

namespace marrow::lua {

class CLuaManager;

class CNetCatcher : public kiln::event::IEventReceiver {
public:
    explicit CNetCatcher(CLuaManager* host) : m_host(host) {}
    ~CNetCatcher() override = default;

    bool OnEvent(const kiln::event::SEvent& event) override { return handleNetworkEvent(event); }
    // Main thread: turns one network event into its callback. True for network events.
    bool handleNetworkEvent(const kiln::event::SEvent& event);

    void joinHost(const std::string& game, const std::string& client, const std::string& host, int port);
    void startHost(const std::string& game, const std::string& client, int port, int maxClients);
    // The table at tableIndex becomes the packet's values.
    void sendPacket(int clientId, int type, lua_State* L, int tableIndex);
    void broadcastPacket(int type, lua_State* L, int tableIndex);

    bool isConnected() const { return m_connected; }

private:
    CLuaManager* m_host;
    bool m_connected = false;
};

} // namespace marrow::lua
