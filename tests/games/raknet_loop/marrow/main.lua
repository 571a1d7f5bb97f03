-- A host and a client in one game, polled once per frame as a game would: the client
-- connects, sends a timestamped packet and a string, the host answers with a broadcast, and
-- the client prints "raknet_loop done" when the answer arrives. Prints "FAIL ..." on a
-- mismatch. Sockets stay on 127.0.0.1.
local server = RaknetInstance()
local ok, err = server:host(0, 4, "IPV4", "127.0.0.1")
if not ok then
    print("FAIL host " .. err)
end
local client = raknet.create()
ok, err = client:connect("127.0.0.1", server:getMyPort())
if not ok then
    print("FAIL connect " .. err)
end
local CHAT = raknet.getBasePacketId()

local function poll(inst, handle)
    local id, guid, length, latency = inst:nextPacket()
    while id do
        handle(id, guid, length, latency)
        id, guid, length, latency = inst:nextPacket()
    end
end

hook.add("frameUpdate", function(dt)
    poll(server, function(id, guid)
        if id == CHAT then
            local text = server:readString()
            if text ~= "hello" then
                print("FAIL host read " .. tostring(text))
            end
            server:createPacket(CHAT + 1)
            server:writeString("welcome " .. text)
            server:broadcast()
        end
    end)
    poll(client, function(id, guid, length, latency)
        if id == 16 then
            if guid ~= server:getMyGuid() then
                print("FAIL accepted by " .. guid)
            end
            client:createPacket(CHAT, true)
            client:writeString("hello")
            client:send(guid)
        elseif id == CHAT + 1 then
            local text = client:readString()
            if text ~= "welcome hello" then
                print("FAIL client read " .. tostring(text))
            end
            print("raknet_loop done")
        end
    end)
end)
