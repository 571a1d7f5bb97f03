-- Marrow demo game: fly the ship (arrow keys or WASD, or click where it should go) and collect
-- the spinning coins. The sprites, the particle effects and the font are built by our own
-- tools (see README); the title screen, pause menu and settings window are in menus.lua.
print("Marrow demo starting")
dofile("menus.lua")

local KEY_ESC, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN = 27, 37, 38, 39, 40
local KEY_A, KEY_D, KEY_S, KEY_W = 65, 68, 83, 87
local SPEED = 220        -- pixels per second
local COIN_COUNT = 8

local width, height = video.getScreenSize()
local ship = { x = width / 2, y = height / 2, angle = 0, state = -1 }
local target = nil       -- where a mouse click sent the ship
local coins = {}
local score = 0
local time = 0
local flash = 0          -- seconds of the "+1" flash after a pickup
local effects = -1       -- the particle package (engine trail, coin bursts)
local engine = -1        -- the trail's emitter while the ship moves

-- The pickup blip: a short falling tone, written once as an 8-bit WAV file beside the scripts.
local function makePickupSound()
    local path = brindle.getUserFolderPath("marrow") .. "pickup.wav"
    local existing = io.open(path, "rb")
    if existing then existing:close() return end
    local rate, count = 22050, 1800
    local samples = {}
    for i = 0, count - 1 do
        local t = i / rate
        local fade = 1 - i / count
        samples[#samples + 1] = string.char(math.floor(128 + 90 * fade * math.sin(2 * math.pi * (1400 - 4000 * t) * t)))
    end
    local function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256) end
    local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
    local file = io.open(path, "wb")
    if not file then return end
    file:write("RIFF", u32(36 + count), "WAVEfmt ", u32(16), u16(1), u16(1), u32(rate), u32(rate), u16(1), u16(8),
               "data", u32(count), table.concat(samples))
    file:close()
end

local function placeCoin(coin)
    coin.x = math.random(40, width - 40)
    coin.y = math.random(90, height - 40)
end

hook.add("gameInit", function()
    math.randomseed(7)
    makePickupSound()
    ship.state = video.createSpriteState("ship", "sprites.spr")
    for i = 1, COIN_COUNT do
        local coin = { state = video.createSpriteState("coin", "sprites.spr") }
        placeCoin(coin)
        -- Each coin starts at another point of its spin.
        for _ = 1, i do video.updateSpriteState(coin.state, 0.09) end
        coins[i] = coin
    end
    print("Marrow demo ready: ship " .. ship.state .. ", " .. #coins .. " coins")
    effects = particles.loadPackage("particles.ppk", "sprites.spr")
    print("Marrow demo particles: " .. #particles.getEffectNames(effects) .. " effects")
end)

local function held(a, b)
    return brindle.isKeyPressed(a) or brindle.isKeyPressed(b)
end

hook.add("frameUpdate", function(dt)
    time = time + dt
    flash = math.max(0, flash - dt)
    for _, coin in ipairs(coins) do video.updateSpriteState(coin.state, dt) end
    if not menus.playing() then
        -- No engine trail behind a ship that waits under a menu.
        if engine ~= -1 then
            particles.stop(engine)
            engine = -1
        end
        return
    end
    local dx, dy = 0, 0
    if held(KEY_LEFT, KEY_A) then dx = dx - 1 end
    if held(KEY_RIGHT, KEY_D) then dx = dx + 1 end
    if held(KEY_UP, KEY_W) then dy = dy - 1 end
    if held(KEY_DOWN, KEY_S) then dy = dy + 1 end
    if dx ~= 0 or dy ~= 0 then
        target = nil
    elseif target then
        dx, dy = target.x - ship.x, target.y - ship.y
        if dx * dx + dy * dy < 16 then target, dx, dy = nil, 0, 0 end
    end
    local length = math.sqrt(dx * dx + dy * dy)
    if length > 0 then
        ship.x = math.min(width - 10, math.max(10, ship.x + dx / length * SPEED * dt))
        ship.y = math.min(height - 10, math.max(70, ship.y + dy / length * SPEED * dt))
        -- The ship's art points up; angle 0 means up, turning clockwise.
        ship.angle = math.atan2(dx, -dy)
    end
    -- The engine trail: an emitter behind the ship that runs while the ship moves.
    local tailX = ship.x - math.sin(ship.angle) * 10
    local tailY = ship.y + math.cos(ship.angle) * 10
    if length > 0 then
        if not particles.move(engine, tailX, tailY) then
            engine = particles.start(effects, "exhaust", tailX, tailY)
        end
    elseif engine ~= -1 then
        particles.stop(engine)
        engine = -1
    end
    video.updateSpriteState(ship.state, dt)
    for _, coin in ipairs(coins) do
        local cx, cy = coin.x - ship.x, coin.y - ship.y
        if cx * cx + cy * cy < 14 * 14 then
            score = score + 1
            flash = 0.4
            particles.start(effects, "coinburst", coin.x, coin.y)
            audio.playSound("pickup.wav", menus.settings.volume / 100)
            placeCoin(coin)
        end
    end
    particles.update(dt)
end)

hook.add("mouseButton", function(x, y, button, count)
    -- Clicks on the menus are theirs; the GUI takes them before this hook anyway, but a click
    -- next to a window must not send the ship there while a menu is up.
    if button == 0 and menus.playing() and not gui.isElementAt(x, y) then target = { x = x, y = y } end
end)

hook.add("keyPress", function(key)
    if key == KEY_ESC and not menus.escape() then
        print("Marrow demo: ESC pressed, score " .. score)
        brindle.exitGame()
    end
end)

hook.add("frameRender", function()
    video.clearScreen(12, 16, 32)
    -- A slowly pulsing playfield frame and the heads-up bar.
    local pulse = math.floor(120 + 60 * math.sin(time * 2))
    video.renderRectangle(0, 0, width, 60, 200, 30, 40, 70)
    video.renderLine(0, 60, width, 60, 255, pulse, pulse, 255)
    video.renderLine(4, height - 4, width - 4, height - 4, 255, pulse, pulse, 255)
    if target then
        video.renderLine(math.floor(ship.x), math.floor(ship.y), target.x, target.y, 120, 255, 255, 255)
        video.renderRectangle(target.x - 3, target.y - 3, 6, 6, 200, 255, 220, 80)
    end
    for _, coin in ipairs(coins) do
        video.renderSpriteState(coin.state, coin.x, coin.y)
    end
    particles.render()
    video.renderSpriteState(ship.state, ship.x, ship.y, 1.5, ship.angle)

    video.renderText("#4Marrow#7 demo", 12, 8)
    video.renderText("Score #3" .. score, width - 12, 8, 2)
    video.renderText("#6Arrows/WASD#7 or #6click#7 to fly, #6ESC#7 pauses", width / 2, 34, 1, nil, 255, 200, 200, 200)
    if flash > 0 then
        video.renderText("+1", math.floor(ship.x), math.floor(ship.y) - 30, 1, nil, math.floor(255 * flash / 0.4), 255, 230, 90)
    end
end)

hook.add("gameClose", function()
    print("Marrow demo closing")
end)

-- The update screen (off unless marrow.cfg names an update server).
dofile("update.lua")
