-- Particle benchmark, LÖVE side: the scene of common.lua with a ParticleSystem.
-- BENCH_DIR points at bench/particles (common.lua), BENCH_SPRITE at the 4 x 4 image.
-- BENCH_MODE "update" times ParticleSystem:update alone (nothing drawn); "draw" times whole
-- frames that update and draw.
local dir = os.getenv("BENCH_DIR")
local scene = assert(loadfile(dir .. "/common.lua"))()
local clock = assert(loadfile(dir .. "/clock.lua"))()
local n = tonumber(os.getenv("BENCH_COUNT") or "10000")
local mode = os.getenv("BENCH_MODE") or "update"
local system
local frame, spent, spentCpu = 0, 0, 0
local start, startCpu

function love.load()
    local file = assert(io.open(os.getenv("BENCH_SPRITE"), "rb"))
    local data = love.filesystem.newFileData(file:read("*a"), "sprite.png")
    file:close()
    system = love.graphics.newParticleSystem(love.graphics.newImage(data), n)
    system:setPosition(scene.WIDTH / 2, scene.HEIGHT / 2)
    system:setEmissionArea("uniform", scene.WIDTH / 2, scene.HEIGHT / 2)
    system:setParticleLifetime(1, 2)
    system:setSpeed(20, 60)
    system:setSpread(2 * math.pi)
    system:setSpin(math.pi)
    system:setColors(1, 1, 1, 1, 1, 1, 1, 0)
    system:setEmissionRate(0)
    system:emit(n)
end

function love.update()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    local missing = n - system:getCount()
    if missing > 0 then system:emit(missing) end
    local t0, c0 = clock.wall(), clock.cpu()
    system:update(scene.DT)
    if frame > scene.WARMUP then
        spent = spent + clock.wall() - t0
        spentCpu = spentCpu + clock.cpu() - c0
    end
end

function love.draw()
    if mode == "draw" then love.graphics.draw(system) end
    if frame == scene.WARMUP + scene.FRAMES then
        if mode == "draw" then spent, spentCpu = clock.wall() - start, clock.cpu() - startCpu end
        print(string.format("RESULT love %s %d %.6f %.6f %d", mode, n, spent, spentCpu, system:getCount()))
        love.event.quit()
    end
end
