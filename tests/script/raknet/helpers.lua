-- Shared by the raknet cases: bounded polling and checks.
function expect(cond, what)
    if not cond then
        print("FAIL " .. what)
    end
    return cond
end

-- Polls inst until want(id, guid, length, latency) is true or ms pass; false on time-out.
function pump(inst, ms, want)
    local deadline = now() + ms
    while now() < deadline do
        local id, guid, length, latency = inst:nextPacket()
        if id then
            if want(id, guid, length, latency) then
                return true
            end
        else
            sleep(1)
        end
    end
    return false
end

-- Waits for one packet id; returns guid, length, latency (nil on time-out).
function waitFor(inst, wanted, ms)
    local g, l, t
    local ok = pump(inst, ms or 3000, function(id, guid, length, latency)
        if id == wanted then
            g, l, t = guid, length, latency
            return true
        end
    end)
    if ok then
        return g, l, t
    end
end

-- A host on a free port of 127.0.0.1 and its port.
function newHost(slots)
    local h = RaknetInstance()
    local ok, err = h:host(0, slots or 4, "IPV4", "127.0.0.1")
    expect(ok and err == "", "host: " .. tostring(err))
    return h, h:getMyPort()
end

-- A client connected to a host; both sides have seen the connection.
function connectTo(host, port)
    local c = RaknetInstance()
    local ok, err = c:connect("127.0.0.1", port)
    expect(ok and err == "", "connect: " .. tostring(err))
    expect(waitFor(c, 16) == host:getMyGuid(), "accepted by the host's GUID")
    expect(waitFor(host, 19) == c:getMyGuid(), "host sees the client's GUID")
    return c
end
