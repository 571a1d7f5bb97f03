/*
 * Exposes a UDP peer to Lua as a global `raknet` table (create, isPortInUse, getBasePacketId) and
 * a `RaknetInstance` class that hosts or connects, receives and sends packets, and reads or writes
 * typed fields. Each instance owns one peer and a single stream slot, m_stream, shared by reading
 * and writing. nextPacket fills the slot with the payload after the packet id, createPacket fills
 * it with a new outgoing packet, and send or broadcast transmit whatever it holds.
 * m_streamIsPacket records which kind the slot holds, and m_started records whether the last
 * startup succeeded, so that stop only shuts down a running peer.
 */
#include "script/CLuaRaknetLibrary.h"

#include <cstring>
#include <string>

#include "net/udp/CNatPunchthroughClient.h"
#include "net/udp/MessageIds.h"
#include "net/udp/NatPunchthrough.h"
#include "net/udp/SystemAddress.h"
#include "script/CLuaWChar.h"

namespace kiln::lua {

using namespace kiln::net;

namespace {

// Default port for host, connect, sendPing and isPortInUse when the port argument is absent or
// nil.
constexpr int DEFAULT_PORT = 19132;
constexpr int DEFAULT_MAX_CONNECTIONS = 32;
// Connection slots used when the peer is started only to connect or ping; such starts bind port 0.
constexpr int OUTGOING_CONNECTIONS = 4;
// Together with CONNECT_INTERVAL_MS this allows 12 attempts 500 apart, 6000 in all, for connect
// and attachToNatPunchthrough.
constexpr unsigned CONNECT_ATTEMPTS = 12;
constexpr unsigned CONNECT_INTERVAL_MS = 500;
// How long shutdown may block: 500 when host or connect restart the peer, 100 in the destructor.
constexpr unsigned RESTART_BLOCK_MS = 500;
constexpr unsigned DESTROY_BLOCK_MS = 100;

// An absent or nil argument gives def; 70000 or -1 raise a Lua argument error, and luaL_argerror
// does not return, so the cast only ever sees 0..65535.
uint16_t checkPort(lua_State* L, int index, int def) {
    const lua_Integer port = luaL_optinteger(L, index, def);
    if (port < 0 || port > 65535)
        luaL_argerror(L, index, "port must be 0..65535");
    return static_cast<uint16_t>(port);
}

// "IPV6" selects IPv6, anything else IPv4.
bool checkFamily(lua_State* L, int index) { return std::strcmp(luaL_optstring(L, index, "IPV4"), "IPV6") == 0; }

// Defaults to IMMEDIATE_PRIORITY; only values from 0 to NUMBER_OF_PRIORITIES - 1 reach the enum
// cast, and any other value raises a Lua error.
EPacketPriority checkPriority(lua_State* L, int index) {
    const lua_Integer p = luaL_optinteger(L, index, IMMEDIATE_PRIORITY);
    if (p < 0 || p >= NUMBER_OF_PRIORITIES)
        luaL_argerror(L, index, "priority must be 0..3");
    return static_cast<EPacketPriority>(p);
}

// Same scheme as checkPriority, defaulting to RELIABLE_ORDERED and bounded by
// NUMBER_OF_RELIABILITIES.
EPacketReliability checkReliability(lua_State* L, int index) {
    const lua_Integer r = luaL_optinteger(L, index, RELIABLE_ORDERED);
    if (r < 0 || r >= NUMBER_OF_RELIABILITIES)
        luaL_argerror(L, index, "reliability must be 0..7");
    return static_cast<EPacketReliability>(r);
}

void pushGuid(lua_State* L, RakGuid guid) {
    const std::string text = guidToString(guid);
    lua_pushlstring(L, text.data(), text.size());
}

// True for "localhost" or for text that parses as a loopback address; any other host name that
// fails to parse counts as not loopback.
bool isLoopbackName(const std::string& host) {
    SSystemAddress a;
    return host == "localhost" || (SSystemAddress::fromString(host, a) && a.isLoopback());
}

// The stack is cleared first, so any arguments to raknet.create are ignored; the new instance is
// pushed with its flag set to true.
int raknetCreate(lua_State* L) {
    lua_settop(L, 0);
    Lunar<CLuaRaknetInstance>::push(L, new CLuaRaknetInstance(L), true);
    return 1;
}

int raknetIsPortInUse(lua_State* L) {
    const uint16_t port = checkPort(L, 1, DEFAULT_PORT);
    lua_pushboolean(L, isUdpPortInUse(port, checkFamily(L, 2)));
    return 1;
}

int raknetGetBasePacketId(lua_State* L) {
    lua_pushinteger(L, FIRST_USER_PACKET_ID);
    return 1;
}

// Registered as the global table `raknet` by CLuaRaknetLibrary; the null pair ends the list.
const luaL_Reg kRaknetFunctions[] = {
    {"create", raknetCreate},
    {"isPortInUse", raknetIsPortInUse},
    {"getBasePacketId", raknetGetBasePacketId},
    {nullptr, nullptr},
};

} // namespace

const char CLuaRaknetInstance::className[] = "RaknetInstance";

// Method names seen by scripts; the null pair ends the table.
const Lunar<CLuaRaknetInstance>::RegType CLuaRaknetInstance::methods[] = {
    {"host", &CLuaRaknetInstance::host},
    {"connect", &CLuaRaknetInstance::connect},
    {"getMyGuid", &CLuaRaknetInstance::getMyGuid},
    {"getAveragePing", &CLuaRaknetInstance::getAveragePing},
    {"nextPacket", &CLuaRaknetInstance::nextPacket},
    {"releasePacket", &CLuaRaknetInstance::releasePacket},
    {"getPacketSenderAddress", &CLuaRaknetInstance::getPacketSenderAddress},
    {"createPacket", &CLuaRaknetInstance::createPacket},
    {"send", &CLuaRaknetInstance::send},
    {"broadcast", &CLuaRaknetInstance::broadcast},
    {"getPacketName", &CLuaRaknetInstance::getPacketName},
    {"readBoolean", &CLuaRaknetInstance::readBoolean},
    {"readByte", &CLuaRaknetInstance::readByte},
    {"readShort", &CLuaRaknetInstance::readShort},
    {"readInt", &CLuaRaknetInstance::readInt},
    {"readFloat", &CLuaRaknetInstance::readFloat},
    {"readShortFloat", &CLuaRaknetInstance::readShortFloat},
    {"readString", &CLuaRaknetInstance::readString},
    {"readWideString", &CLuaRaknetInstance::readWideString},
    {"readSystemAddress", &CLuaRaknetInstance::readSystemAddress},
    {"readTime", &CLuaRaknetInstance::readTime},
    {"readGuid", &CLuaRaknetInstance::readGuid},
    {"writeBoolean", &CLuaRaknetInstance::writeBoolean},
    {"writeByte", &CLuaRaknetInstance::writeByte},
    {"writeShort", &CLuaRaknetInstance::writeShort},
    {"writeInt", &CLuaRaknetInstance::writeInt},
    {"writeFloat", &CLuaRaknetInstance::writeFloat},
    {"writeShortFloat", &CLuaRaknetInstance::writeShortFloat},
    {"writeString", &CLuaRaknetInstance::writeString},
    {"writeWideString", &CLuaRaknetInstance::writeWideString},
    {"writeSystemAddress", &CLuaRaknetInstance::writeSystemAddress},
    {"writeTime", &CLuaRaknetInstance::writeTime},
    {"writeGuid", &CLuaRaknetInstance::writeGuid},
    {"attachToNatPunchthrough", &CLuaRaknetInstance::attachToNatPunchthrough},
    {"openNat", &CLuaRaknetInstance::openNat},
    {"setUnconnectedPingResponse", &CLuaRaknetInstance::setUnconnectedPingResponse},
    {"sendPing", &CLuaRaknetInstance::sendPing},
    {"getMyPort", &CLuaRaknetInstance::getMyPort},
    {nullptr, nullptr},
};

// The peer is created but not started; host, connect or sendPing start it.
CLuaRaknetInstance::CLuaRaknetInstance(lua_State* L) : m_peer(createUdpPeer()) {}

// The NAT plugin is detached before the peer shuts down, so the peer no longer refers to it once
// m_nat is destroyed. Shutdown runs even if the peer never started.
CLuaRaknetInstance::~CLuaRaknetInstance() {
    if (m_nat)
        m_peer->detachPlugin(m_nat.get());
    m_peer->shutdown(DESTROY_BLOCK_MS);
}

// Does nothing unless a startup succeeded. The received packet and its read stream are dropped
// before shutdown, but an outgoing stream being built is kept.
void CLuaRaknetInstance::stop(unsigned blockMs) {
    if (!m_started)
        return;
    dropPacket();
    m_peer->shutdown(blockMs);
    m_started = false;
}

// m_stream is reset only when it reads the current packet, so releasePacket leaves a packet made
// by createPacket ready to send; m_packet is always released.
void CLuaRaknetInstance::dropPacket() {
    if (m_streamIsPacket)
        m_stream.reset();
    m_streamIsPacket = false;
    m_packet.reset();
}

EStartupResult CLuaRaknetInstance::startForOutgoing(const std::string& partnerHost) {
    if (m_started)
        return RAKNET_STARTED;
    const EStartupResult r = m_peer->startup(OUTGOING_CONNECTIONS, 0, isLoopbackName(partnerHost) ? "127.0.0.1" : "", false);
    m_started = r == RAKNET_STARTED;
    return r;
}

// host([port], [max connections], [family], [bind address]) ends any running session before
// starting; it returns whether startup succeeded and the startup result's name.
int CLuaRaknetInstance::host(lua_State* L) {
    const uint16_t port = checkPort(L, 1, DEFAULT_PORT);
    const lua_Integer maximum = luaL_optinteger(L, 2, DEFAULT_MAX_CONNECTIONS);
    const bool ipv6 = checkFamily(L, 3);
    const std::string bindAddress = luaL_optstring(L, 4, "");
    stop(RESTART_BLOCK_MS);
    // Out-of-range limits become 0: 100000 or -5 give 0, while the default 32 stays 32.
    const unsigned count = maximum > 0 && maximum < 65536 ? static_cast<unsigned>(maximum) : 0;
    m_peer->setMaximumIncomingConnections(count);
    const EStartupResult r = m_peer->startup(count, port, bindAddress, ipv6);
    m_started = r == RAKNET_STARTED;
    m_peer->setMaximumIncomingConnections(count);
    lua_pushboolean(L, m_started);
    lua_pushstring(L, getStartupResultName(r));
    return 2;
}

int CLuaRaknetInstance::connect(lua_State* L) {
    const std::string hostName = luaL_optstring(L, 1, "127.0.0.1");
    const uint16_t port = checkPort(L, 2, DEFAULT_PORT);
    const bool ipv6 = checkFamily(L, 3);
    stop(RESTART_BLOCK_MS);
    EStartupResult started = RAKNET_STARTED;
    if (ipv6) {
        started = m_peer->startup(OUTGOING_CONNECTIONS, 0, "", true);
        m_started = started == RAKNET_STARTED;
    } else {
        started = startForOutgoing(hostName);
    }
    // A failed startup returns false with the startup result's name; otherwise the result names
    // the connection attempt, and true means the attempt began.
    if (started != RAKNET_STARTED) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, getStartupResultName(started));
        return 2;
    }
    const EConnectionAttemptResult r = m_peer->connect(hostName, port, CONNECT_ATTEMPTS, CONNECT_INTERVAL_MS);
    lua_pushboolean(L, r == CONNECTION_ATTEMPT_STARTED);
    lua_pushstring(L, getConnectionAttemptResultName(r));
    return 2;
}

