#include "script/CLuaNetLibrary.h"

#include "core/Strings.h"
#include "device/IBrindleDevice.h"
#include "net/CVariablePacket.h"
#include "script/LuaPacketTable.h"

namespace kiln::lua {

namespace {
// The one library of the running script host; createDevice answers nil without it.
CLuaNetLibrary* g_library = nullptr;
} // namespace

const Lunamatic<CLuaNetBind>::RegType CLuaNetBind::methods[] = {
    {"startHost", &CLuaNetBind::startHost},
    {"joinHost", &CLuaNetBind::joinHost},
    {"sendPacket", &CLuaNetBind::sendPacket},
    {"broadcastPacket", &CLuaNetBind::broadcastPacket},
    {"sendData", &CLuaNetBind::sendData},
    {"disconnect", &CLuaNetBind::disconnect},
    {nullptr, nullptr},
};

// ---- the script object -------------------------------------------------------------------

int CLuaNetBind::startHost(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    const char* game = luaL_optstring(L, 1, "luaGame");
    const char* player = luaL_optstring(L, 2, "luaClient");
    const int port = static_cast<int>(luaL_optinteger(L, 3, 3000));
    const int maxClients = static_cast<int>(luaL_optinteger(L, 4, 8));
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    c.m_settings.playerName = textToWide(player);
    c.m_settings.hostAddress = u"localhost";
    c.m_settings.gameName = textToWide(game);
    c.m_settings.gameVersion = game;
    c.m_settings.port = port;
    c.m_settings.maxClients = maxClients;
    c.m_isHost = true;
    c.m_connected = false;
    const bool hosting = c.m_netDevice->host(&c, c.m_settings) == 0;
    if (hosting)
        c.m_connected = true;
    lua_pushboolean(L, hosting);
    return 1;
}

int CLuaNetBind::joinHost(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    const char* game = luaL_optstring(L, 1, "luaGame");
    const char* player = luaL_optstring(L, 2, "luaClient");
    const char* address = luaL_optstring(L, 3, "localhost");
    const int port = static_cast<int>(luaL_optinteger(L, 4, 3000));
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    c.m_settings.playerName = textToWide(player);
    c.m_settings.hostAddress = narrowToWide(address);
    c.m_settings.gameVersion = game;
    c.m_settings.port = port;
    c.m_connected = false;
    c.m_isHost = false;
    c.m_netDevice->connect(&c, c.m_settings); // the outcome arrives as an event
    return 0;
}

int CLuaNetBind::sendPacket(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    const int32_t target = static_cast<int32_t>(luaL_checkinteger(L, 1));
    luaL_checknumber(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    if (!c.m_connected || c.m_raw)
        return 0;
    // A packet that cannot go out says so (printed, false), like the other refusals.
    auto packet = packetFromScript(L, 2, 3);
    if (!packet) {
        lua_pushboolean(L, 0);
        return 1;
    }
    packet->sendTo(c.m_netDevice, target, 0);
    return 0;
}

int CLuaNetBind::broadcastPacket(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    luaL_checknumber(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (!c.m_connected || c.m_raw)
        return 0;
    auto packet = packetFromScript(L, 1, 2);
    if (!packet) {
        lua_pushboolean(L, 0);
        return 1;
    }
    c.m_netDevice->broadcast(packet->getData(), packet->getSize(), 0, -1);
    return 0;
}

int CLuaNetBind::sendData(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    const char* text = luaL_checkstring(L, 1);
    if (!c.m_connected || !c.m_raw)
        return 0;
    c.m_netDevice->send(net::SERVER_ID, text, 0, net::ESF_TEXT);
    return 0;
}

int CLuaNetBind::disconnect(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    return 0;
}

// ---- the catcher -------------------------------------------------------------------------

CLuaNetCatcher::CLuaNetCatcher(lua_State* L, IBrindleDevice* device, net::INetworkDevice* netDevice,
                               const std::string& name, bool raw)
    : m_L(L), m_device(device), m_netDevice(netDevice), m_name(name), m_raw(raw) {}

CLuaNetCatcher::~CLuaNetCatcher() {
    // Stop the device's threads before this receiver goes away, then let the device go.
    if (m_netDevice)
        m_netDevice->disconnect();
    if (m_device)
        m_device->removeNetworkDevice(m_name);
    delete m_bind;
}

void CLuaNetCatcher::createBind() { m_bind = new CLuaNetBind(m_L, this); }

void CLuaNetCatcher::handleNetworkEvent(const event::SEvent& event) {
    if (event.type != event::EET_NETWORK || !m_bind)
        return;
    const auto& n = event.network;
    CLuaNetBind& b = *m_bind;
    switch (n.kind) {
    case net::ENE_HOST_STARTED:
        if (b.beginCall("onHostStarted")) {
            b.pushString(n.data ? static_cast<const char*>(n.data) : "");
            b.endCall();
        }
        break;
    case net::ENE_CLIENT_CONNECTED:
        m_connected = true;
        if (b.beginCall("onClientConnect")) {
            const stringc name = n.data ? utf16ToUtf8(static_cast<const char16_t*>(n.data)) : stringc();
            b.pushString(name.c_str());
            b.pushInteger(n.id);
            b.endCall();
        }
        break;
    case net::ENE_CONNECTED:
        m_connected = true;
        if (b.beginCall("onConnect")) {
            b.pushInteger(n.value);
            b.endCall();
        }
        break;
    case net::ENE_UNABLE_TO_CONNECT:
    case net::ENE_SERVER_FULL:
    case net::ENE_INCORRECT_VERSION:
        if (b.beginCall("onFail")) {
            b.pushString(n.kind == net::ENE_UNABLE_TO_CONNECT ? "Unable to connect"
                         : n.kind == net::ENE_SERVER_FULL     ? "Server is full"
                                                              : "Incorrect game version");
            b.endCall();
        }
        break;
    case net::ENE_CLIENT_DISCONNECTED:
        if (b.beginCall("onClientDisconnect")) {
            b.pushInteger(n.id);
            b.endCall();
        }
        break;
    case net::ENE_CONNECTION_LOST:
        m_connected = false;
        if (b.beginCall("onDisconnect"))
            b.endCall();
        break;
    default:
        break;
    }
}

void CLuaNetCatcher::onPacketData(const void* data, int32_t length, int32_t senderId) {
    if (!m_bind)
        return;
    CLuaNetBind& b = *m_bind;
    if (m_raw) {
        if (b.beginCall("onData")) {
            b.pushString(static_cast<const char*>(data), static_cast<size_t>(static_cast<uint16_t>(length)));
            b.endCall();
        }
        return;
    }
    if (b.beginCall("onPacket")) {
        net::CVariablePacketParser parser(data, length);
        b.pushInteger(parser.getType());
        pushPacketAsTable(m_L, parser);
        b.countPushed();
        b.pushInteger(senderId);
        b.endCall();
    }
}

// ---- the library -------------------------------------------------------------------------

CLuaNetLibrary::CLuaNetLibrary(const SLuaLibraryContext& ctx) : m_device(ctx.device), m_L(ctx.L) {
    g_library = this;
    static const luaL_Reg functions[] = {{"createDevice", &CLuaNetLibrary::createDevice}, {nullptr, nullptr}};
    luaL_register(m_L, "net", functions);
    lua_pop(m_L, 1);
}

CLuaNetLibrary::~CLuaNetLibrary() {
    m_catchers.clear();
    if (g_library == this)
        g_library = nullptr;
}

void CLuaNetLibrary::onFrameUpdate() {
    // A handler may create further devices; they are dispatched from the next frame on.
    const size_t count = m_catchers.size();
    for (size_t i = 0; i < count; ++i)
        m_catchers[i]->dispatch(m_catchers[i]->getNetworkDevice());
}

int CLuaNetLibrary::createDevice(lua_State* L) {
    CLuaNetLibrary* lib = g_library;
    if (!lib || !lib->m_device) {
        lua_pushnil(L);
        return 1;
    }
    const bool raw = lua_toboolean(L, 1) != 0;
    const std::string name = "lnd" + std::to_string(++lib->m_created);
    auto* device = static_cast<net::INetworkDevice*>(lib->m_device->getNetworkDevice(name, raw ? 1 : 0));
    if (!device) {
        lua_pushnil(L);
        return 1;
    }
    auto catcher = std::make_unique<CLuaNetCatcher>(L, lib->m_device, device, name, raw);
    catcher->createBind();
    lib->m_catchers.push_back(std::move(catcher));
    return 1;
}

} // namespace kiln::lua
