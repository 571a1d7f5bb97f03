-- A finalizer that raises while the engine sets up a GUI callback or a hook call: F1 arms it
-- as the last thing the keyPress hook does, so the engine's next allocation (the GUI events of
-- the click that follows, or the next hook call) runs it. The error is reported, the game
-- goes on: frames keep coming and clicks keep reaching onClick. Two more buttons overflow the
-- stack in their onClick, through Lua calls and through the engine (a click that clicks
-- itself): the error names the callback and the place.
dofile("bomb.lua")

local frames, clicks = 0, 0

hook.add("gameInit", function()
    button = gui.createComponent("button", nil, "target")
    button:setRelativePosition(10, 10, 50, 20)
    button.onClick = function(self)
        clicks = clicks + 1
        print("clicked " .. clicks)
    end

    local function deeper(n)
        return deeper(n + 1) + 1
    end
    deep = gui.createComponent("button", nil, "deep")
    deep:setRelativePosition(10, 40, 50, 20)
    deep.onClick = function(self)
        deeper(1)
    end

    echo = gui.createComponent("button", nil, "echo")
    echo:setRelativePosition(10, 70, 50, 20)
    echo.onClick = function(self)
        self:fakeButtonClick()
    end
end)

hook.add("frameUpdate", function(dt)
    frames = frames + 1
    print("frame " .. frames)
end)

hook.add("keyPress", function(key)
    if key == 112 then
        armFinalizer("finalizer boom")
    end
end)
