-- Sprite benchmark, Marrow side. BENCH_SIZE (4 or 32) and BENCH_COUNT come from the
-- environment; bench/sprites/run.sh builds sprites.spr beside this script.
local clock = dofile("clock.lua")
local scene = dofile("common.lua")
local size = tonumber(os.getenv("BENCH_SIZE") or "4")
local n = tonumber(os.getenv("BENCH_COUNT") or "40000")
local sprite
local frame, start, startCpu = 0, nil, nil
local place = scene.place
local render = video.renderSpriteState

hook.add("gameInit", function()
    sprite = video.createSpriteState("s" .. size, "sprites.spr")
    if sprite < 0 then
        print("bench: no sprite state")
        brindle.exitGame()
    end
end)

hook.add("frameRender", function()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    for i = 0, n - 1 do
        local x, y, angle = place(i, frame, n)
        render(sprite, x, y, 1, angle)
    end
    if frame == scene.WARMUP + scene.FRAMES then
        print(string.format("RESULT marrow %d %d %.6f %.6f", size, n, clock.wall() - start, clock.cpu() - startCpu))
        brindle.exitGame()
    end
end)
