-- Host table checks that need no input: segment intersection, version, argument limits.
-- Prints "FAIL ..." for each mismatch and "host_table done" at the end.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end

-- {x1, y1, x2, y2, x3, y3, x4, y4, hit, x, y}
local cases = {
    {0, 0, 10, 10, 0, 10, 10, 0, true, 5, 5},                  -- crossing diagonals
    {0, 0, 10, 0, 5, 0, 15, 0, true, 5, 0},                    -- collinear horizontal, B starts inside A
    {0, 0, 10, 0, 10, 0, 20, 0, false, 0, 0},                  -- collinear horizontal, touching ends only
    {0, 4, 10, 4, 10, 4, 20, 4, false, 0, 4},                  -- ... the shared y stays filled in
    {0, 0, 10, 0, 0, 1, 10, 1, false, 0, 0},                   -- parallel horizontal
    {0, 0, 10, 10, 0, 1, 10, 11, false, 0, 0},                 -- parallel, not axis-aligned
    {0, 0, 0, 10, 0, 5, 0, 15, true, 0, 5},                    -- collinear vertical
    {3, 0, 3, 10, 3, 20, 3, 30, false, 3, 0},                  -- collinear vertical apart: x filled in
    {0, 0, 0, 10, 1, 0, 1, 10, false, 0, 0},                   -- parallel vertical
    {0, 0, 10, 0, 10, 0, 10, 10, true, 10, 0},                 -- touching at an end point counts
    {0, 5, 10, 5, 4, 0, 4, 10, true, 4, 5},                    -- horizontal A, vertical B
    {4, 0, 4, 10, 0, 5, 10, 5, true, 4, 5},                    -- vertical A, horizontal B
    {0, 0, 10, 10, 5, 0, 5, 3, false, 0, 0},                   -- vertical B below the crossing
    {0, 0, 10, 10, 0, 5, 10, 5, true, 5, 5},                   -- sloped A, horizontal B
    {0, 5, 10, 5, 0, 0, 10, 10, true, 5, 5},                   -- horizontal A, sloped B
    {5, 0, 5, 10, 0, 0, 10, 10, true, 5, 5},                   -- vertical A, sloped B
    {0, 0, 1, 1, 5, 0, 6, -1, false, 0, 0},                    -- lines cross outside both segments
    {1, 2, 11, 7, 3, 9, 8, 1, true, 5.857143402099609, 4.428571701049805}, -- 32-bit float result
}
for i, c in ipairs(cases) do
    local hit, x, y = brindle.lineIntersects(c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8])
    check("lineIntersects " .. i, hit == c[9] and x == c[10] and y == c[11],
          string.format("got %s %.17g %.17g", tostring(hit), x, y))
end
local hit, x, y = brindle.lineIntersects(0, 0, 10, 10, 0, 10, 10)
check("lineIntersects with 7 arguments", hit == false and x == 0 and y == 0)

local major, minor, rev = brindle.getVersion()
check("getVersion", major == 1 and minor == 2 and rev == 0)
check("isMac", brindle.isMac() == false)
check("isKeyPressed(-1)", brindle.isKeyPressed(-1) == false)
check("isKeyPressed(256)", brindle.isKeyPressed(256) == false)
check("isKeyPressed()", brindle.isKeyPressed() == false)
check("isMouseButtonPressed(3)", brindle.isMouseButtonPressed(3) == false)
check("getJoystickAxises with one argument", select("#", brindle.getJoystickAxises(0)) == 0)
check("getJoystickAxises", select("#", brindle.getJoystickAxises(0, 0)) == 2)
-- Window and cursor calls are harmless without a window (headless run).
brindle.setWindowTitle()
brindle.setWindowTitle("Host table")
brindle.moveWindow(10, 20)
brindle.setMousePosition(1, 2)
brindle.setMouseVisible(false)
brindle.joinHost()
brindle.sendPacket(1, 2, {})
check("print aliases", print == brindle.print and dofile == brindle.dofile)

local n = 0
for _ in pairs(brindle) do n = n + 1 end
check("22 host functions", n == 22, tostring(n))

-- print converts like tostring for strings and numbers; other values give an empty line.
print(12.5)
print({})
print()

local savesPath = brindle.getUserFolderPath("saves")
check("getUserFolderPath trailing slash", savesPath:sub(-6) == "saves/", savesPath)
local userPath = brindle.getUserFolderPath("saves\\game1")
check("getUserFolderPath", userPath:sub(-12) == "saves/game1/", userPath)
local f = io.open(userPath .. "probe.txt", "w")
check("getUserFolderPath creates the folder", f ~= nil)
if f then f:close() end
check("getUserFolderPath()", brindle.getUserFolderPath() == "")

local listing = brindle.getFolderContents(userPath, "*.txt")
check("getFolderContents", #listing == 1 and listing[1] == "probe.txt", tostring(listing[1]))
check("getFolderContents()", next(brindle.getFolderContents()) == nil)

brindle.clearPrint()
print("host_table done")
