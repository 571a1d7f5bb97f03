-- A run-time error at the top level of main.lua: the error screen with a traceback.
local function setUp()
    local level = nil
    return level.name -- indexes nil
end
hook.add("gameInit", function() print("never") end)
setUp()
