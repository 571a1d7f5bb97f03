-- Console benchmark: BENCH_LINES lines of BENCH_LINE_BYTES bytes each in the print console,
-- then BENCH_FRAMES frames timed (after 10 warm-up frames) on the null driver, unpaced.
local clock = dofile("clock.lua")
local lines = tonumber(os.getenv("BENCH_LINES") or "10")
local bytes = tonumber(os.getenv("BENCH_LINE_BYTES") or "102400")
local frames = tonumber(os.getenv("BENCH_FRAMES") or "2000")
local WARMUP = 10
local frame, start, startCpu = 0, nil, nil

hook.add("gameInit", function()
    local chunk = "console benchmark line 0123456789 "
    local line = string.rep(chunk, math.ceil(bytes / #chunk)):sub(1, bytes)
    for _ = 1, lines do
        print(line)
    end
end)

hook.add("frameRender", function()
    frame = frame + 1
    if frame == WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    if frame == WARMUP + frames then
        print(string.format("RESULT console %d %d %.6f %.6f", lines, frames, clock.wall() - start, clock.cpu() - startCpu))
        brindle.exitGame()
    end
end)