int CLuaRaknetInstance::getMyGuid(lua_State* L) {
    pushGuid(L, m_peer->getMyGuid());
    return 1;
}

// With no argument this returns -1 instead of raising an error.
int CLuaRaknetInstance::getAveragePing(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushinteger(L, -1);
        return 1;
    }
    lua_pushinteger(L, m_peer->getAveragePing(guidFromString(luaL_checkstring(L, 1))));
    return 1;
}

// Returns the packet id, the sender's guid text, the length and the latency, or four nils when
// nothing has arrived.
int CLuaRaknetInstance::nextPacket(lua_State* L) {
    // The slot is shared: a packet being written is discarded as well.
    m_stream.reset();
    m_streamIsPacket = false;
    m_packet.reset();
    m_packet = m_peer->receive();
    // A packet with no bytes is dropped and reported like no packet at all.
    if (!m_packet || m_packet->data.empty()) {
        m_packet.reset();
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 4;
    }
    const std::vector<uint8_t>& d = m_packet->data;
    int id = d[0];
    size_t from = 1;
    lua_Integer length = static_cast<lua_Integer>(d.size());
    uint32_t latency = 0;
    // A timestamped packet is ID_TIMESTAMP, then 8 time bytes read most significant first, then
    // the real id. For a 15-byte packet the id is byte 9, the stream gets the 5 bytes from offset
    // 10, and the length is 15 - 9 = 6. Packets shorter than 10 bytes keep byte 0 as their id.
    if (d[0] == ID_TIMESTAMP && d.size() >= 10) {
        uint64_t stamp = 0;
        for (int i = 1; i <= 8; ++i)
            stamp = (stamp << 8) | d[static_cast<size_t>(i)];
        id = d[9];
        from = 10;
        length -= 9;
        // Current time minus the stamp, kept to its low 32 bits.
        latency = static_cast<uint32_t>(getRakTime() - stamp);
    }
    // The stream starts after the id byte, so the first read returns the first payload field; it
    // points into m_packet->data, which dropPacket releases along with it.
    m_stream = std::make_unique<CBitStream>(d.data() + from, d.size() - from);
    m_streamIsPacket = true;
    lua_pushinteger(L, id);
    pushGuid(L, m_packet->guid);
    lua_pushinteger(L, length);
    lua_pushinteger(L, latency);
    return 4;
}

