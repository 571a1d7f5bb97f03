-- Polygon checks print through the script's print; the test reads the console. Each call is
-- announced first so the test can tell which message belongs to which outline.
local p = Physics()
local e = p:createEntity({})
local big = {}
for i = 1, 100 do big[i] = i end
local cases = {
    {"mismatch", {0, 1, 0}, {0, 0, 1, 1}},
    {"count", {0, 1}, {0, 0}},
    {"nine", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"hundred", big, big},
    {"close", {0, 1e-8, 1}, {0, 0, 1}},
    {"clockwise square", {0, 0, 1, 1}, {0, 1, 1, 0}},
    {"flat corner", {-100, 0, 100, 0}, {0, -0.2, 0, 50}},
    {"square", {0, 1, 1, 0}, {0, 0, 1, 1}},
}
for _, c in ipairs(cases) do
    print("case " .. c[1])
    print("result " .. tostring(p:addPolygonShape(e, {density = 1}, c[2], c[3])))
end
-- Messages also reach a print that the game has replaced.
local captured
local original = print
print = function(text) captured = text end
p:addPolygonShape(e, {}, {0, 1}, {0, 1})
print = original
print("captured " .. tostring(captured))
print("shapes " .. #p:getEntityShapes(e))
print("physics_polygons done")
