-- Physics: crates and balls fall into a box with a ramp and a motor-driven paddle. Click to
-- drop a ball where you click, SPACE drops a crate, ESC quits. The world is in metres;
-- SCALE pixels are one metre on screen.
local SCALE = 20
local world = Physics(-50, -50, 50, 50, 0, 9.8)
local bodies = {}

local ground = world:createEntity({}, 0, 0)
world:addEdgeShape(ground, { startX = 1, startY = 22, endX = 31, endY = 22, friction = 0.6 })
world:addEdgeShape(ground, { startX = 1, startY = 2, endX = 1, endY = 22 })
world:addEdgeShape(ground, { startX = 31, startY = 22, endX = 31, endY = 2 })
world:addPolygonShape(ground, { friction = 0.3 }, { 2, 12, 2 }, { 14, 18, 18 }) -- a ramp
table.insert(bodies, ground)

-- A paddle on a hinge, turned by the joint's motor.
local paddle = world:createEntity({}, 22, 16)
world:addBoxShape(paddle, { width = 6, height = 0.4, density = 1 })
world:activateEntity(paddle)
local hinge = world:createRevoluteJoint(ground, paddle, 22, 16,
    { enableMotor = true, motorSpeed = 1.5, maxMotorTorque = 500 })
table.insert(bodies, paddle)

local function drop(kind, x, y)
    local id = world:createEntity({ angularDamping = 0.05 }, x, y)
    if kind == "ball" then
        world:addCircleShape(id, { radius = 0.6, density = 1, restitution = 0.5, userData = "ball" })
    else
        world:addBoxShape(id, { width = 1.4, height = 1.4, density = 2, friction = 0.5, userData = "crate" })
    end
    world:activateEntity(id)
    table.insert(bodies, id)
    return id
end
for i = 1, 6 do drop(i % 2 == 0 and "ball" or "crate", 6 + i * 3, 4) end
print("physics example ready: " .. #bodies .. " bodies")

hook.add("frameUpdate", function(dt)
    world:update(math.min(dt, 1 / 30), 10)
end)

hook.add("mouseButton", function(x, y, button)
    if button == 0 then drop("ball", x / SCALE, y / SCALE) end
end)

hook.add("keyPress", function(key)
    if key == 32 then drop("crate", 8 + math.random() * 16, 3) end
    if key == 27 then brindle.exitGame() end
end)

local function drawShape(shape, r, g, b)
    if shape.type == "circle" then
        local x, y, s = shape.x * SCALE, shape.y * SCALE, shape.radius * SCALE
        video.renderRectangle(x - s * 0.7, y - s * 0.7, s * 1.4, s * 1.4, 255, r, g, b)
    elseif shape.type == "polygon" then
        local xs, ys = shape.xCoordinates, shape.yCoordinates
        for i = 1, #xs do
            local j = i % #xs + 1
            video.renderLine(xs[i] * SCALE, ys[i] * SCALE, xs[j] * SCALE, ys[j] * SCALE, 255, r, g, b)
        end
    end
end

hook.add("frameRender", function()
    video.clearScreen(30, 30, 36)
    video.renderLine(1 * SCALE, 22 * SCALE, 31 * SCALE, 22 * SCALE)
    video.renderLine(1 * SCALE, 2 * SCALE, 1 * SCALE, 22 * SCALE)
    video.renderLine(31 * SCALE, 2 * SCALE, 31 * SCALE, 22 * SCALE)
    for _, id in ipairs(bodies) do
        local touching = world:getEntityCollisionCount(id) > 0
        for _, shape in ipairs(world:getEntityShapes(id) or {}) do
            if touching then drawShape(shape, 255, 200, 90) else drawShape(shape, 120, 200, 255) end
        end
    end
    local data = world:getJointData(hinge)
    video.renderText(string.format("paddle angle %.1f   bodies %d   click: ball, SPACE: crate, ESC: quit",
                                   data.angle or 0, #bodies), 10, 10)
end)
