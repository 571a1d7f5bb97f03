-- A failing frameRender hook shows the error screen once and is switched off; frame updates
-- go on.
local updates = 0
hook.add("frameUpdate", function()
    updates = updates + 1
    if updates <= 3 then
        print("update " .. updates)
    end
end)
hook.add("frameRender", function()
    error("render broke")
end)
-- A nil entry is reported and removed; the next entry of the list still runs.
hook.add("gameInit", false)
hook.add("gameInit", function() print("second init hook ran") end)
-- hook.remove takes out exactly the entry given.
local removed = function() print("removed hook ran") end
local kept = function() print("kept hook ran") end
hook.add("keyPress", removed)
hook.add("keyPress", kept)
hook.remove("keyPress", removed)
hook.remove("keyPress", function() end) -- not in the list: nothing changes
