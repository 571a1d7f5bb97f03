-- A game that does not compile: the message stays on screen until CTRL+R.
hook.add("gameInit", function()
    print("never"
end)
