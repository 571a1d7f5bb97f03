-- Objects made inside coroutines: every library hands its results back on the coroutine, and
-- the objects' handlers run on the main thread after the coroutine has ended and been
-- collected. Prints "FAIL ..." per mismatch and "coroutine_objects done" at the end.
local function inCoroutine(fn)
    local co = coroutine.create(fn)
    local results = { coroutine.resume(co) }
    if not results[1] then
        print("FAIL coroutine raised: " .. tostring(results[2]))
    end
    return unpack(results, 2)
end

local function check(what, ok)
    if not ok then
        print("FAIL " .. what)
    end
end

-- What each library makes or answers, asked from a coroutine: the value must come back there.
local cases = {
    { "gui.createComponent", function() return gui.createComponent("button", nil, "co button") end, "table" },
    { "net.createDevice", function() return net.createDevice() end, "table" },
    { "net.createDevice raw", function() return net.createDevice(true) end, "table" },
    { "WChar", function() return WChar("text") end, "userdata" },
    { "Physics", function() return Physics() end, "userdata" },
    { "ReadFile", function() return ReadFile("missing.bin") end, "userdata" },
    { "WriteFile memory", function() return WriteFile("", "m") end, "userdata" },
    { "RaknetInstance", function() return RaknetInstance() end, "userdata" },
    { "video.getScreenSize", function() return (video.getScreenSize()) end, "number" },
    { "particles.getCount", function() return particles.getCount() end, "number" },
    { "display.isFullscreen", function() return display.isFullscreen() end, "boolean" },
    { "raknet.getBasePacketId", function() return raknet.getBasePacketId() end, "number" },
    { "brindle.getMousePosition", function() return (brindle.getMousePosition()) end, "number" },
    { "brindle.getVersion", function() return brindle.getVersion() end, "number" },
    { "brindle.getFolderContents", function() return brindle.getFolderContents(".") end, "table" },
    { "gui.removeComponent", function() return gui.removeComponent("nothing") end, "number" },
}
for _, c in ipairs(cases) do
    local value = inCoroutine(c[2])
    check(c[1] .. " gives a " .. c[3] .. " (got " .. type(value) .. ")", type(value) == c[3])
end
-- A component made in a coroutine: its table comes back there, its callback runs later.
inCoroutine(function()
    local c = gui.createComponent("button", nil, "clickme")
    c:setRelativePosition(10, 10, 50, 20)
    c.onClick = function(self)
        print("clicked component made in a coroutine " .. tostring(self == _G.clickme))
    end
    _G.clickme = c
end)

-- A network device made in a coroutine that has ended and been collected by the time its
-- first handler runs.
inCoroutine(function()
    local host = net.createDevice()
    host.onHostStarted = function(self, name)
        print("host started for a device made in a coroutine")
    end
    for p = 47200, 47260 do
        if host:startHost("cotest", "hoster", p, 2) then
            print("hosting from a coroutine")
            break
        end
    end
    _G.coHost = host
end)
collectgarbage("collect")
collectgarbage("collect")

local faked = false
hook.add("frameUpdate", function()
    collectgarbage("collect")
    if not faked then
        faked = true
        -- A click faked from inside a coroutine: the callback runs on the main thread meanwhile.
        inCoroutine(function()
            clickme:fakeButtonClick()
            print("faked a click from a coroutine")
        end)
    end
end)

print("coroutine_objects done")
