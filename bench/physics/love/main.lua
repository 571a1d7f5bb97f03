-- The box pile of the physics benchmark in love.physics: a container of a floor and two walls
-- and N unit boxes in a grid above it, stepped 600 times at 1/60 s with 10 velocity and 10
-- position iterations. Prints "love boxes=N steps=600 seconds=S steps_per_second=R touching=C awake=A", the last two
-- counted after the timing: touching contacts and awake dynamic bodies at the end.
function love.load(args)
    local n = tonumber(args[1]) or 500
    local steps = tonumber(args[2]) or 600
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, 10, true)
    local cols = math.floor(math.sqrt(n) * 0.8)
    local width = cols * 1.2
    local function static_box(x, y, w, h)
        local b = love.physics.newBody(world, x, y, "static")
        local f = love.physics.newFixture(b, love.physics.newRectangleShape(w, h), 0)
        f:setFriction(0.2)
    end
    static_box(0, 1, width + 2, 2)
    static_box(-width / 2 - 0.5, -60, 1, 120)
    static_box(width / 2 + 0.5, -60, 1, 120)
    for i = 0, n - 1 do
        local row, col = math.floor(i / cols), i % cols
        local x = -width / 2 + 0.6 + col * 1.2 + (row % 2) * 0.3 + (i % 7) * 0.01
        local y = -1 - row * 1.1
        local b = love.physics.newBody(world, x, y, "dynamic")
        local f = love.physics.newFixture(b, love.physics.newRectangleShape(1, 1), 1)
        f:setFriction(0.2)
    end
    -- Process CPU time, like the native side: the machine is shared, wall time is noisy.
    local t0 = os.clock()
    for i = 1, steps do
        world:update(1 / 60, 10, 10)
    end
    local t = os.clock() - t0
    local touching, awake = 0, 0
    for _, c in ipairs(world:getContacts()) do
        if c:isTouching() then touching = touching + 1 end
    end
    for _, b in ipairs(world:getBodies()) do
        if b:getType() == "dynamic" and b:isAwake() then awake = awake + 1 end
    end
    print(string.format("love boxes=%d steps=%d seconds=%.4f steps_per_second=%.2f touching=%d awake=%d",
        n, steps, t, steps / t, touching, awake))
    io.stdout:flush()
    love.event.quit(0)
end
