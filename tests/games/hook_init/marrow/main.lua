-- A frameUpdate hook attached while gameInit runs receives every frame update.
local updates = 0
hook.add("gameInit", function()
    print("gameInit ran")
    hook.add("frameUpdate", function(dt)
        updates = updates + 1
        if updates <= 3 then
            print("update " .. updates .. " dt>0 " .. tostring(dt > 0))
        end
    end)
end)
hook.add("gameClose", function() print("gameClose ran") end)