int CLuaRaknetInstance::releasePacket(lua_State* L) {
    dropPacket();
    return 0;
}

// Gives the address of the packet from the last nextPacket, or nil once it has been released or
// when none was received.
int CLuaRaknetInstance::getPacketSenderAddress(lua_State* L) {
    if (!m_packet) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, m_packet->address.toString().c_str());
    return 1;
}

// createPacket(id, [timestamp]) starts an outgoing packet whose first byte is the id; the write
// methods append to it.
int CLuaRaknetInstance::createPacket(lua_State* L) {
    const lua_Integer id = luaL_checkinteger(L, 1);
    const bool timestamp = lua_toboolean(L, 2) != 0;
    // Whatever was being written or read ends here, also when the id is refused: writes after
    // a refused createPacket must not grow the previous packet, nor send it again.
    dropPacket();
    // Also discards an outgoing stream, which dropPacket alone would keep.
    m_stream.reset();
    // Ids below FIRST_USER_PACKET_ID only print a warning. No stream is left, so later writes are
    // ignored and send returns nil.
    if (id < FIRST_USER_PACKET_ID) {
        printToScript(L, "Packet ID is in RakNet reserved range");
        return 0;
    }
    if (id > 255)
        luaL_argerror(L, 1, "packet id must fit in one byte (133..255)");
    m_stream = std::make_unique<CBitStream>();
    m_streamIsPacket = false;
    // Writes the same layout that nextPacket decodes: ID_TIMESTAMP, the 8-byte current time, then
    // the id.
    if (timestamp) {
        m_stream->writeUInt8(ID_TIMESTAMP);
        m_stream->writeUInt64(getRakTime());
    }
    m_stream->writeUInt8(static_cast<uint8_t>(id));
    return 0;
}

