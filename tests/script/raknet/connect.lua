-- Host and client in one state: GUIDs agree, every write/read pair round-trips through the
-- network, timestamps report the real id, a second host() restarts the peer.
local h, port = newHost(4)
local c = connectTo(h, port)
local hostGuid, clientGuid = h:getMyGuid(), c:getMyGuid()
expect(h:getAveragePing(clientGuid) >= 0, "ping of a connected GUID")
expect(h:getAveragePing("12345") == -1, "ping of a stranger")
local ok, err = c:connect("127.0.0.1", port)
expect(ok, "connect again restarts: " .. tostring(err))
expect(waitFor(c, 16) == hostGuid, "accepted after the restart")
expect(waitFor(h, 19) == clientGuid, "host sees the client again")

local w = WChar("wide ")
w:append("text")
-- {write method, written value(s), read method, read argument(s), expected}
local cases = {
    {"writeBoolean", {true}, "readBoolean", {}, true},
    {"writeBoolean", {false}, "readBoolean", {}, false},
    {"writeByte", {0}, "readByte", {}, 0},
    {"writeByte", {255}, "readByte", {}, 255},
    {"writeByte", {258}, "readByte", {}, 2},
    {"writeShort", {-32768}, "readShort", {}, -32768},
    {"writeShort", {32767}, "readShort", {}, 32767},
    {"writeShort", {65535}, "readShort", {}, -1},
    {"writeInt", {-2147483648}, "readInt", {}, -2147483648},
    {"writeInt", {2147483647}, "readInt", {}, 2147483647},
    {"writeFloat", {1.5}, "readFloat", {}, 1.5},
    {"writeFloat", {-0.25}, "readFloat", {}, -0.25},
    {"writeShortFloat", {0.5, 0, 1}, "readShortFloat", {0, 1}, 32767 / 65535},
    {"writeShortFloat", {-100, -100, 100}, "readShortFloat", {-100, 100}, -100},
    {"writeShortFloat", {3}, "readShortFloat", {}, 1},
    {"writeString", {"hello"}, "readString", {}, "hello"},
    {"writeString", {""}, "readString", {}, ""},
    {"writeString", {nil}, "readString", {}, "<nil>"},
    {"writeString", {"a\0b"}, "readString", {}, "a\0b"},
    {"writeSystemAddress", {"10.0.0.1|80"}, "readSystemAddress", {}, "10.0.0.1|80"},
    {"writeSystemAddress", {"127.0.0.1"}, "readSystemAddress", {}, "127.0.0.1|0"},
    {"writeTime", {123456}, "readTime", {}, 123456},
    {"writeTime", {-1}, "readTime", {}, 4294967295},
    {"writeGuid", {"18446744073709551615"}, "readGuid", {}, "18446744073709551615"},
    {"writeGuid", {clientGuid}, "readGuid", {}, clientGuid},
    {"writeGuid", {"0"}, "readGuid", {}, "0"},
}
c:createPacket(200)
for _, case in ipairs(cases) do
    c[case[1]](c, unpack(case[2], 1, 3))
end
c:writeWideString(w)
expect(c:send(hostGuid) ~= nil, "send gives a receipt number")
local guid, length, latency = waitFor(h, 200)
expect(guid == clientGuid, "sender GUID of a game packet")
expect(length and length > 1, "length counts the id and payload")
expect(latency == 0, "no latency without a timestamp")
expect(h:getPacketSenderAddress() == "127.0.0.1|" .. c:getMyPort(), "sender address " .. tostring(h:getPacketSenderAddress()))
for _, case in ipairs(cases) do
    local got = h[case[3]](h, unpack(case[4], 1, 2))
    local want = case[5]
    local same = got == want
    if type(want) == "number" and type(got) == "number" then
        same = math.abs(got - want) <= 1e-4 * math.max(1, math.abs(want))
    end
    expect(same, case[1] .. "(" .. tostring(case[2][1]) .. ") read back as " .. tostring(got))
end
local wide = h:readWideString()
expect(wide ~= nil and wide:equals(w), "wide string round trip")
expect(h:readByte() == nil, "reading past the end is nil")

-- A timestamped packet: its own id first, the length without the stamp, a small latency.
c:createPacket(201, true)
c:writeInt(77)
c:send(hostGuid, 0, 3)
guid, length, latency = waitFor(h, 201)
expect(guid == clientGuid, "timestamped packet arrives with its id")
expect(length == 5, "length of a timestamped packet: " .. tostring(length))
expect(latency and latency >= 0 and latency < 1000, "latency " .. tostring(latency))
expect(h:readInt() == 77, "payload after the stamp")

-- A refused id ends the packet written before it: later writes have no stream, send sends
-- nothing, and the host gets no second copy of packet 201.
c:createPacket(202)
c:writeInt(5)
local realPrint = print
print = function() end
c:createPacket(132)
print = realPrint
c:writeInt(6)
expect(c:send(hostGuid) == nil, "send after a refused createPacket sends nothing")
c:createPacket(203)
c:send(hostGuid)
local seen = {}
pump(h, 2000, function(id)
    if id >= 133 then
        seen[#seen + 1] = id
    end
    return id == 203
end)
expect(#seen == 1 and seen[1] == 203, "only the packet made after the refusal arrives: " .. table.concat(seen, ","))

-- A packet being read is dropped by createPacket, one being written by nextPacket.
h:createPacket(150)
expect(h:getPacketSenderAddress() == nil, "createPacket releases the packet read")

-- host() again restarts: the client hears the goodbye.
ok, err = h:host(port, 4, "IPV4", "127.0.0.1")
expect(ok, "host twice: " .. tostring(err))
local gone = pump(c, 3000, function(id) return id == 21 or id == 22 end)
expect(gone, "client told the host went away")
expect(c:getAveragePing(hostGuid) == -1, "no ping to a gone host")
c = connectTo(h, port)
print("connect done")
