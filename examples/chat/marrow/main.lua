-- A network chat: this game hosts a chat on the first free port from 40000 and joins it
-- twice over 127.0.0.1: once as you (type and press ENTER to talk) and once as a bot that
-- echoes what you say. Packets: SAY (client to host: text), LINE (host to all: name, text).
-- Another machine joins with joinHost("chat", name, "<this machine's address>", port).
local SAY, LINE = 1, 2
local lines, typed = {}, ""
local width, height = video.getScreenSize()

local function show(text)
    print("[chat] " .. text)
    table.insert(lines, text)
    if #lines > 16 then table.remove(lines, 1) end
end

-- The host: keeps the players' names and relays every SAY to everyone as a LINE.
local host = net.createDevice()
local port
for p = 40000, 40099 do
    if host:startHost("chat", "host", p, 8) then port = p break end
end
local names = {}
function host:onClientConnect(name, id)
    names[id] = name
    self:broadcastPacket(LINE, { "host", name .. " joined" })
end
function host:onClientDisconnect(id)
    self:broadcastPacket(LINE, { "host", tostring(names[id]) .. " left" })
    names[id] = nil
end
function host:onPacket(kind, values, sender)
    if kind == SAY and type(values[1]) == "string" then
        self:broadcastPacket(LINE, { names[sender] or "?", values[1] })
    end
end

-- A client: joins the host and shows every LINE.
local function client(name, onLine)
    local dev = net.createDevice()
    function dev:onConnect(id) show(name .. " is in, client id " .. id) end
    function dev:onFail(reason) show(name .. " could not join: " .. reason) end
    function dev:onDisconnect() show(name .. " lost the host") end
    function dev:onPacket(kind, values)
        if kind == LINE then onLine(self, values[1], values[2]) end
    end
    dev:joinHost("chat", name, "127.0.0.1", port)
    return dev
end

local you = client("you", function(self, who, text) show(who .. ": " .. text) end)
local bot = client("bot", function(self, who, text)
    if who == "you" then self:sendPacket(1000, SAY, { "echo: " .. text }) end
end)
if port then show("hosting on port " .. port) else show("no free port from 40000 to 40099") end

local greeted = false
hook.add("frameUpdate", function(dt)
    -- Say hello once both clients are in (the host has named two players).
    local count = 0
    for _ in pairs(names) do count = count + 1 end
    if not greeted and count == 2 then
        greeted = true
        you:sendPacket(1000, SAY, { "hello everyone" })
    end
end)

hook.add("keyCharacter", function(c)
    if c == 13 and typed ~= "" then
        you:sendPacket(1000, SAY, { typed })
        typed = ""
    elseif c == 8 then
        typed = typed:sub(1, -2)
    elseif c >= 32 and c < 127 then
        typed = typed .. string.char(c)
    end
end)

hook.add("keyPress", function(key)
    if key == 27 then brindle.exitGame() end
end)

hook.add("frameRender", function()
    video.clearScreen(24, 24, 32)
    for i, line in ipairs(lines) do video.renderText(line, 10, 10 + (i - 1) * 22) end
    video.renderRectangle(0, height - 40, width, 40, 255, 50, 50, 70)
    video.renderText("> " .. typed, 10, height - 30)
end)

hook.add("gameClose", function()
    you:disconnect()
    bot:disconnect()
    host:disconnect()
end)
