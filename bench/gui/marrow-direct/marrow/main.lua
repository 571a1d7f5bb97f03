-- GUI benchmark, Marrow drawing directly: one sprite state (the skin's button picture) and one
-- text per component of the GUI screen, through the `video` library every frame.
local clock = dofile("clock.lua")
local scene = dofile("common.lua")
local frame, start, startCpu = 0, nil, nil
local items = {}
local picture

hook.add("gameInit", function()
    picture = video.createSpriteState("ButtonNormal", "guiskin.spr")
    if picture < 0 then
        print("bench: no sprite state")
        brindle.exitGame()
    end
    for _, w in ipairs(scene.windows()) do
        items[#items + 1] = { x = w.x, y = w.y, text = w.title }
        for _, c in ipairs(w.children) do
            items[#items + 1] = { x = w.x + c.x, y = w.y + c.y, text = c.text }
        end
    end
end)

hook.add("frameRender", function()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    -- The pictures, then the texts: drawn directly, a game orders its draws by texture.
    local render, text = video.renderSpriteState, video.renderText
    for i = 1, #items do
        local it = items[i]
        render(picture, it.x, it.y)
    end
    for i = 1, #items do
        local it = items[i]
        text(it.text, it.x + 4, it.y + 4)
    end
    if frame == scene.WARMUP + scene.FRAMES then
        scene.result("direct", scene.FRAMES, clock.wall() - start, clock.cpu() - startCpu)
        brindle.exitGame()
    end
end)
