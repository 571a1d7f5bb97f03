/*
 * Gives scripts network devices through the `net` table: createDevice asks the engine for a named
 * device, wraps it in a catcher that owns the device's script object, and keeps the catcher in the
 * library. The object's methods change the catcher's settings and connected flag and drive the
 * device. The device's events and packets reach the catcher, which turns each into a call of a
 * named handler on the object. The library's frame update dispatches every catcher, and the
 * library's destructor deletes them all, each disconnecting and removing its device.
 */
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

// Methods visible to scripts on a device object; the null pair ends the list.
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
    // Defaults are game "luaGame", player "luaClient", port 3000 and at most 8 clients, so a bare
    // startHost() hosts "luaGame" on port 3000.
    const char* game = luaL_optstring(L, 1, "luaGame");
    const char* player = luaL_optstring(L, 2, "luaClient");
    const int port = static_cast<int>(luaL_optinteger(L, 3, 3000));
    const int maxClients = static_cast<int>(luaL_optinteger(L, 4, 8));
    // A session that is already open is closed before the settings change, so a second call starts
    // over rather than keeping the old session.
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    c.m_settings.playerName = textToWide(player);
    c.m_settings.hostAddress = u"localhost";
    c.m_settings.gameName = textToWide(game);
    // The game name is also stored as the game version.
    c.m_settings.gameVersion = game;
    c.m_settings.port = port;
    c.m_settings.maxClients = maxClients;
    c.m_isHost = true;
    c.m_connected = false;
    // host answers 0 on success; only then is the device marked connected and true returned, so a
    // failed host leaves it disconnected.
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
    // The address defaults to "localhost" and the port to 3000.
    const char* address = luaL_optstring(L, 3, "localhost");
    const int port = static_cast<int>(luaL_optinteger(L, 4, 3000));
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    // Unlike startHost, this leaves gameName and maxClients as an earlier call set them.
    c.m_settings.playerName = textToWide(player);
    c.m_settings.hostAddress = narrowToWide(address);
    c.m_settings.gameVersion = game;
    c.m_settings.port = port;
    // The device counts as connected only once ENE_CONNECTED reaches handleNetworkEvent; until
    // then the send methods do nothing.
    c.m_connected = false;
    c.m_isHost = false;
    c.m_netDevice->connect(&c, c.m_settings); // the outcome arrives as an event
    return 0;
}

// Arguments are the target id, the packet type and the value table. They are checked before the
// connection, so a malformed call raises even when offline, while an unconnected or raw device
// just returns nothing.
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
    // A sent packet returns no value, so the script sees nil on success and false only on refusal.
    packet->sendTo(c.m_netDevice, target, 0);
    return 0;
}

// Like sendPacket without a target: the type is at 1, the table at 2, and the encoded bytes go
// through broadcast.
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

// The mirror of the packet methods: it works only on raw devices and sends the text to the server
// id with the text flag.
int CLuaNetBind::sendData(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    const char* text = luaL_checkstring(L, 1);
    if (!c.m_connected || !c.m_raw)
        return 0;
    c.m_netDevice->send(net::SERVER_ID, text, 0, net::ESF_TEXT);
    return 0;
}

// The flag is cleared before disconnecting, so repeated calls reach the device only once.
int CLuaNetBind::disconnect(lua_State* L) {
    CLuaNetCatcher& c = *m_catcher;
    if (c.m_connected) {
        c.m_connected = false;
        c.m_netDevice->disconnect();
    }
    return 0;
}

// ---- the catcher -------------------------------------------------------------------------

CLuaNetCatcher::CLuaNetCatcher(IBrindleDevice* device, net::INetworkDevice* netDevice, const std::string& name,
                               bool raw)
    : m_device(device), m_netDevice(netDevice), m_name(name), m_raw(raw) {}

CLuaNetCatcher::~CLuaNetCatcher() {
    // Stop the device's threads before this receiver goes away, then let the device go.
    if (m_netDevice)
        m_netDevice->disconnect();
    if (m_device)
        m_device->removeNetworkDevice(m_name);
    delete m_bind;
}

void CLuaNetCatcher::createBind(lua_State* L) { m_bind = new CLuaNetBind(L, this); }

