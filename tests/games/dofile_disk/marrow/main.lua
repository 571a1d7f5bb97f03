-- dofile looks beside the calling script.
local v1, v2 = dofile("scripts/a.lua")
print("a returned " .. tostring(v1) .. " " .. tostring(v2))
print("main got " .. tostring(dofile("b.lua")))
local r = { dofile("missing.lua") }
print("missing returned " .. #r .. " values")
-- (Called from a Lua function, not as a tail call: called by pcall directly or by a tail
-- call, the caller would be C or gone, without a folder.)
local ok, err = pcall(function() local r = dofile("scripts/bad.lua"); return r end)
print("bad raised " .. tostring(not ok) .. " " .. tostring(err):match("bad%.lua:%d+:") )
print("dofile_disk done")
