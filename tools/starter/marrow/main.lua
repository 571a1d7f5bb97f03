-- A starter game: fly the ship with the arrow keys and catch the coin. Change anything;
-- CTRL+R restarts the scripts (and reloads changed art), `marrow --watch` does it by itself
-- whenever you save a file.
local width, height = video.getScreenSize()
local ship = video.createSpriteState("ship", "sprites.spr")   -- marrow/sprites.spr
local coin = video.createSpriteState("coin", "sprites.spr")
audio.loadSound("pickup.wav")                                 -- marrow/pickup.wav

local x, y = width / 2, height / 2
local speed = 200 -- pixels per second
local coinX, coinY = width / 4, height / 4
local time, score = 0, 0

local function placeCoin()
    coinX = math.random(40, width - 40)
    coinY = math.random(60, height - 40)
end

print("Starter game running: arrow keys fly the ship, ESC quits")

hook.add("frameUpdate", function(dt)
    time = time + dt
    if brindle.isKeyPressed(37) then x = x - speed * dt end -- LEFT
    if brindle.isKeyPressed(39) then x = x + speed * dt end -- RIGHT
    if brindle.isKeyPressed(38) then y = y - speed * dt end -- UP
    if brindle.isKeyPressed(40) then y = y + speed * dt end -- DOWN
    x = math.max(0, math.min(width, x))
    y = math.max(0, math.min(height, y))
    video.updateSpriteState(ship, dt)
    video.updateSpriteState(coin, dt)
    -- The coin bobs up and down; the ship catches it when they touch.
    local bob = math.sin(time * 3) * 6
    if math.abs(x - coinX) < 14 and math.abs(y - (coinY + bob)) < 14 then
        score = score + 1
        audio.playSound("pickup.wav")
        placeCoin()
    end
end)

hook.add("frameRender", function()
    video.renderSpriteState(coin, coinX, coinY + math.sin(time * 3) * 6, 2)
    video.renderSpriteState(ship, x, y, 2)
    video.renderText("Coins: " .. score, 10, 10)
end)

hook.add("keyPress", function(key)
    if key == 27 then brindle.exitGame() end -- ESC
end)
