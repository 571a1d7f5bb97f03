-- The objects the warning cases of tests/script/ScriptWarningsTest.cpp call on; the cases
-- themselves are chunks the test runs.
world = Physics()
entity = world:createEntity({}, 0, 0)
button = gui.createComponent("button")
-- Every value a call returned, joined with ",": the test compares it with what the call
-- returns without any warning.
function results(...)
    local out = {}
    for i = 1, select("#", ...) do
        out[i] = tostring((select(i, ...)))
    end
    return table.concat(out, ",")
end
print("script_warnings ready")
