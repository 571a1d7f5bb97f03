-- Sprite benchmark, LÖVE side: the same scene as bench/sprites/marrow.
-- BENCH_DIR points at bench/sprites (for common.lua and the images).
local dir = os.getenv("BENCH_DIR")
local scene = assert(loadfile(dir .. "/common.lua"))()
local clock = assert(loadfile(dir .. "/clock.lua"))()
local size = tonumber(os.getenv("BENCH_SIZE") or "4")
local n = tonumber(os.getenv("BENCH_COUNT") or "40000")
local image
local frame, start, startCpu = 0, nil, nil
local place = scene.place
local half = size / 2

function love.load()
    local file = assert(io.open(dir .. "/sprite" .. size .. ".png", "rb"))
    local data = love.filesystem.newFileData(file:read("*a"), "sprite.png")
    file:close()
    image = love.graphics.newImage(data)
end

function love.draw()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    local draw = love.graphics.draw
    for i = 0, n - 1 do
        local x, y, angle = place(i, frame, n)
        draw(image, x, y, angle, 1, 1, half, half) -- turns around its centre, as the Marrow sprite does
    end
    if frame == scene.WARMUP + scene.FRAMES then
        print(string.format("RESULT love %d %d %.6f %.6f", size, n, clock.wall() - start, clock.cpu() - startCpu))
        love.event.quit()
    end
end
