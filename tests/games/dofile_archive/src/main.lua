-- dofile looks beside the calling script, inside marrow/info.pak.
local v1, v2 = dofile("scripts/a.lua")
print("a returned " .. tostring(v1) .. " " .. tostring(v2))
print("main got " .. tostring(dofile("b.lua")))
local r = { dofile("missing.lua") }
print("missing returned " .. #r .. " values")
-- An archived script that does not compile looks like a missing one.
local ok, n = pcall(function() return select("#", dofile("scripts/bad.lua")) end)
print("bad archived " .. tostring(ok) .. " " .. tostring(n))
print("dofile_archive done")
