// The script side of packets, both ways. Packet to table: a peer's bytes read as a script
// table (signature letters of any kind). Table to packet: that table written back as a packet
// and read again must give an equal table (same types and values, in order).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "net/CVariablePacket.h"
#include "script/LuaPacketTable.h"

namespace {

bool sameValue(lua_State* L, int a, int b) {
    if (lua_type(L, a) != lua_type(L, b))
        return false;
    if (lua_type(L, a) == LUA_TNUMBER) {
        // Floats travel as 32-bit floats: the value read is already one, so it comes back
        // exactly; NaN compares unequal to itself and counts as the same.
        const lua_Number x = lua_tonumber(L, a), y = lua_tonumber(L, b);
        return x == y || (x != x && y != y);
    }
    return lua_rawequal(L, a, b) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* L = luaL_newstate();
    if (size < 4 || size > 16384)
        return 0;
    lua_settop(L, 0);
    kiln::net::CVariablePacketParser parser(data, static_cast<int32_t>(size));
    kiln::lua::pushPacketAsTable(L, parser); // 1: the table as the peer sent it
    const int n = static_cast<int>(lua_objlen(L, 1));

    kiln::net::CVariablePacketBuilder packet(5);
    kiln::lua::writeTableToPacket(L, 1, packet);
    packet.finish();
    kiln::net::CVariablePacketParser again(packet.getData(), packet.getSize());
    kiln::lua::pushPacketAsTable(L, again); // 2: the table after one more trip
    // nil entries (the letter n, unknown letters) are not sent, so only tables without them
    // round-trip.
    std::string signature;
    kiln::net::CVariablePacketParser(data, static_cast<int32_t>(size)).readString(signature);
    const bool holes = signature.find_first_not_of("bfis") != std::string::npos;
    if (!holes && packet.getSize() <= 32767) {
        if (static_cast<int>(lua_objlen(L, 2)) != n)
            std::abort();
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, i);
            lua_rawgeti(L, 2, i);
            if (!sameValue(L, -2, -1))
                std::abort();
            lua_pop(L, 2);
        }
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
