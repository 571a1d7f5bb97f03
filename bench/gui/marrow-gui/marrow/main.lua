-- GUI benchmark, Marrow's GUI screen: 500 components made with the `gui` library with the
-- default skin (its package, copied beside this script by run.sh) and the built-in font; the
-- engine draws them after frameRender every frame.
local clock = dofile("clock.lua")
local scene = dofile("common.lua")
local frame, start, startCpu = 0, nil, nil

hook.add("gameInit", function()
    gui.setSkin("guiskin.spr")
    for _, w in ipairs(scene.windows()) do
        local window = gui.createComponent("window")
        window:setRelativePosition(w.x, w.y, w.w, w.h)
        window:setText(WChar(w.title))
        local x, y, width, height = window:getContentArea()
        if x ~= scene.CLIENT_LEFT or y ~= scene.CLIENT_TOP or width ~= w.w - x - scene.CLIENT_RIGHT
            or height ~= w.h - y - scene.CLIENT_BOTTOM then
            print(string.format("bench: the window's content area is %d %d %d %d, not the scene's", x, y, width, height))
        end
        for _, c in ipairs(w.children) do
            local component = gui.createComponent(c.kind, window)
            component:setRelativePosition(c.x, c.y, c.w, c.h)
            component:setText(WChar(c.text))
        end
    end
end)

hook.add("frameRender", function()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    if frame == scene.WARMUP + scene.FRAMES then
        scene.result("gui", scene.FRAMES, clock.wall() - start, clock.cpu() - startCpu)
        brindle.exitGame()
    end
end)
