-- The video table under the null driver: every function exists, and missing or wrong
-- arguments give the documented "nothing" values instead of errors.
local function check(what, ok)
    if not ok then print("FAIL " .. what) end
end

local names = {}
for name in pairs(video) do names[#names + 1] = name end
-- 58 registrations, one of them a second setSceneNodePosition.
check("table size " .. #names, #names == 57)

check("create without arguments", video.createSpriteState() == -1)
check("create with one argument", video.createSpriteState("x") == -1)
check("create from a missing package", video.createSpriteState("x", "missing.spr") == -1)
check("create with a short path", video.createSpriteState("x", "") == -1)
check("update of no state", video.updateSpriteState(0, 1) == false)
check("update of a negative handle", video.updateSpriteState(-1, 1) == false)
check("update with one argument", video.updateSpriteState(0) == false)
check("size of no state", select("#", video.getSpriteStateSize(3)) == 0)
check("hotspot of no state", select("#", video.getSpriteStateHotspot(-2)) == 0)
check("names of a missing package", video.getSpriteStateNames("missing.spr") == nil)
check("texture size of a missing texture", select("#", video.getTextureSize("missing.bmp")) == 0)
local w, h = video.getTextSize()
check("text size without arguments", w == 0 and h == 0)
w, h = video.getScreenSize()
check("screen size", w == 320 and h == 240)

-- None of these may raise an error.
local calls = {
    function() video.removeSpriteState(7) end,
    function() video.renderSpriteState(0, 1, 2) end,
    function() video.renderSpriteState() end,
    function() video.renderSpriteStateFixed({}, "a", nil) end,
    function() video.renderSpriteStateFreeShape(0) end,
    function() video.renderSpriteStateFay(0, 1, 2) end,
    function() video.renderSpriteState3d(0, 1, 2) end,
    function() video.resetSpriteState(-5) end,
    function() video.renderLine(1, 2) end,
    function() video.renderLine(1, 2, 3, 4, 255) end,
    function() video.renderRectangle(1, 2, 3, 4, 255, 1, 2, 3) end,
    function() video.render2dTexture("missing.bmp", 0, 0, 10, 10) end,
    function() video.renderText("hello", 1, 2, 1) end,
    function() video.renderText() end,
    function() video.render3dScene() end,
    function() video.render3dTriangle(1, 2, 3) end,
    function() video.render3dTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0) end,
    function() video.render3dLine(0, 0, 0, 1, 1, 1, 255, 1, 2, 3) end,
    function() video.renderTriangleList(3, 1, {0, 1, 2}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}) end,
    -- Counts beyond what one draw can hold, indices past the vertices, holes and junk keys.
    function() video.renderTriangleList(1e9, 1e9, {}, {}, {}, {}, {}, {}) end,
    function() video.renderTriangleList(-1, 2, {}, {}, {}, {}, {}, {}) end,
    function() video.renderTriangleList(3, 1, {0, 1, 99}, {0, 1, 0}, {0, 0, 1}, {}, {}, {}) end,
    function() video.renderTriangleList(3, 1, {[0] = 1, [2.5] = 1, x = 1}, "x", 5, nil, {}, {}, {255}, {1}, {2}, {3}) end,
    function() video.renderTriangleListWithNormals(3, 1, {0, 1, 2}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0}, {0}, {1}, {}, {}) end,
    function() video.setMaterial({texture = "missing.bmp", lighting = false, materialType = 3, ar = 300, shininess = 2}) end,
    function() video.setMaterial(5) end,
    function() check("file material without shaders", video.createFileMaterial("missing.psh") == -1) end,
    function() check("cg material without shaders", video.createCgShader("a.cg", "b.cg") == -1) end,
    function() video.setFileMaterial(20, {gain = 2}, 0) end,
    function() video.setFileMaterial(20, {useTint = true, steps = 3}) end,
    function() video.setBumpMatrix() end,
    function() video.setBumpMatrix(99, 1, 2, 3, 4) end,
    function() video.setBumpMatrix(0, "a", {}, nil, 1 / 0, 0 / 0) end,
    function() video.setScreenBufferMaterial(0) end,
    function() video.setUseMaterialFor2d(true); video.setUseMaterialFor2d(false) end,
    function() video.enablePostProcessing(2) end,
    function()
        local sw, sh = video.captureScreenBuffer(0, -5, -5, 1000, 1000)
        check("capture without surfaces", sw == 0 and sh == 0)
    end,
    function() video.renderSpriteStatePP(20, 0, 1, 2) end,
    function() video.renderFullscreenPP(20, {a = 1}, 1) end,
    function() video.renderRectanglePP(0, 0, 10, 10, 20) end,
    function() video.setCameraPosition(1, 2, 3) end,
    function() video.setCameraViewPosition(1, 2) end,
    function() video.setCameraUpVector(0, 1, 0) end,
    function() video.setCameraFOV(1) end,
    function() video.getCameraRay(10, 10) end,
    function() video.setCameraNearClip() end,
    function() video.setCameraFarClip(100) end,
    function() check("scene node from a missing mesh", video.createSceneNode("missing.obj", "missing.bmp") == -1) end,
    function() video.createLightSceneNode(1, 2, 3, 0, 255, 1, 2, 3) end,
    function() video.setSceneNodePosition(99, 1, 2, 3) end,
    function() video.setSceneNodeRotation(-1, 1, 2, 3) end,
    function() video.setSceneNodeScale(0, 1, 2) end,
    function() video.renderMesh("missing.obj", "missing.bmp") end,
    function() video.setScreenSize(-1, 5) end,
    function() video.setRenderScreenSize(100, 100); video.setRenderScreenSize() end,
    function() video.setScissorClip(1, 2, 3) end,
    function() video.setScissorClip(1, 2, 3, 4); video.clearScissorClip() end,
    function() video.setForcePointSampling(true); video.setForcePointSampling(false) end,
    function() video.clearScreen(); video.clearScreen(300, 2, 3, true) end,
}
for i, f in ipairs(calls) do
    local ok, err = pcall(f)
    check("call " .. i .. ": " .. tostring(err), ok)
end
-- A camera at the origin looking along +z: the picking ray through the screen's centre runs
-- from there straight ahead to the far plane.
video.setCameraPosition(0, 0, 0)
video.setCameraViewPosition(0, 0, 100)
video.setCameraUpVector(0, 1, 0)
video.setCameraFarClip(500)
local sx, sy, sz, ex, ey, ez = video.getCameraRay(160, 120)
if sx ~= nil then
    check("ray start " .. sx .. " " .. sy .. " " .. sz, math.abs(sx) < 0.01 and math.abs(sy) < 0.01 and math.abs(sz) < 1.01)
    check("ray end " .. ex .. " " .. ey .. " " .. ez, math.abs(ex) < 2 and math.abs(ey) < 2 and ez > 400 and ez <= 500.01)
    local light = video.createLightSceneNode(0, 10, 0, 50, 255, 255, 0, 0)
    check("light node index " .. light, light >= 0)
    video.setSceneNodePosition(light, 1, 2, 3)
else
    print("FAIL no picking ray: the game has no 3D scene")
end
print("video_args done")
