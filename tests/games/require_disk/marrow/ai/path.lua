return { name = "ai/path", helper = dofile("helper.lua") }
