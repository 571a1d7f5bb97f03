-- Unconnected ping: the pong carries the ping's time and the host's response text; a host
-- with no free slot stays silent to pings that ask for open connections.
local h, port = newHost(1)
h:setUnconnectedPingResponse("room 7; 2 players")
local p = RaknetInstance()
expect(p:sendPing("127.0.0.1", port, false), "ping sent")
local guid, length = waitFor(p, 28)
expect(guid == h:getMyGuid(), "pong names the host's GUID")
expect(p:getPacketSenderAddress() == "127.0.0.1|" .. port, "pong sender " .. tostring(p:getPacketSenderAddress()))
expect(p:readTime() ~= nil, "pong carries the ping's time")
expect(p:readString() == "room 7; 2 players", "response text")

-- Open-connections pings are answered while a slot is free.
expect(p:sendPing("127.0.0.1", port), "ping for open connections")
expect(waitFor(p, 28) ~= nil, "answered while a slot is free")
local c = connectTo(h, port)
p:sendPing("127.0.0.1", port, true)
expect(waitFor(p, 28, 500) == nil, "no answer from a full host")
p:sendPing("127.0.0.1", port, false)
expect(waitFor(p, 28) ~= nil, "a plain ping is still answered")

-- A full host tells the next client so.
local late = RaknetInstance()
late:connect("127.0.0.1", port)
expect(waitFor(late, 20) ~= nil, "no free incoming connections")
print("ping done")
