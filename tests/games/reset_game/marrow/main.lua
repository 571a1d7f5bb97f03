-- brindle.resetGame starts the script afresh at the end of the frame. A marker file in
-- $USERDATA$ makes only the first run ask for it.
print("start")
local marker = io.open("reset.marker", "r")
local first = marker == nil
if marker then marker:close() end
hook.add("frameUpdate", function()
    if first then
        first = false
        io.open("reset.marker", "w"):close()
        brindle.resetGame()
        print("after resetGame")
    end
end)
hook.add("gameClose", function() print("gameClose") end)
