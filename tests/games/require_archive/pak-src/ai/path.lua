return { name = "ai/path", helper = dofile("helper.lua"), source = debug.getinfo(1, "S").source }
