-- The Physics class as a game uses it: ids, joints, a resting pile stepped once per frame,
-- sensors, a one-way platform, ray casts, joint limits and shape filters.
-- Prints "FAIL ..." for each mismatch and "physics_world done" once every check has run.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end
local function near(a, b, eps) return a ~= nil and b ~= nil and math.abs(a - b) <= (eps or 1e-4) end

-- Entity ids: lowest free first.
do
    local p = Physics()
    check("ids 1 2 3", p:createEntity({}) == 1 and p:createEntity({}) == 2 and p:createEntity({}) == 3)
    p:deleteEntity(2)
    check("freed id 2 is reused", p:createEntity({}) == 2)
    check("then 4", p:createEntity({}) == 4)
    check("no table gives -1", p:createEntity() == -1)
    local x, y = p:getEntityPosition(1)
    check("default position", x == 0 and y == 0)
end

-- Joint ids are never reused.
do
    local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
    local a, b = p:createEntity({}, 0, 0), p:createEntity({}, 2, 0)
    p:addCircleShape(b, {radius = 0.5, density = 1})
    p:activateEntity(b)
    local j1 = p:createRevoluteJoint(a, b, 1, 0)
    p:deleteJoint(j1)
    local j2 = p:createDistanceJoint(a, b, 0, 0, 2, 0)
    check("joint ids", j1 == 1 and j2 == 2, tostring(j1) .. " " .. tostring(j2))
    check("deleted joint has no data", select("#", p:getJointData(1)) == 0)
    check("joint with an unknown entity", p:createPrismaticJoint(a, 99) == nil)
end

-- Sensor: a sensor point, no collision; the collision list is an empty table.
do
    local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
    local zone = p:createEntity({}, 0, 0)
    p:addBoxShape(zone, {width = 4, height = 4, isSensor = true, userData = "zone"})
    local ball = p:createEntity({}, 0.5, 0.5)
    p:addCircleShape(ball, {radius = 0.5, density = 1})
    p:activateEntity(ball)
    p:setEntityGravityEnable(ball, false)
    p:update(1 / 60, 10)
    p:update(1 / 60, 10)
    local c = p:getEntityCollisions(ball)
    check("sensor is no collision", type(c) == "table" and #c == 0 and p:getEntityCollisionCount(ball) == 0)
    local s = p:getEntitySensorPoints(ball)
    check("one sensor point", #s == 1 and s[1].id == zone and s[1].userData == "zone")
    local x, y, nx, ny, id, ud = p:getEntitySensorPoint(ball, 1)
    check("sensor point values", id == zone and ud == "zone" and math.abs(x) <= 2 and math.abs(y) <= 2)
end

-- One-way platform: its normal (dy, -dx) of a left-to-right edge points up (-y).
do
    local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
    local floor = p:createEntity({}, 0, 0)
    p:addEdgeShape(floor, {startX = -5, startY = 0, endX = 5, endY = 0, userData = "platform"})
    local faller = p:createEntity({}, -2, -3)
    p:addBoxShape(faller, {width = 1, height = 1, density = 1})
    p:activateEntity(faller)
    for i = 1, 120 do p:update(1 / 60, 10) end
    local x, y = p:getEntityPosition(faller)
    check("falling body lands on the platform", near(y, -0.5, 0.05), tostring(y))
    local cx, cy, nx, ny, id, ud = p:getEntityCollision(faller, 1)
    check("and touches it", id == floor and ud == "platform" and near(ny, 1, 1e-3))

    local riser = p:createEntity({}, 2, 3)
    p:addBoxShape(riser, {width = 1, height = 1, density = 1})
    p:activateEntity(riser)
    p:setEntityGravityEnable(riser, false)
    p:setEntitySpeed(riser, 0, -6)
    for i = 1, 90 do p:update(1 / 60, 10) end
    x, y = p:getEntityPosition(riser)
    check("rising body passes the platform", y < -5, tostring(y))
end

-- Ray casts: always seven results.
do
    local p = Physics()
    local wall = p:createEntity({}, 10, 0)
    p:addBoxShape(wall, {width = 2, height = 2, userData = "wall"})
    local r = {p:raycastPoints(3, 3, 3, 3)}
    check("equal ends give seven results", select("#", p:raycastPoints(3, 3, 3, 3)) == 7)
    check("false and six nils", r[1] == false and r[2] == nil and r[3] == nil and r[4] == nil
        and r[5] == nil and r[6] == nil and r[7] == nil)
    local hit, x, y, nx, ny, ud, id = p:raycastDirection(0, 0, 0)
    check("direction hit", hit == true and near(x, 9) and near(y, 0) and nx == -1 and ny == 0
        and ud == "wall" and id == wall)
    check("filtered miss", p:raycastPoints(0, 0, 20, 0, false, 0xFFFF, 2) == false)
end

-- Joint limits: lowerAngle above 0 becomes 0.
do
    local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
    local a, b = p:createEntity({}, 0, 0), p:createEntity({}, 1, 0)
    p:addBoxShape(b, {density = 1})
    p:activateEntity(b)
    local j = p:createRevoluteJoint(a, b, 1, 0, {lowerAngle = 0.5, upperAngle = 1, enableLimit = true,
        enableMotor = true, motorSpeed = -1, maxMotorTorque = 1000})
    for i = 1, 60 do p:update(1 / 60, 10) end
    -- With a lower limit of 0.5 the joint would be pushed up to 0.5; with 0 the motor holds it at 0.
    local d = p:getJointData(j)
    check("lowerAngle 0.5 is used as 0", d.type == "revolute" and math.abs(d.angle) < 0.02, tostring(d.angle))
end

-- Two boxes resting on each other, stepped once per frame; shape filters afterwards.
local world = Physics(-1000, -1000, 1000, 1000, 0, 10)
local ground = world:createEntity({}, 0, 5)
world:addBoxShape(ground, {width = 20, height = 1, userData = "ground"})
local crate = world:createEntity({}, 0, 3.9)
world:addBoxShape(crate, {width = 1, height = 1, density = 1, userData = "crate"})
world:activateEntity(crate)
local frames = 0

local function checkResting()
    local g, c = world:getEntityCollisions(ground), world:getEntityCollisions(crate)
    check("one collision each", g and c and #g == 1 and #c == 1)
    if not (g and c and #g == 1 and #c == 1) then return end
    g, c = g[1], c[1]
    check("each other's ids", g.id == crate and c.id == ground)
    check("each other's user data", g.userData == "crate" and c.userData == "ground")
    check("opposite normals", near(g.nx, -c.nx, 1e-6) and near(g.ny, -c.ny, 1e-6) and near(c.ny, 1, 1e-3))
    check("contact on the ground's top", near(c.y, 4.5, 0.02), tostring(c.y))
    check("resting impulse", c.impulse > 0)
end

hook.add("frameUpdate", function(dt)
    frames = frames + 1
    world:update(1 / 60, 10)
    if frames == 120 then
        checkResting()
        check("filters for an unknown entity", world:setEntityShapeFilters(99, nil) == false)
        check("filters with only an id and nil", world:setEntityShapeFilters(crate, nil) == true)
    elseif frames == 180 then
        local x, y = world:getEntityPosition(crate)
        check("a crate that collides with nothing falls through", y > 6 and
            world:getEntityCollisionCount(crate) == 0, tostring(y))
        print("physics_world done")
    end
end)
