-- brindle's own network functions over the host's network catcher (the test installs one).
-- A key press starts hosting on the port the test wrote into port.txt.
hook.add("keyPress", function()
    local f = io.open("port.txt", "r")
    local port = tonumber(f:read("*l"))
    f:close()
    brindle.startHost("catcherGame", "hostPlayer", port, 4)
    print("hosting")
end)
hook.add("clientConnected", function(name, id) print("clientConnected " .. name .. " " .. id) end)
hook.add("packetReceived", function(kind, values, sender)
    print("packetReceived " .. kind .. " " .. tostring(values[1]) .. " " .. tostring(values[2]) .. " " .. sender)
    brindle.sendPacket(sender, 7, { "pong" })
    -- Packets that cannot go out are refused aloud, not dropped in silence.
    print("bad type " .. tostring(brindle.sendPacket(sender, 16384, { 1 })))
    print("too big " .. tostring(brindle.broadcastPacket(7, { string.rep("x", 20000) })))
end)
hook.add("clientDisconnected", function(id) print("clientDisconnected " .. id) end)
