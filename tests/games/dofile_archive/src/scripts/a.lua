print("a got " .. tostring(dofile("b.lua")))
return 1, "two"
