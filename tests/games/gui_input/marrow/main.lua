-- Components at fixed places; tests/script/GuiLibraryTest.cpp clicks and types into them
-- through the device and reads what the callbacks print.
local function W(s) return WChar(s) end

local function place(c, x, y, w, h)
    c:setRelativePosition(x, y, w, h)
    return c
end

-- Every callback prints its name, the component's name and the arguments after self.
local function report(name, callback)
    return function(self, ...)
        local args = { ... }
        for i = 1, select("#", ...) do args[i] = tostring(args[i]) end
        print(callback .. " " .. name .. " self=" .. tostring(self == _G[name]) .. " args=" .. table.concat(args, ","))
    end
end

hook.add("gameInit", function()
    button = place(gui.createComponent("button", nil, "button"), 10, 10, 50, 20)
    button:setText(W("OK"))
    button.onClick = report("button", "onClick")

    edit = place(gui.createComponent("editbox", nil, "edit"), 10, 50, 100, 20)
    edit.onApply = function(self) print("onApply edit text=" .. self:getText():toString()) end
    edit.onChange = function(self) print("onChange edit text=" .. self:getText():toString()) end

    check = place(gui.createComponent("checkbox", nil, "check"), 10, 80, 20, 20)
    check.onChange = function(self) print("onChange check checked=" .. tostring(self:isChecked())) end

    list = place(gui.createComponent("listbox", nil, "list"), 120, 10, 100, 100)
    for _, item in ipairs({ "one", "two", "three" }) do list:addTextItem(W(item)) end
    list:setSelectable(true)
    list:setSelected(-1)
    list.onChange = function(self) print("onChange list selected=" .. self:getSelected()) end
    list.onRepeat = function(self) print("onRepeat list selected=" .. self:getSelected()) end

    area = place(gui.createComponent("clickarea", nil, "area"), 230, 10, 80, 80)
    area.onClick = report("area", "onClick")

    silent = place(gui.createComponent("button", nil, "silent"), 10, 110, 50, 20)
    silent.onClick = "not a function"

    broken = place(gui.createComponent("button", nil, "broken"), 10, 140, 50, 20)
    broken.onClick = function(self) error("broken button") end

    -- Removes itself from its own callback: the removal waits for the end of the frame.
    doomed = place(gui.createComponent("button", nil, "doomed"), 70, 110, 40, 20)
    doomed.onClick = function(self)
        self:remove()
        print("doomed removed in callback, still there=" .. tostring(self:isVisible()))
    end

    tabs = place(gui.createComponent("tabrow", nil, "tabs"), 10, 200, 200, 30)
    tabs:addTab(W("one")); tabs:addTab(W("two"))
    tabs.onTabClosed = report("tabs", "onTabClosed")

    -- An invisible window hides its visible label from the hit test.
    hidden = place(gui.createComponent("window", nil, "hidden"), 230, 150, 80, 80)
    local label = place(gui.createComponent("label", hidden, "hiddenLabel"), 5, 5, 40, 20)
    print("hit visible window=" .. tostring(gui.isElementAt(240, 160)))
    hidden:setVisible(false)
    print("hit invisible window=" .. tostring(gui.isElementAt(240, 160)) .. " label visible=" .. tostring(label:isVisible()))
    print("hit background=" .. tostring(gui.isElementAt(220, 235)))
end)

local frame = 0
hook.add("frameUpdate", function(dt)
    frame = frame + 1
    if doomed then
        print("frame " .. frame .. " doomed alive=" .. tostring(doomed:isVisible() ~= nil))
    end
end)
