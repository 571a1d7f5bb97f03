-- The scene both engines run (loaded by bench/particles/marrow and bench/particles/love): N
-- particles of one 4 x 4 sprite at random places on an 800 x 600 screen, each flying off at
-- 20..60 units per second in a random direction, turning at 180 degrees per second and
-- fading from opaque to transparent over a lifetime of 1 to 2 seconds. Each frame the
-- particles that ended are replaced, so N stay alive.
local scene = {}
scene.WIDTH, scene.HEIGHT = 800, 600
scene.WARMUP, scene.FRAMES = 30, 200
scene.DT = 1 / 60 -- a fixed step, the same on both sides
return scene