// The guid, priority and reliability are checked before the stream, so bad arguments raise errors
// even when no packet exists. The stream is not cleared after sending, so a second send repeats
// the same bytes.
int CLuaRaknetInstance::send(lua_State* L) {
    const RakGuid target = guidFromString(luaL_checkstring(L, 1));
    const EPacketPriority priority = checkPriority(L, 2);
    const EPacketReliability reliability = checkReliability(L, 3);
    if (!m_stream || m_stream->getNumberOfBytesUsed() == 0) {
        lua_pushnil(L);
        return 1;
    }
    const uint32_t receipt =
        m_peer->send(m_stream->getData(), m_stream->getNumberOfBytesUsed(), priority, reliability, target, false);
    // A receipt of 0 is reported as nil.
    if (receipt == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, receipt);
    return 1;
}

// broadcast([priority], [reliability], [excluded guid]) passes the excluded guid, or
// UNASSIGNED_GUID, where send passes its target, and sets the broadcast flag.
int CLuaRaknetInstance::broadcast(lua_State* L) {
    const EPacketPriority priority = checkPriority(L, 1);
    const EPacketReliability reliability = checkReliability(L, 2);
    const RakGuid excluded = lua_isnoneornil(L, 3) ? UNASSIGNED_GUID : guidFromString(luaL_checkstring(L, 3));
    if (!m_stream || m_stream->getNumberOfBytesUsed() == 0) {
        lua_pushnil(L);
        return 1;
    }
    const uint32_t receipt =
        m_peer->send(m_stream->getData(), m_stream->getNumberOfBytesUsed(), priority, reliability, excluded, true);
    if (receipt == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, receipt);
    return 1;
}

