-- The GUI as a player meets it: tests/script/GuiPlayerTest.cpp builds components with Lua run
-- in the game, clicks and types through the device and reads what the callbacks print.
function W(s) return WChar(s) end

function place(c, x, y, w, h)
    c:setRelativePosition(x, y, w, h)
    return c
end

-- Keys the game itself sees (the GUI did not take them).
hook.add("keyPress", function(key) print("game keyPress " .. key) end)

-- A click faked while main.lua runs, and another in gameInit, run their onClick like later ones.
early = gui.createComponent("button", nil, "early")
function early:onClick() print("onClick early in main.lua") end
early:fakeButtonClick()

hook.add("gameInit", function()
    local init = gui.createComponent("button", nil, "init")
    function init:onClick() print("onClick init in gameInit") end
    init:fakeButtonClick()
    gui.removeComponent(early)
    gui.removeComponent(init)
    print("gui_player ready")
end)
