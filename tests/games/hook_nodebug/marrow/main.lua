-- Without the debug library the error text is the bare message, no traceback.
debug = nil
hook.add("frameUpdate", function()
    error("update broke")
end)
