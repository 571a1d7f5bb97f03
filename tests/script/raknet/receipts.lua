-- Every reliability is accepted; the receipt variants give receipt packets whose payload is
-- the number send returned.
local h, port = newHost(4)
local c = connectTo(h, port)
local hostGuid = h:getMyGuid()
for reliability = 0, 7 do
    c:createPacket(150 + reliability)
    c:writeInt(reliability)
    local receipt = c:send(hostGuid, 1, reliability)
    expect(receipt ~= nil, "receipt number for reliability " .. reliability)
    expect(waitFor(h, 150 + reliability) == c:getMyGuid(), "reliability " .. reliability .. " arrives")
    expect(h:readInt() == reliability, "payload of reliability " .. reliability)
    if reliability >= 5 then
        expect(waitFor(c, 14) == hostGuid, "ack receipt for reliability " .. reliability)
        expect(c:readInt() == receipt, "receipt payload is the send's number")
    end
end
-- Reliable ordered packets keep their order.
for i = 1, 200 do
    c:createPacket(160)
    c:writeInt(i)
    c:send(hostGuid, 2, 3)
end
local nextExpected = 1
pump(h, 5000, function(id)
    if id == 160 then
        local v = h:readInt()
        expect(v == nextExpected, "ordered packet " .. nextExpected .. " came as " .. tostring(v))
        nextExpected = nextExpected + 1
    end
    return nextExpected > 200
end)
expect(nextExpected == 201, "all ordered packets arrived")
-- Sending to a GUID that is not connected gives nil.
c:createPacket(170)
expect(c:send("42") == nil, "send to a stranger")
print("receipts done")
