-- require of game modules from marrow/ on disk. Prints "FAIL ..." per mismatch and
-- "require_disk done" at the end.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end
local enemies = require("enemies")
check("module value", type(enemies) == "table" and enemies.count == 3)
check("loaded once", require("enemies") == enemies and enemies.loads == 1)
local path = require("ai.path")
check("dotted name is a subfolder", path.name == "ai/path")
check("a module's dofile is relative to it", path.helper == "ai helper")
local ok, err = pcall(require, "nowhere.missing")
check("missing module raises", not ok)
err = tostring(err)
check("the error names the disk place", err:find("marrow/nowhere/missing.lua", 1, true) ~= nil, err)
check("the error names the archive place", err:find("marrow/info.pak/nowhere/missing.lua", 1, true) ~= nil, err)
ok, err = pcall(require, "broken")
check("a module that does not compile says so", not ok and tostring(err):find("broken.lua:2:", 1, true) ~= nil,
      tostring(err))
ok, err = pcall(require, "..secret")
check("names that leave the game folder are refused", not ok and tostring(err):find("no game module", 1, true) ~= nil,
      tostring(err))
print("require_disk done")
