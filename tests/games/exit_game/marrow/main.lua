-- brindle.exitGame ends the game after the current frame; gameClose still runs.
local n = 0
hook.add("frameUpdate", function()
    n = n + 1
    print("update " .. n)
    if n == 2 then
        brindle.exitGame()
        print("after exitGame")
    end
end)
hook.add("gameClose", function() print("gameClose") end)