int CLuaRaknetInstance::getPacketName(lua_State* L) {
    lua_pushstring(L, net::getPacketName(static_cast<int>(luaL_optinteger(L, 1, 0))));
    return 1;
}

// Each read returns nil when there is no stream or the stream's read fails.
int CLuaRaknetInstance::readBoolean(lua_State* L) {
    bool v;
    if (!m_stream || !m_stream->readBit(v))
        lua_pushnil(L);
    else
        lua_pushboolean(L, v);
    return 1;
}

int CLuaRaknetInstance::readByte(lua_State* L) {
    uint8_t v;
    if (!m_stream || !m_stream->readUInt8(v))
        lua_pushnil(L);
    else
        lua_pushinteger(L, v);
    return 1;
}

// The 16 bits are read as signed, so 0xFFFF gives -1; readInt does the same with 32 bits.
int CLuaRaknetInstance::readShort(lua_State* L) {
    uint16_t v;
    if (!m_stream || !m_stream->readUInt16(v))
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<int16_t>(v));
    return 1;
}

int CLuaRaknetInstance::readInt(lua_State* L) {
    uint32_t v;
    if (!m_stream || !m_stream->readUInt32(v))
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<int32_t>(v));
    return 1;
}

int CLuaRaknetInstance::readFloat(lua_State* L) {
    float v;
    if (!m_stream || !m_stream->readFloat(v))
        lua_pushnil(L);
    else
        lua_pushnumber(L, v);
    return 1;
}

// The range defaults to 0..1 and has to match the one given to writeShortFloat.
int CLuaRaknetInstance::readShortFloat(lua_State* L) {
    const float min = static_cast<float>(luaL_optnumber(L, 1, 0.0));
    const float max = static_cast<float>(luaL_optnumber(L, 2, 1.0));
    float v;
    if (!m_stream || !m_stream->readFloat16(v, min, max))
        lua_pushnil(L);
    else
        lua_pushnumber(L, v);
    return 1;
}

int CLuaRaknetInstance::readString(lua_State* L) {
    std::string v;
    if (!m_stream || !m_stream->readString(v))
        lua_pushnil(L);
    else
        lua_pushlstring(L, v.data(), v.size());
    return 1;
}

int CLuaRaknetInstance::readWideString(lua_State* L) {
    std::u16string v;
    if (!m_stream || !m_stream->readWideString(v))
        lua_pushnil(L);
    else
        CLuaWChar::push(L, v);
    return 1;
}

