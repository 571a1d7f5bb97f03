-- dofile looks beside the calling script.
local v1, v2 = dofile("scripts/a.lua")
print("a returned " .. tostring(v1) .. " " .. tostring(v2))
print("main got " .. tostring(dofile("b.lua")))
local r = { dofile("missing.lua") }
print("missing returned " .. #r .. " values")
local ok, err = pcall(dofile, "scripts/bad.lua")
print("bad raised " .. tostring(not ok) .. " " .. tostring(err):match("bad%.lua:%d+:") )
print("dofile_disk done")
