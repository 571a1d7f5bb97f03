-- Sprite benchmark, Marrow side. BENCH_SIZE (4 or 32) and BENCH_COUNT come from the
-- environment; bench/sprites/run.sh builds sprites.spr beside this script.
local ffi = require("ffi")
ffi.cdef [[
    struct bench_timespec { long tv_sec; long tv_nsec; };
    int clock_gettime(int clock, struct bench_timespec* ts);
]]
local ts = ffi.new("struct bench_timespec")
local function now()
    ffi.C.clock_gettime(1, ts) -- CLOCK_MONOTONIC
    return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end

local scene = dofile("common.lua")
local size = tonumber(os.getenv("BENCH_SIZE") or "4")
local n = tonumber(os.getenv("BENCH_COUNT") or "40000")
local sprite
local frame, start = 0, nil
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
    if frame == scene.WARMUP then start = now() end
    for i = 0, n - 1 do
        local x, y, angle = place(i, frame, n)
        render(sprite, x, y, 1, angle)
    end
    if frame == scene.WARMUP + scene.FRAMES then
        local seconds = now() - start
        print(string.format("RESULT marrow %d %d %.6f", size, n, seconds))
        brindle.exitGame()
    end
end)