int CLuaRaknetInstance::readSystemAddress(lua_State* L) {
    SSystemAddress a;
    if (!m_stream || !m_stream->readSystemAddress(a))
        lua_pushnil(L);
    else
        lua_pushstring(L, a.toString().c_str());
    return 1;
}

// Only the low 32 bits reach the script: 0x100000005 gives 5.
int CLuaRaknetInstance::readTime(lua_State* L) {
    uint64_t v;
    if (!m_stream || !m_stream->readUInt64(v))
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint32_t>(v)));
    return 1;
}

int CLuaRaknetInstance::readGuid(lua_State* L) {
    uint64_t v;
    if (!m_stream || !m_stream->readUInt64(v))
        lua_pushnil(L);
    else
        pushGuid(L, v);
    return 1;
}

// The arguments of every write are checked even without a stream, so bad values raise errors;
// without a stream nothing is written.
int CLuaRaknetInstance::writeBoolean(lua_State* L) {
    luaL_checkany(L, 1);
    if (m_stream)
        m_stream->writeBit(lua_toboolean(L, 1) != 0);
    return 0;
}

// Only the low 8 bits are kept, so 300 writes 44; writeShort keeps 16 bits, so 70000 writes 4464.
int CLuaRaknetInstance::writeByte(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 1);
    if (m_stream)
        m_stream->writeUInt8(static_cast<uint8_t>(v));
    return 0;
}

int CLuaRaknetInstance::writeShort(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 1);
    if (m_stream)
        m_stream->writeUInt16(static_cast<uint16_t>(v));
    return 0;
}

int CLuaRaknetInstance::writeInt(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 1);
    if (m_stream)
        m_stream->writeUInt32(static_cast<uint32_t>(v));
    return 0;
}

int CLuaRaknetInstance::writeFloat(lua_State* L) {
    const float v = static_cast<float>(luaL_checknumber(L, 1));
    if (m_stream)
        m_stream->writeFloat(v);
    return 0;
}

int CLuaRaknetInstance::writeShortFloat(lua_State* L) {
    const float v = static_cast<float>(luaL_checknumber(L, 1));
    const float min = static_cast<float>(luaL_optnumber(L, 2, 0.0));
    const float max = static_cast<float>(luaL_optnumber(L, 3, 1.0));
    if (m_stream)
        m_stream->writeFloat16(v, min, max);
    return 0;
}

// A nil or absent value writes the text "<nil>". For strings the length comes from Lua, so
// embedded zero bytes are kept.
int CLuaRaknetInstance::writeString(lua_State* L) {
    size_t n = 0;
    const char* text = lua_isnoneornil(L, 1) ? "<nil>" : luaL_checklstring(L, 1, &n);
    if (lua_isnoneornil(L, 1))
        n = std::strlen(text);
    if (m_stream)
        m_stream->writeString(std::string_view(text, n));
    return 0;
}

// Anything that is not a CLuaWChar value raises a type error.
int CLuaRaknetInstance::writeWideString(lua_State* L) {
    const stringw* text = CLuaWChar::toText(L, 1);
    if (!text)
        luaL_typerror(L, 1, CLuaWChar::className);
    if (m_stream)
        m_stream->writeWideString(*text);
    return 0;
}

// Text that SSystemAddress::fromString rejects raises an argument error.
int CLuaRaknetInstance::writeSystemAddress(lua_State* L) {
    SSystemAddress a;
    if (!SSystemAddress::fromString(luaL_checkstring(L, 1), a))
        luaL_argerror(L, 1, "expected an IPv4 address text such as \"1.2.3.4|5678\"");
    if (m_stream)
        m_stream->writeSystemAddress(a);
    return 0;
}

// Negative values are sign-extended, so -1 writes 64 one bits.
int CLuaRaknetInstance::writeTime(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 1);
    if (m_stream)
        m_stream->writeUInt64(static_cast<uint64_t>(static_cast<int64_t>(v)));
    return 0;
}