// Events other than network ones, and any that arrive before createBind made the script object,
// are dropped.
void CLuaNetCatcher::handleNetworkEvent(const event::SEvent& event) {
    if (event.type != event::EET_NETWORK || !m_bind)
        return;
    const auto& n = event.network;
    CLuaNetBind& b = *m_bind;
    // The returned closure holds its own copy of the string, so the pushed text does not depend on
    // the event's buffer.
    auto text = [](const std::string& s) {
        return [s](lua_State* L) {
            lua_pushlstring(L, s.data(), s.size());
            return 1;
        };
    };
    auto integer = [](lua_Integer v) {
        return [v](lua_State* L) {
            lua_pushinteger(L, v);
            return 1;
        };
    };
    switch (n.kind) {
    case net::ENE_HOST_STARTED:
        b.callHandler("onHostStarted", text(n.data ? static_cast<const char*>(n.data) : ""));
        break;
    // On the host, a joining client marks the device connected; its UTF-16 name is handed to
    // onClientConnect as UTF-8, together with the client id.
    case net::ENE_CLIENT_CONNECTED: {
        m_connected = true;
        const stringc name = n.data ? utf16ToUtf8(static_cast<const char16_t*>(n.data)) : stringc();
        const lua_Integer id = n.id;
        b.callHandler("onClientConnect", [&name, id](lua_State* L) {
            lua_pushlstring(L, name.data(), name.size());
            lua_pushinteger(L, id);
            return 2;
        });
        break;
    }
    case net::ENE_CONNECTED:
        m_connected = true;
        b.callHandler("onConnect", integer(n.value));
        break;
    // The three refusals share onFail, each with its own fixed message.
    case net::ENE_UNABLE_TO_CONNECT:
    case net::ENE_SERVER_FULL:
    case net::ENE_INCORRECT_VERSION:
        b.callHandler("onFail", text(n.kind == net::ENE_UNABLE_TO_CONNECT ? "Unable to connect"
                                     : n.kind == net::ENE_SERVER_FULL     ? "Server is full"
                                                                          : "Incorrect game version"));
        break;
    // A client leaving does not clear the host's connected flag; only ENE_CONNECTION_LOST does.
    case net::ENE_CLIENT_DISCONNECTED:
        b.callHandler("onClientDisconnect", integer(n.id));
        break;
    case net::ENE_CONNECTION_LOST:
        m_connected = false;
        b.callHandler("onDisconnect");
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
        // The length passes through uint16_t, so only its low 16 bits count: 300 stays 300, while
        // 65537 becomes 1.
        const size_t size = static_cast<size_t>(static_cast<uint16_t>(length));
        b.callHandler("onData", [data, size](lua_State* L) {
            lua_pushlstring(L, static_cast<const char*>(data), size);
            return 1;
        });
        return;
    }
    // Game-protocol packets reach onPacket as type, value table and sender id; the parser runs
    // inside the push function, when the handler's arguments are pushed.
    b.callHandler("onPacket", [data, length, senderId](lua_State* L) {
        net::CVariablePacketParser parser(data, length);
        lua_pushinteger(L, parser.getType());
        pushPacketAsTable(L, parser);
        lua_pushinteger(L, senderId);
        return 3;
    });
}

// ---- the library -------------------------------------------------------------------------

CLuaNetLibrary::CLuaNetLibrary(const SLuaLibraryContext& ctx) : m_device(ctx.device), m_L(mainThread(ctx.L)) {
    // Stored as the running library so that the static createDevice can reach it; the destructor
    // clears it only while it still points here.
    g_library = this;
    static const luaL_Reg functions[] = {{"createDevice", &CLuaNetLibrary::createDevice}, {nullptr, nullptr}};
    // luaL_register leaves the `net` table on the stack, and the pop keeps the stack balanced.
    luaL_register(m_L, "net", functions);
    lua_pop(m_L, 1);
}

CLuaNetLibrary::~CLuaNetLibrary() {
    // Clearing deletes every catcher, and each one disconnects its device, removes it from the
    // engine and deletes its script object.
    m_catchers.clear();
    if (g_library == this)
        g_library = nullptr;
}

void CLuaNetLibrary::onFrameUpdate() {
    // A handler may create further devices; they are dispatched from the next frame on.
    const size_t count = m_catchers.size();
    // The loop indexes by position rather than holding iterators, so a push_back from a handler
    // that reallocates the vector does not break it.
    for (size_t i = 0; i < count; ++i)
        m_catchers[i]->dispatch(m_catchers[i]->getNetworkDevice());
}

int CLuaNetLibrary::createDevice(lua_State* L) {
    CLuaNetLibrary* lib = g_library;
    if (!lib || !lib->m_device) {
        lua_pushnil(L);
        return 1;
    }
    // A true first argument asks for a raw text device (kind 1); anything else, including no
    // argument, asks for a game-protocol device (kind 0).
    const bool raw = lua_toboolean(L, 1) != 0;
    // Names count up per library (lnd1, lnd2, ...), so each catcher's destructor removes only its
    // own device.
    const std::string name = "lnd" + std::to_string(++lib->m_created);
    auto* device = static_cast<net::INetworkDevice*>(lib->m_device->getNetworkDevice(name, raw ? 1 : 0));
    if (!device) {
        lua_pushnil(L);
        return 1;
    }
    auto catcher = std::make_unique<CLuaNetCatcher>(lib->m_device, device, name, raw);
    // createBind leaves the object's table on L, and that table is the single returned value.
    catcher->createBind(L);
    lib->m_catchers.push_back(std::move(catcher));
    return 1;
}

} // namespace kiln::lua
