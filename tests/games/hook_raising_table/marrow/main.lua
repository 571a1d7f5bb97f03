-- The hook registry is replaced by a table that raises on every read: the host's read of
-- hook.call must not end the process.
print("main ran")
hook = setmetatable({}, {__index = function() error("hook table broke") end})
