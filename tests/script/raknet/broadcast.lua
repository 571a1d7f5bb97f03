-- One host, three clients: a broadcast that excludes the second client reaches only the others.
local h, port = newHost(4)
local clients = {}
for i = 1, 3 do
    clients[i] = connectTo(h, port)
end
h:createPacket(140)
h:writeString("to all but two")
h:broadcast(0, 3, clients[2]:getMyGuid())
-- A direct packet to client 2 afterwards: it must be the first thing client 2 sees.
h:createPacket(141)
h:send(clients[2]:getMyGuid(), 0, 3)
for i = 1, 3 do
    local c = clients[i]
    local first
    pump(c, 3000, function(id)
        if id >= 133 then
            first = id
            return true
        end
    end)
    if i == 2 then
        expect(first == 141, "excluded client saw " .. tostring(first))
    else
        expect(first == 140, "client " .. i .. " saw " .. tostring(first))
        expect(c:readString() == "to all but two", "broadcast payload")
    end
end
-- Without an exclusion every client hears it.
h:createPacket(142)
h:broadcast()
for i = 1, 3 do
    expect(waitFor(clients[i], 142) == h:getMyGuid(), "plain broadcast to " .. i)
end
print("broadcast done")
