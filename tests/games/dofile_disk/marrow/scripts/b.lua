return "marrow/scripts/b.lua"
