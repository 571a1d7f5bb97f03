-- Sprites and animation: a sprite package's states drawn many ways. The package
-- (sprites.spr) is built from demo/art by marrow-spritepack when the engine is built.
-- SPACE pauses the coins, R resets their animation, ESC quits.
local width, height = video.getScreenSize()
local coins, paused, time = {}, false, 0
local ship = video.createSpriteState("ship", "sprites.spr")

for i = 1, 12 do
    coins[i] = { state = video.createSpriteState("coin", "sprites.spr"),
                 x = 40 + (i - 1) * 50, y = 120 }
    -- Each coin starts at another point of its spin.
    video.updateSpriteState(coins[i].state, i * 0.07)
end
local w, h = video.getSpriteStateSize(ship)
print("sprites example ready: states " .. table.concat(video.getSpriteStateNames("sprites.spr"), ", ")
      .. "; ship " .. w .. " x " .. h)

hook.add("frameUpdate", function(dt)
    time = time + dt
    video.updateSpriteState(ship, dt)
    if not paused then
        for _, coin in ipairs(coins) do
            if video.updateSpriteState(coin.state, dt) and coin == coins[1] then
                print("the first coin turned once")
            end
        end
    end
end)

hook.add("keyPress", function(key)
    if key == 32 then paused = not paused end
    if key == 82 then for _, coin in ipairs(coins) do video.resetSpriteState(coin.state) end end
    if key == 27 then brindle.exitGame() end
end)

hook.add("frameRender", function()
    video.clearScreen(20, 24, 40)
    video.renderText("Sprites: SPACE pauses the coins, R resets them, ESC quits", 10, 10)
    for _, coin in ipairs(coins) do
        video.renderSpriteState(coin.state, coin.x, coin.y, 2)
    end
    -- Scaled and turned around its hotspot, tinted, and mirrored (all ten arguments).
    video.renderSpriteState(ship, 120, 260, 3, time)
    video.renderSpriteState(ship, 240, 260, 3, 0, 255, 255, 120, 120)
    video.renderSpriteState(ship, 360, 260, 3, 0, 255, 255, 255, 255, true)
    -- Whole pixels, clipped to its top half; stretched onto four free corners.
    video.renderSpriteStateFixed(ship, 472, 252, 255, 255, 255, 255, 472, 252, 16, 8)
    local s = 30 + 10 * math.sin(time * 3)
    video.renderSpriteStateFreeShape(ship, 560 - s, 260 - s, 560 + s, 250 - s, 560 - s, 260 + s, 560 + s, 270 + s)
    video.renderText("turning   tinted   mirrored   clipped   free shape", 90, 320, 0, nil, 255, 180, 180, 180)
    -- The same animation drawn with transparency fading in and out.
    local alpha = math.floor(127 + 127 * math.sin(time))
    video.renderSpriteState(coins[1].state, width / 2, height - 60, 4, 0, alpha)
end)
