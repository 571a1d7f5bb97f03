return "info.pak scripts/b.lua"
