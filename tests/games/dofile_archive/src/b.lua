return "info.pak b.lua"
