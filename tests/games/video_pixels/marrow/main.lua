-- Drawing cases of the video library. The test writes sprites.spr and blocks.fnt beside this
-- script, then calls these functions between beginning a frame and reading it back.

function loadStates()
    square = video.createSpriteState("square", "sprites.spr")
    halves = video.createSpriteState("halves", "sprites.spr")
    return square, halves
end

function drawRotated() video.renderSpriteState(square, 10, 10) end
function drawFixedClipped() video.renderSpriteStateFixed(square, 10, 10, 255, 255, 255, 255, 11, 11, 2, 2) end
-- Nine arguments: the mirror flag is not read.
function drawNineArguments() video.renderSpriteState(halves, 20, 10, 1, 0, 255, 255, 255, 255) end
function drawMirrored() video.renderSpriteState(halves, 20, 10, 1, 0, 255, 255, 255, 255, true) end
-- The angle that makes the mirrored draw's own angle zero.
function drawFay() video.renderSpriteStateFay(halves, 20, 10, 1, 4.71238911151886) end
function drawHalfRed() video.renderRectangle(5, 5, 10, 10, 128, 255, 0, 0) end
function drawText(alignment) video.renderText("AB", 100, 50, alignment) end
function drawGreenText() video.renderText("A", 100, 50, 0, "blocks.fnt", 255, 0, 255, 0) end
-- Not a tail call: the library resolves "blocks.fnt" against the calling function's script.
function textSize()
    local w, h = video.getTextSize("AB", "blocks.fnt")
    return w, h
end
-- UTF-8 e acute, Latin-1 e acute, UTF-8 o double acute, a plain e, a C1 control (no glyph).
local accented = {"\195\169", "\233", "\197\145", "e", "\194\133"}
function drawAccent(which, builtIn)
    video.renderText(accented[which], 100, 50, 0, builtIn == 1 and "nofont.fnt" or "blocks.fnt")
end
function accentSize(which)
    local w, h = video.getTextSize(accented[which], "blocks.fnt")
    return w, h
end
function drawCodeBack() video.renderText("#3A#oB", 100, 50, 0, "blocks.fnt", 255, 0, 255, 0) end
function drawWideText() video.renderText(WChar("AB"), 100, 50, 2, "blocks.fnt") end

function halveRenderSize() video.setRenderScreenSize(160, 120) end
function restoreRenderSize() video.setRenderScreenSize(1) end
function drawTopLeftQuarter() video.renderRectangle(0, 0, 160, 120, 255, 255, 255, 255) end

-- Coordinates far off any screen, and ones that are not numbers at all: nothing shows.
function drawHugeCoordinates()
    video.renderRectangle(2147483647, 0, 1, 10)
    video.renderRectangle(2 ^ 31, 2 ^ 31, 2 ^ 31, 2 ^ 31)
    video.renderRectangle(5, 5, 0 / 0, 10)
    video.renderRectangle(1 / 0, 0, 10, 10)
    video.renderRectangle(-1 / 0, 0, 1 / 0, 10)
    video.renderText("AB", 2 ^ 31, 0)
    video.renderText("AB", -2 ^ 31, 2 ^ 31, 2)
    video.renderText("AB", 1 / 0, 0 / 0, 1)
    video.renderRectanglePP(2147483647, 0, 2147483647, 10, 0)
    video.renderRectanglePP(2 ^ 31, 0 / 0, 1 / 0, 2 ^ 40, 0)
    video.setScissorClip(2 ^ 31, 0, 2 ^ 31 + 10, 10)
    video.renderRectangle(0, 0, 100, 100)
    video.setScissorClip(0 / 0, 1 / 0, -2 ^ 31, 2 ^ 31)
    video.renderRectangle(0, 0, 100, 100)
    video.clearScissorClip()
end

function drawScissored()
    video.setScissorClip(10, 10, 50, 50)
    video.renderRectangle(0, 0, 100, 100)
    video.clearScissorClip()
end

function handles()
    local a = video.createSpriteState("square", "sprites.spr")
    local b = video.createSpriteState("square", "sprites.spr")
    video.removeSpriteState(a)
    local emptySlot = video.updateSpriteState(a, 1)
    local c = video.createSpriteState("square", "sprites.spr")
    local d = video.createSpriteState("square", "sprites.spr")
    return a, b, c, d, emptySlot
end

function constants()
    video.setFileMaterial(0, {gain = 2, tint = {1, 0.5, 0.25}})
end

function drawMesh()
    video.setCameraPosition(0, 0, -10)
    video.setCameraViewPosition(0, 0, 0)
    video.setMaterial({lighting = false})
    video.render3dScene()
    video.renderMesh("quad.obj", "red.png", 0, 0, 0)
end

function drawMeshNode()
    video.setCameraPosition(0, 0, -10)
    video.setCameraViewPosition(0, 0, 0)
    node = node or video.createSceneNode("quad.obj", "red.png", 0, 0, 0)
    -- Loaded meshes are lit: a light shining along +z shows the face turned to the camera at full colour.
    light = light or video.createLightSceneNode(0, 0, 1, 0)
    video.render3dScene()
    return node
end

function drawFallbackText() video.renderText("AB", 100, 50, 0, "nofont.fnt") end

-- One triangle in clip space (identity transforms), its vertices red through the colour
-- tables; the normals variant with a green one. Clockwise on screen: the front face.
function drawTriangles()
    video.setMaterial({lighting = false, zbuffer = false})
    video.renderTriangleList(3, 1, {0, 2, 1}, {-1, 1, 0}, {-1, -1, 1}, {0.5, 0.5, 0.5}, {0, 0, 0}, {0, 0, 0},
        {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0})
end
function drawTrianglesWithNormals()
    video.setMaterial({lighting = false, zbuffer = false})
    video.renderTriangleListWithNormals(3, 1, {0, 2, 1}, {-1, 1, 0}, {-1, -1, 1}, {0.5, 0.5, 0.5},
        {0, 0, 0}, {0, 0, 0}, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0})
end
