-- print is gone and every read of a missing global raises: the error screen of the failing
-- hook still reaches the console.
hook.add("frameUpdate", function()
    error("update broke")
end)
print = nil
setmetatable(_G, {__index = function() error("no such global") end})
