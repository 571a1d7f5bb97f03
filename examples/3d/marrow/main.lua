-- The 3D calls: a camera circling a lit, textured cube (a scene node from cube.obj), a second
-- cube drawn directly with renderMesh, a coloured triangle list, 3D lines for the axes and a
-- picking ray from the mouse. LEFT/RIGHT turn the camera, ESC quits.
local angle, spin, distance = 0, 0, 8
local cube = video.createSceneNode("cube.obj", "crate.png", 0, 0, 0)
local light = video.createLightSceneNode(2, 5, -8, 30, 255, 255, 250, 230)
video.setCameraFOV(math.pi / 3)
video.setCameraNearClip(0.1)
video.setCameraFarClip(100)
print("3d example ready: cube node " .. cube .. ", light node " .. light)

hook.add("frameUpdate", function(dt)
    if brindle.isKeyPressed(37) then angle = angle - dt end
    if brindle.isKeyPressed(39) then angle = angle + dt end
    spin = spin + dt * 40
    video.setSceneNodeRotation(cube, 0, spin, 0)
    video.setSceneNodeScale(cube, 1, 1 + 0.2 * math.sin(spin / 20), 1)
    video.setCameraPosition(math.sin(angle) * distance, 3, -math.cos(angle) * distance)
    video.setCameraViewPosition(0, 0, 0)
    video.setCameraUpVector(0, 1, 0)
end)

hook.add("mouseButton", function(x, y, button)
    if button == 0 then
        local sx, sy, sz, ex, ey, ez = video.getCameraRay(x, y)
        print(string.format("ray from %.1f %.1f %.1f towards %.1f %.1f %.1f", sx, sy, sz, ex, ey, ez))
    end
end)

hook.add("keyPress", function(key)
    if key == 27 then brindle.exitGame() end
end)

hook.add("frameRender", function()
    video.clearScreen(10, 10, 20, true)
    video.render3dScene()
    -- A second cube, drawn right now with an unlit material.
    video.setMaterial({ texture = "marrow/crate.png", lighting = false })
    video.renderMesh("cube.obj", "crate.png", 3, 0, 0, 0, -spin, 0, 0.5, 0.5, 0.5)
    -- A triangle list with a colour per corner, both sides (two triangles, opposite windings).
    video.setMaterial({ lighting = false })
    video.renderTriangleList(3, 2, { 0, 1, 2, 0, 2, 1 }, { -3, -1, -2 }, { 0, 0, 2 }, { 0, 0, 0 },
        { 0, 0, 0 }, { 0, 0, 0 }, { 255, 255, 255 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 })
    video.render3dLine(0, 0, 0, 2, 0, 0, 255, 255, 0, 0)
    video.render3dLine(0, 0, 0, 0, 2, 0, 255, 0, 255, 0)
    video.render3dLine(0, 0, 0, 0, 0, 2, 255, 0, 0, 255)
    video.renderText("LEFT/RIGHT turn the camera, click prints a picking ray, ESC quits", 10, 10)
end)
