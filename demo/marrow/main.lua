-- Marrow demo game.
print("Marrow demo starting")

-- ESC ends the game (through the normal path, so gameClose runs).
hook.add("keyPress", function(key)
    if key == 27 then
        brindle.exitGame()
    end
end)

hook.add("gameClose", function()
    print("Marrow demo closing")
end)
