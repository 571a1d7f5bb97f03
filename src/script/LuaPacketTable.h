#pragma once
// Script tables as variable packets and back. A packet carries a signature string (one
// letter per value: b boolean, i integer, f float, s string, n nil) followed by the values;
// keys are not sent, so the receiver rebuilds a sequence in the sender's traversal order.
// Values of other types (tables, functions, userdata) are left out.
#include <cstdint>
#include <memory>

#include <lua.hpp>

#include "net/CVariablePacket.h"

namespace kiln::lua {

// True when n travels as an integer: it is a whole number within the 32-bit range.
bool packetIntegerOf(lua_Number n, int32_t& out);

// Appends the signature and the values of the table at `index` to the builder.
void writeTableToPacket(lua_State* L, int index, net::CVariablePacketBuilder& packet);

// The packet of the type at typeIndex built from the table at tableIndex, as sendPacket and
// broadcastPacket send it. Null when it cannot go out whole (a type outside 0..16383, which
// would also turn it into a protocol message, or more than a frame's 16384 bytes); the reason
// is printed through the script's print then.
std::unique_ptr<net::CVariablePacketBuilder> packetFromScript(lua_State* L, int typeIndex, int tableIndex);

// Reads the signature and values that follow the parser's position and pushes them as a new
// table (t[1], t[2], ...). Unknown letters leave nil at their index.
void pushPacketAsTable(lua_State* L, net::CVariablePacketParser& parser);

} // namespace kiln::lua
