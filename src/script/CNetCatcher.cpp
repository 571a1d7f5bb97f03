/*
 * Connects the network device named kDeviceName to the CLuaManager host. It fetches that device
 * lazily from the host's device and receives its connection events and packet data as an
 * IPacketEventReceiver. Each of these is forwarded to a host callback, and process makes the
 * device dispatch what it has queued. m_connected records whether a session is up: joinHost and
 * startHost drop an existing session before applying their settings, and sending does nothing
 * while no session is up.
 */
#include "script/CNetCatcher.h"

#include "core/Strings.h"
#include "device/IBrindleDevice.h"
#include "net/CVariablePacket.h"
#include "script/CLuaManager.h"
#include "script/LuaPacketTable.h"

namespace marrow::lua {

using namespace kiln::net;

// The network device is not fetched here; getNetworkDevice does that on first use.
CNetCatcher::CNetCatcher(CLuaManager* host) : m_host(host) {}

CNetCatcher::~CNetCatcher() {
    // Stop the device's threads before this receiver goes away.
    if (m_netDevice) {
        m_netDevice->disconnect();
        if (m_host && m_host->getDevice())
            m_host->getDevice()->removeNetworkDevice(kDeviceName);
    }
}

INetworkDevice* CNetCatcher::getNetworkDevice() {
    if (!m_netDevice && m_host && m_host->getDevice())
        m_netDevice = static_cast<INetworkDevice*>(m_host->getDevice()->getNetworkDevice(kDeviceName, 0));
    return m_netDevice;
}

void CNetCatcher::process() {
    if (m_netDevice)
        dispatch(m_netDevice);
}

void CNetCatcher::handleNetworkEvent(const kiln::event::SEvent& event) {
    // Events of other types are ignored. Failed connects leave m_connected as it was.
    if (event.type != kiln::event::EET_NETWORK || !m_host)
        return;
    const auto& n = event.network;
    switch (n.kind) {
    case ENE_CLIENT_CONNECTED: {
        // The client name arrives as a null-terminated UTF-16 text and is passed on as UTF-8.
        // Without data the name is empty.
        const std::string name = n.data ? kiln::utf16ToUtf8(static_cast<const char16_t*>(n.data)) : std::string();
        m_connected = true;
        m_host->clientConnected(name.c_str(), n.id);
        break;
    }
    case ENE_CONNECTED:
        m_connected = true;
        m_host->connectSucceeded(n.value);
        break;
    case ENE_UNABLE_TO_CONNECT: m_host->connectFailed("Unable to connect"); break;
    case ENE_SERVER_FULL: m_host->connectFailed("Server is full"); break;
    case ENE_INCORRECT_VERSION: m_host->connectFailed("Incorrect game version"); break;
    case ENE_CLIENT_DISCONNECTED: m_host->clientDisconnected(n.id); break;
    case ENE_CONNECTION_LOST:
        m_connected = false;
        m_host->hostDisconnected();
        break;
    default: break;
    }
}

void CNetCatcher::onPacketData(const void* data, int32_t length, int32_t senderId) {
    if (!m_host || !data)
        return;
    // The lambda captures the parser by reference, so the packet table can only be built during
    // packetReceived, while the parser is still alive.
    CVariablePacketParser parser(data, length);
    m_host->packetReceived(
        parser.getType(), [&parser](lua_State* L) { kiln::lua::pushPacketAsTable(L, parser); }, senderId);
}

void CNetCatcher::joinHost(const std::string& game, const std::string& client, const std::string& host, int port) {
    INetworkDevice* device = getNetworkDevice();
    if (!device)
        return;
    if (m_connected) {
        m_connected = false;
        device->disconnect();
    }
    m_settings.playerName = kiln::textToWide(client);
    m_settings.hostAddress = kiln::narrowToWide(host);
    m_settings.gameName = kiln::textToWide(game);
    // The version is the game name itself, in narrow form.
    m_settings.gameVersion = game;
    m_settings.port = port;
    device->connect(this, m_settings); // the outcome arrives as an event
}

// Only this path sets maxClients, so joinHost reuses whatever value an earlier startHost left.
bool CNetCatcher::startHost(const std::string& game, const std::string& client, int port, int maxClients) {
    INetworkDevice* device = getNetworkDevice();
    if (!device)
        return false;
    if (m_connected) {
        m_connected = false;
        device->disconnect();
    }
    m_settings.playerName = kiln::textToWide(client);
    m_settings.hostAddress = u"localhost";
    m_settings.gameName = kiln::textToWide(game);
    m_settings.gameVersion = game;
    m_settings.port = port;
    m_settings.maxClients = maxClients;
    // Hosting counts as connected at once when the device's host returns 0, unlike joining, which
    // waits for the event.
    m_connected = device->host(this, m_settings) == 0;
    return m_connected;
}

bool CNetCatcher::sendPacket(int clientId, lua_State* L, int typeIndex, int tableIndex) {
    // With no session nothing is sent, yet the result is true. Only a packet that cannot be built
    // from the script's values gives false.
    if (!m_connected || !m_netDevice)
        return true;
    auto packet = kiln::lua::packetFromScript(L, typeIndex, tableIndex);
    if (!packet)
        return false;
    packet->sendTo(m_netDevice, clientId, 0);
    return true;
}

bool CNetCatcher::broadcastPacket(lua_State* L, int typeIndex, int tableIndex) {
    if (!m_connected || !m_netDevice)
        return true;
    auto packet = kiln::lua::packetFromScript(L, typeIndex, tableIndex);
    if (!packet)
        return false;
    m_netDevice->broadcast(packet->getData(), packet->getSize(), 0, -1);
    return true;
}

} // namespace marrow::lua
