-- Particle benchmark, Marrow side: the scene of common.lua with the `particles` library.
-- BENCH_MODE "update" times particles.update alone; "draw" times whole frames that update
-- and draw (the engine's own frame loop, from one frameUpdate to the same point a frame later).
local dir = os.getenv("BENCH_DIR")
local scene = assert(loadfile(dir .. "/common.lua"))()
local clock = assert(loadfile(dir .. "/clock.lua"))()
local n = tonumber(os.getenv("BENCH_COUNT") or "10000")
local mode = os.getenv("BENCH_MODE") or "update"
local fx
local frame, spent, spentCpu = 0, 0, 0
local start, startCpu
local random = math.random

local function fill()
    for _ = 1, n - particles.getCount() do
        particles.start(fx, "p", random() * scene.WIDTH, random() * scene.HEIGHT)
    end
end

hook.add("gameInit", function()
    fx = particles.loadPackage("bench.ppk", "bench.spr")
    particles.setLimit(fx, n)
    fill()
end)

hook.add("frameUpdate", function()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    fill()
    local t0, c0 = clock.wall(), clock.cpu()
    particles.update(scene.DT)
    if frame > scene.WARMUP then
        spent = spent + clock.wall() - t0
        spentCpu = spentCpu + clock.cpu() - c0
    end
    if frame == scene.WARMUP + scene.FRAMES then
        if mode == "draw" then spent, spentCpu = clock.wall() - start, clock.cpu() - startCpu end
        print(string.format("RESULT marrow %s %d %.6f %.6f %d", mode, n, spent, spentCpu, particles.getCount()))
        brindle.exitGame()
    end
end)

hook.add("frameRender", function()
    if mode == "draw" then particles.render() end
end)
