-- The screen every side of the GUI benchmark draws (bench/gui/run.sh): 20 windows in a 5 x 4
-- grid on a 1280 x 720 screen, each holding 8 buttons, 8 labels and 8 edit boxes, so 500
-- components. Rectangles of children are relative to their window, as GUI components are.
local scene = {}
scene.WIDTH, scene.HEIGHT = 1280, 720
scene.WARMUP = 10
scene.FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "300")

-- The window's client area inside its rectangle with the default skin (title bar 28 high,
-- borders 8 wide); the Marrow GUI side checks it against the window's own content area.
scene.CLIENT_LEFT, scene.CLIENT_TOP, scene.CLIENT_RIGHT, scene.CLIENT_BOTTOM = 8, 28, 8, 8

function scene.windows()
    local list = {}
    local ww, wh = scene.WIDTH / 5 - 8, scene.HEIGHT / 4 - 8
    for wy = 0, 3 do
        for wx = 0, 4 do
            local window = { x = wx * (ww + 8) + 4, y = wy * (wh + 8) + 4, w = ww, h = wh, title = "Window", children = {} }
            for i = 0, 7 do
                local col, row = i % 2, math.floor(i / 2)
                -- Every child lies inside the client area.
                local x, y = scene.CLIENT_LEFT + 2 + col * 116, scene.CLIENT_TOP + 4 + row * 30
                local c = window.children
                c[#c + 1] = { kind = "button", x = x, y = y, w = 36, h = 24, text = "Go" }
                c[#c + 1] = { kind = "label", x = x + 39, y = y + 4, w = 26, h = 16, text = "Name" }
                c[#c + 1] = { kind = "editbox", x = x + 66, y = y, w = 46, h = 24, text = "text" }
            end
            list[#list + 1] = window
        end
    end
    return list
end

-- The result line run.sh reads: the side's name, frames timed, wall and process CPU seconds.
function scene.result(name, frames, wall, cpu)
    print(string.format("RESULT %s %d %.6f %.6f", name, frames, wall, cpu))
end

return scene
