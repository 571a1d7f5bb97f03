-- A finalizer that raises at the next allocation anywhere once armed. Each finalizer run plants
-- a successor, so the collector always has one pending; armFinalizer makes the collector run a
-- whole cycle (finalizers included) at the next allocation check after it returns, whoever
-- allocates then: the engine pushing arguments, building a table or looking up a handler.
-- The armed finalizer disarms itself, puts the collector back to its defaults and raises
-- `message` once. Also loaded by the C++ tests that drive the libraries in a bare state.
local function plant(message)
    local p = newproxy(true)
    getmetatable(p).__gc = function()
        if finalizerArmed then
            finalizerArmed = false
            collectgarbage("setpause", 200)
            collectgarbage("setstepmul", 200)
            error(finalizerMessage, 0)
        end
        plant()
    end
end

finalizerArmed = false
finalizerMessage = ""

function armFinalizer(message)
    finalizerMessage = message
    plant()
    collectgarbage("setpause", 0)
    collectgarbage("setstepmul", 1000000)
    collectgarbage("collect") -- runs the pending one unarmed; its successor waits for the next cycle
    finalizerArmed = true     -- an existing global: setting it allocates nothing
end
