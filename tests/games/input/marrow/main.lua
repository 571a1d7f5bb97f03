-- Input callbacks and the input queries of the host table.
hook.add("keyPress", function(key)
    print("keyPress " .. key .. " down " .. tostring(brindle.isKeyPressed(key)))
end)
hook.add("keyCharacter", function(c) print("keyCharacter " .. c) end)
hook.add("mouseButton", function(x, y, button, count)
    print(string.format("mouseButton %d %d %d %d left %s", x, y, button, count,
                        tostring(brindle.isMouseButtonPressed(0))))
end)
-- Only the release has a hook: the press, delivered first, finds no list and switches both
-- joystick callbacks off.
hook.add("joystickButtonReleased", function(j, b) print("joystick released " .. j .. " " .. b) end)

local last = ""
hook.add("frameUpdate", function()
    local x, y = brindle.getMousePosition()
    local state = string.format("mouse at %d %d, A %s, left %s", x, y,
                                brindle.isKeyPressed(65) and "down" or "up",
                                brindle.isMouseButtonPressed(0) and "down" or "up")
    if state ~= last then
        print(state)
        last = state
    end
end)