int CLuaRaknetInstance::writeGuid(lua_State* L) {
    const RakGuid guid = guidFromString(luaL_checkstring(L, 1));
    if (m_stream)
        m_stream->writeUInt64(guid);
    return 0;
}

// attachToNatPunchthrough([server], [port]) detaches any previous plugin before assigning m_nat,
// because the assignment destroys it. It then connects to the server without starting the peer,
// and returns whether the attempt began and its result's name.
int CLuaRaknetInstance::attachToNatPunchthrough(lua_State* L) {
    const std::string server = luaL_optstring(L, 1, getDefaultNatPunchthroughServer().c_str());
    const uint16_t port = checkPort(L, 2, NAT_PUNCHTHROUGH_PORT);
    if (m_nat)
        m_peer->detachPlugin(m_nat.get());
    m_nat = std::make_unique<CNatPunchthroughClient>();
    m_peer->attachPlugin(m_nat.get());
    const EConnectionAttemptResult r = m_peer->connect(server, port, CONNECT_ATTEMPTS, CONNECT_INTERVAL_MS);
    lua_pushboolean(L, r == CONNECTION_ATTEMPT_STARTED);
    lua_pushstring(L, getConnectionAttemptResultName(r));
    return 2;
}

// openNat(guid, [server], [port]) returns false when no plugin is attached. If the server name
// does not resolve, openNat is not called.
int CLuaRaknetInstance::openNat(lua_State* L) {
    const RakGuid target = guidFromString(luaL_checkstring(L, 1));
    const std::string server = luaL_optstring(L, 2, getDefaultNatPunchthroughServer().c_str());
    const uint16_t port = checkPort(L, 3, NAT_PUNCHTHROUGH_PORT);
    if (!m_nat) {
        lua_pushboolean(L, 0);
        return 1;
    }
    uint32_t host = 0;
    const bool ok = resolveIPv4(server, host, 1000) && m_nat->openNat(target, {host, port});
    lua_pushboolean(L, ok);
    return 1;
}

// A nil or absent text sets an empty answer. Longer text is cut to MAX_OFFLINE_PING_RESPONSE - 2
// bytes and stored as a length-prefixed string.
int CLuaRaknetInstance::setUnconnectedPingResponse(lua_State* L) {
    size_t n = 0;
    const char* text = luaL_optlstring(L, 1, "", &n);
    // The answer holds at most 400 bytes, the text's 2-byte length included.
    if (n > MAX_OFFLINE_PING_RESPONSE - 2)
        n = MAX_OFFLINE_PING_RESPONSE - 2;
    CBitStream s;
    s.writeString(std::string_view(text, n));
    m_peer->setOfflinePingResponse(s.getData(), s.getNumberOfBytesUsed());
    return 0;
}

// sendPing([host], [port], [only if accepting]) defaults to the broadcast address 255.255.255.255.
// Only an explicit false turns the last flag off. Unlike connect, a running peer is used as it is,
// not restarted.
int CLuaRaknetInstance::sendPing(lua_State* L) {
    const std::string hostName = luaL_optstring(L, 1, "255.255.255.255");
    const uint16_t port = checkPort(L, 2, DEFAULT_PORT);
    const bool onlyIfAccepting = lua_isnoneornil(L, 3) ? true : lua_toboolean(L, 3) != 0;
    if (startForOutgoing(hostName) != RAKNET_STARTED) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, m_peer->ping(hostName, port, onlyIfAccepting));
    return 1;
}

// A bound port of 0 is reported as nil.
int CLuaRaknetInstance::getMyPort(lua_State* L) {
    const uint16_t port = m_peer->getBoundPort();
    if (port == 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, port);
    return 1;
}

// luaL_register leaves the `raknet` table on the stack; it is popped before the class is
// registered.
CLuaRaknetLibrary::CLuaRaknetLibrary(lua_State* L) {
    luaL_register(L, "raknet", kRaknetFunctions);
    lua_pop(L, 1);
    Lunar<CLuaRaknetInstance>::registerClass(L);
}

} // namespace kiln::lua
