-- require of game modules from marrow/info.pak. Prints "FAIL ..." per mismatch and
-- "require_archive done" at the end.
local function check(name, cond, detail)
    if not cond then print("FAIL " .. name .. (detail and (": " .. detail) or "")) end
end
local enemies = require("enemies")
check("module value", type(enemies) == "table" and enemies.count == 3)
check("loaded once", require("enemies") == enemies)
local path = require("ai.path")
check("dotted name is a subfolder", path.name == "ai/path")
check("a module's dofile is relative to it", path.helper == "ai helper")
check("archived chunks are named like dofile's", path.source == "@marrow/ai/path.lua", path.source)
local ok, err = pcall(require, "missing")
check("missing module raises", not ok)
check("the error names the archive place", tostring(err):find("marrow/info.pak/missing.lua", 1, true) ~= nil,
      tostring(err))
print("require_archive done")
