-- The first frameUpdate finds no hook list, so the host never calls frameUpdate again, even
-- after a hook is attached in the first frameRender.
local renders = 0
hook.add("frameRender", function()
    renders = renders + 1
    if renders == 1 then
        hook.add("frameUpdate", function() print("late update ran") end)
    end
    if renders <= 3 then
        print("render " .. renders)
    end
end)
-- A keyPress hook added before the first key press does get key presses; a mouseButton hook
-- added after the first press never does.
hook.add("keyPress", function(key)
    print("key " .. key)
    hook.add("mouseButton", function() print("late mouse ran") end)
end)
