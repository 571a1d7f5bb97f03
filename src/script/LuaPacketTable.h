#pragma once
// Script tables as variable packets and back. A packet carries a signature string (one
// letter per value: b boolean, i integer, f float, s string, n nil) followed by the values;
// keys are not sent, so the receiver rebuilds a sequence in the sender's traversal order.
// Values of other types (tables, functions, userdata) are left out.
#include <cstdint>

#include <lua.hpp>

#include "net/CVariablePacket.h"

namespace kiln::lua {

// True when n travels as an integer: it is a whole number within the 32-bit range.
bool packetIntegerOf(lua_Number n, int32_t& out);

// Appends the signature and the values of the table at `index` to the builder.
void writeTableToPacket(lua_State* L, int index, net::CVariablePacketBuilder& packet);

// Reads the signature and values that follow the parser's position and pushes them as a new
// table (t[1], t[2], ...). Unknown letters leave nil at their index.
void pushPacketAsTable(lua_State* L, net::CVariablePacketParser& parser);

} // namespace kiln::lua
