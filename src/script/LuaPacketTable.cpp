/*
 * Turns a script table into a variable packet and back. writeTableToPacket walks the table twice
 * with lua_next: the first pass writes a signature string with one letter per value (b, i, f, s),
 * and the second writes the values in the same order. Keys are dropped, and values of other types
 * are skipped in both passes. packetFromScript checks the type, builds and finishes the packet,
 * and rejects one larger than net::MAX_FRAME_SIZE. pushPacketAsTable reads the signature first and
 * rebuilds the values as a 1-based array.
 */
#include "script/LuaPacketTable.h"

#include <cmath>
#include <string>

#include "net/INetworkDevice.h"
#include "script/LuaBinding.h"

namespace kiln::lua {

// 3.0 gives true with 3. 2.5 rounds to 3, which differs, so it goes out as a float, and 3e9 is out
// of range and becomes a float too.
bool packetIntegerOf(lua_Number n, int32_t& out) {
    // Decided on the script's own number: judging it as a 32-bit float would round whole
    // numbers above 2^24 to a neighbour and send that instead.
    if (!std::isfinite(n) || n < -2147483648.0 || n > 2147483647.0)
        return false;
    const double rounded = n >= 0 ? std::floor(n + 0.5) : std::ceil(n - 0.5);
    if (rounded != n)
        return false;
    out = static_cast<int32_t>(rounded);
    return true;
}

void writeTableToPacket(lua_State* L, int index, net::CVariablePacketBuilder& packet) {
    // A negative index is made absolute because the pushed key and value would shift it; with
    // three slots, -1 becomes 3.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    std::string signature;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        int32_t whole;
        switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN: signature += 'b'; break;
        case LUA_TNUMBER: signature += packetIntegerOf(lua_tonumber(L, -1), whole) ? 'i' : 'f'; break;
        case LUA_TSTRING: signature += 's'; break;
        case LUA_TNIL: signature += 'n'; break;
        default: break;
        }
        lua_pop(L, 1);
    }
    packet.writeString(signature);

    lua_pushnil(L);
    while (lua_next(L, index)) {
        int32_t whole;
        switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN: packet.writeBool(lua_toboolean(L, -1) != 0); break;
        case LUA_TNUMBER: {
            const lua_Number n = lua_tonumber(L, -1);
            if (packetIntegerOf(n, whole))
                packet.writeInt(whole);
            else
                packet.writeFloat(static_cast<float>(n));
            break;
        }
        case LUA_TSTRING: packet.writeString(lua_tostring(L, -1)); break;
        default: break;
        }
        lua_pop(L, 1);
    }
}

std::unique_ptr<net::CVariablePacketBuilder> packetFromScript(lua_State* L, int typeIndex, int tableIndex) {
    const lua_Number type = lua_tonumber(L, typeIndex);
    // The negated comparison also rejects NaN, and 2.5 fails the whole-number test.
    if (!(type >= 0 && type < net::PROTOCOL_MESSAGE_BIT) || type != std::floor(type)) {
        printToScript(L, "Packet type must be a whole number from 0 to 16383; nothing was sent");
        return nullptr;
    }
    auto packet = std::make_unique<net::CVariablePacketBuilder>(static_cast<int32_t>(type));
    writeTableToPacket(L, tableIndex, *packet);
    packet->finish();
    // The size is checked on the finished packet.
    if (packet->getSize() > net::MAX_FRAME_SIZE) {
        const std::string message = "Packet of " + std::to_string(packet->getSize()) + " bytes is larger than " +
                                    std::to_string(net::MAX_FRAME_SIZE) + "; nothing was sent";
        printToScript(L, message.c_str());
        return nullptr;
    }
    return packet;
}

void pushPacketAsTable(lua_State* L, net::CVariablePacketParser& parser) {
    std::string signature;
    parser.readString(signature);
    lua_createtable(L, static_cast<int>(signature.size()), 0);
    for (size_t i = 0; i < signature.size(); ++i) {
        switch (signature[i]) {
        // Any byte other than 1 reads as false.
        case 'b': lua_pushboolean(L, parser.readByte() == 1); break;
        case 'f': lua_pushnumber(L, parser.readFloat()); break;
        case 'i': lua_pushinteger(L, parser.readInt()); break;
        case 's': {
            std::string s;
            parser.readString(s);
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        // Any other letter, 'n' included, gives nil, and the index still advances so later values
        // keep their positions.
        default: lua_pushnil(L); break;
        }
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

} // namespace kiln::lua
