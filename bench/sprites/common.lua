-- The scene both engines draw (loaded by bench/sprites/marrow and bench/sprites/love):
-- one sprite drawn N times per frame on a grid, every copy rotating.
local scene = {}
scene.WIDTH, scene.HEIGHT = 800, 600
scene.WARMUP, scene.FRAMES = 10, 200

-- Position and angle of copy i (0-based) in frame f.
function scene.place(i, f, n)
    local cols = math.floor(math.sqrt(n * scene.WIDTH / scene.HEIGHT))
    local x = (i % cols) * scene.WIDTH / cols + 8
    local y = math.floor(i / cols) * scene.HEIGHT / math.ceil(n / cols) + 8
    return x, y, (f * 0.05 + i * 0.001) % 6.2831853
end

return scene
