#include "script/CNetCatcher.h"

#include "core/Strings.h"
#include "script/CLuaManager.h"

namespace marrow::lua {

bool CNetCatcher::handleNetworkEvent(const kiln::event::SEvent& event) {
    if (event.type != kiln::event::EET_NETWORK || !m_host)
        return false;
    const auto& n = event.network;
    switch (n.kind) {
    case 1: {
        // The event text is the player's name as wide text.
        std::string name;
        if (n.data)
            name = kiln::wideToNarrow(static_cast<const char16_t*>(n.data));
        m_connected = true;
        m_host->clientConnected(name.c_str(), n.id);
        break;
    }
    case 2:
        m_connected = true;
        m_host->connectSucceeded(n.id);
        break;
    case 3: m_host->connectFailed("Unable to connect"); break;
    case 4: m_host->connectFailed("Server is full"); break;
    case 5: m_host->connectFailed("Incorrect game version"); break;
    case 7: m_host->clientDisconnected(n.id); break;
    case 8:
        m_connected = false;
        m_host->hostDisconnected();
        break;
    default: break;
    }
    return true;
}

// SEAM(net): connecting, hosting and sending go through the engine device's network device
// "luaDevice" and the variable-packet encoder once those exist.
void CNetCatcher::joinHost(const std::string&, const std::string&, const std::string&, int) {}
void CNetCatcher::startHost(const std::string&, const std::string&, int, int) {}
void CNetCatcher::sendPacket(int, int, lua_State*, int) {}
void CNetCatcher::broadcastPacket(int, lua_State*, int) {}

} // namespace marrow::lua
