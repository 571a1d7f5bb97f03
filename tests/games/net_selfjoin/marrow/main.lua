-- One game hosts and joins itself through two net devices: tables of integers, floats,
-- strings and booleans travel both ways; a failing handler is reported and later events
-- still arrive. Prints "net test finished" at the end.
local host = net.createDevice()
local client = net.createDevice()
local raw = net.createDevice(true)

local function describe(t)
    local parts = {}
    for i = 1, #t do
        parts[#parts + 1] = type(t[i]) .. ":" .. tostring(t[i])
    end
    return table.concat(parts, ",")
end

-- A port of our own: the first free one of a small range.
local port
for p = 47100, 47160 do
    if host:startHost("selftest", "hoster", p, 4) then
        port = p
        break
    end
end
print("hosting " .. tostring(port ~= nil))

-- Before the connection exists nothing can be sent.
client:sendPacket(1000, 1, {"too early"})
-- The wrong kind of send does nothing either.
raw:sendPacket(1, 1, {1})
host:sendData("not a text device")

local packetsAtHost = 0

host.onHostStarted = function(self, name)
    print("host started " .. name)
    client:joinHost("selftest", "joiner", "127.0.0.1", port)
end

host.onClientConnect = function(self, name, id)
    print("client connect " .. name .. " " .. id)
    self:sendPacket(id, 7, {42, -3, 2.5, "hello", true, false, 16777217, 3.0})
end

client.onConnect = function(self, id)
    print("connected as " .. id)
    -- Packets that cannot go out whole are refused aloud, not dropped in silence.
    local many = {}
    for i = 1, 70000 do
        many[i] = i
    end
    print("many " .. tostring(self:sendPacket(1000, 11, many)))
    print("huge " .. tostring(self:sendPacket(1000, 11, {string.rep("x", 1000000)})))
    print("type " .. tostring(self:sendPacket(1000, 70000, {1})))
    print("negative " .. tostring(self:sendPacket(1000, -1, {1})))
    print("protocol " .. tostring(host:broadcastPacket(16388, {1})))
    print("fraction " .. tostring(host:broadcastPacket(1.5, {1})))
    self:sendPacket(1000, 9, {1, 0.25, "up", true})
end

client.onPacket = function(self, ptype, t, sender)
    print("client got " .. ptype .. " from " .. sender .. ": " .. describe(t))
    self:sendPacket(1000, 10, {"second", false})
end

host.onPacket = function(self, ptype, t, sender)
    packetsAtHost = packetsAtHost + 1
    print("host got " .. ptype .. " from " .. sender .. ": " .. describe(t))
    if packetsAtHost == 1 then
        error("handler broke")
    end
    client:disconnect()
end

host.onClientDisconnect = function(self, id)
    print("client left " .. id)
    print("net test finished")
end

client.onDisconnect = function(self)
    print("client saw a disconnect")
end
