expect(raknet.getBasePacketId() == 133, "base packet id")
local r = raknet.create()
local names = {
    [0] = "ID_CONNECTED_PING", [16] = "ID_CONNECTION_REQUEST_ACCEPTED", [19] = "ID_NEW_INCOMING_CONNECTION",
    [22] = "ID_CONNECTION_LOST", [27] = "ID_TIMESTAMP", [28] = "ID_UNCONNECTED_PONG",
    [60] = "ID_NAT_PUNCHTHROUGH_REQUEST", [72] = "ID_NAT_PUNCHTHROUGH_FAILED", [73] = "ID_NAT_PUNCHTHROUGH_SUCCEEDED",
    [123] = "ID_CLOUD_SUBSCRIPTION_NOTIFICATION", [124] = "ID_RESERVED_1", [132] = "ID_RESERVED_9",
    [133] = "Unknown or user-defined", [-1] = "Unknown or user-defined", [255] = "Unknown or user-defined",
}
for id, name in pairs(names) do
    expect(r:getPacketName(id) == name, "name of " .. id .. ": " .. r:getPacketName(id))
end
expect(r:getPacketName() == "ID_CONNECTED_PING", "default id 0")

-- Class table, constructor forms and the binding's text form.
local a, b = RaknetInstance(), RaknetInstance:new()
expect(tostring(a):match("^RaknetInstance %(0x%x+%)$") ~= nil, "tostring " .. tostring(a))
expect(a:getMyGuid() ~= b:getMyGuid(), "GUIDs differ")
expect(a:getMyGuid():match("^%d+$") ~= nil, "GUID is decimal text")
expect(a:getMyPort() == nil, "no port before starting")

-- Ids of the engine are refused with the message; the write methods then have no stream.
local realPrint, heard = print, nil
print = function(text) heard = text end
local results = select("#", r:createPacket(132))
print = realPrint
expect(heard == "Packet ID is in RakNet reserved range", "reserved id message: " .. tostring(heard))
expect(results == 0, "a refused id returns nothing")
r:writeByte(5)
expect(r:readByte() == nil, "nothing to read after a refused id")
r:createPacket(133)
r:writeByte(5)
expect(r:readByte() == 133, "a new packet starts with its id")
expect(r:readByte() == 5, "then what was written")
expect(r:readByte() == nil, "reading past the end is nil")
expect(not pcall(r.createPacket, r, 256), "ids above one byte are an error")
expect(not pcall(r.send, r, "1", 9), "priority out of range is an error")
expect(not pcall(r.send, r, "1", 0, 8), "reliability out of range is an error")
expect(not pcall(r.writeWideString, r, "plain"), "writeWideString wants a WChar")
expect(not pcall(r.writeSystemAddress, r, "host.example|80"), "addresses are dotted IPv4 text")

-- Without a packet every read is nil.
r:releasePacket()
local empty = RaknetInstance()
for _, m in ipairs({"readBoolean", "readByte", "readShort", "readInt", "readFloat", "readShortFloat",
                    "readString", "readWideString", "readSystemAddress", "readTime", "readGuid"}) do
    expect(empty[m](empty) == nil, m .. " without a packet")
end
expect(empty:nextPacket() == nil, "no packet before starting")
expect(empty:getPacketSenderAddress() == nil, "no sender without a packet")
expect(empty:getAveragePing() == -1, "ping without a GUID")
expect(empty:send("1") == nil, "send without a stream")

-- A port held by a host is in use; the host's failures have their names.
local h, port = newHost(2)
expect(raknet.isPortInUse(port), "port of a running host is in use")
local other = RaknetInstance()
local ok, err = other:host(port, 2, "IPV4", "127.0.0.1")
expect(not ok and err == "SOCKET_PORT_ALREADY_IN_USE", "second host on the port: " .. err)
ok, err = other:host(0, 0, "IPV4", "127.0.0.1")
expect(not ok and err == "INVALID_MAX_CONNECTIONS", "no slots: " .. err)
ok, err = other:host(0, 2, "IPV6")
expect(not ok and err == "SOCKET_FAMILY_NOT_SUPPORTED", "IPv6: " .. err)
ok, err = other:connect("127.0.0.1", 0)
expect(not ok and err == "INVALID_PARAMETER", "port 0: " .. err)
h = nil
collectgarbage()
print("basics done")
