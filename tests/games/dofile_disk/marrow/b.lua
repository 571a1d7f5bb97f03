return "marrow/b.lua"
