-- The gui table and component methods without input: results, kinds, argument rules and
-- bad arguments. Prints FAIL <what> per mismatch and "gui_api done" at the end.
local function W(s) return WChar(s) end
local function check(cond, what) if not cond then print("FAIL " .. what) end end
local function count(...) return select("#", ...) end

hook.add("gameInit", function()
    -- Unknown type names print a message and give nothing.
    check(count(gui.createComponent("slider")) == 0, "unknown type gives nothing")
    check(count(gui.createComponent()) == 0, "no arguments give nothing")

    -- Every type of the table creates a component (kinds not built yet give nothing).
    local types = { "label", "button", "checkbox", "combobox", "radiolist", "editbox", "window", "frame", "dframe",
                    "layout", "tabrow", "listbox", "vscroll", "hscroll", "clickarea", "modal" }
    local made = {}
    for _, t in ipairs(types) do
        made[t] = gui.createComponent(t, nil, t)
        check(type(made[t]) == "table", "createComponent " .. t)
    end

    -- Initial rectangles.
    local function rect(c) return table.concat({ c:getRelativePosition() }, ",") end
    check(rect(made.label) == "0,0,10,10", "label rectangle " .. rect(made.label))
    check(rect(made.editbox) == "0,0,100,10", "editbox rectangle " .. rect(made.editbox))
    check(rect(made.listbox) == "0,0,100,100", "listbox rectangle " .. rect(made.listbox))
    check(rect(made.modal) == "0,0,320,240", "modal covers the screen " .. rect(made.modal))

    -- Positions, sizes, flags.
    local b = made.button
    b:setRelativePosition(5, 6, 30, 20)
    check(rect(b) == "5,6,30,20", "setRelativePosition")
    check(b:hasBeenResized() == true and b:hasBeenResized() == false, "hasBeenResized clears")
    b:setWidth(40); b:setHeight(25)
    check(rect(b) == "5,6,40,25", "setWidth/setHeight keep x and y")
    b:move(1, 2)
    check(rect(b) == "6,8,40,25", "move")
    b:moveTo(0, 0)
    check(rect(b) == "0,0,40,25", "moveTo")
    b:setRelativePosition(1, 2)
    check(rect(b) == "0,0,40,25", "setRelativePosition needs 4")
    b:setVisible(false); check(b:isVisible() == false, "setVisible")
    b:setVisible(); check(b:isVisible() == false, "setVisible needs 1")
    b:setVisible(true)
    b:setReportOnDraw(2); check(b:doesReportOnDraw() == true, "doesReportOnDraw 2")
    b:setReportOnDraw(0); check(b:doesReportOnDraw() == false, "doesReportOnDraw 0")
    b:setRiver("br tab"); check(b:getRiver() == "br tab", "river")

    -- Texts are WChar objects.
    b:setText(W("Play"))
    check(b:getText():toString() == "Play", "getText")
    check(not pcall(b.setText, b, "plain string"), "setText with a string raises")
    check(not pcall(b.setText, b, {}), "setText with a table raises")

    -- A method on a kind outside its column does nothing and returns nothing.
    check(count(b:setChecked(true)) == 0, "setChecked on a button")
    check(count(b:isChecked()) == 0, "isChecked on a button")
    check(count(made.label:getPos()) == 0, "getPos on a label")

    -- Override colour: set as alpha, red, green, blue, read back with blue before green.
    local l = made.label
    l:setTextColor(255, 10, 20, 30)
    check(table.concat({ l:getOverrideColor() }, ",") == "255,10,30,20", "getOverrideColor order")
    -- UTF-8 and Latin-1 spellings of the same text are the same text in the GUI.
    l:setText(W("Caf\195\169"), true)
    local _, _, utf8Width = l:getRelativePosition()
    check(l:getText():toString() == "Caf\195\169", "UTF-8 label text comes back as UTF-8")
    l:setText(W("Caf\233"), true)
    local _, _, latin1Width = l:getRelativePosition()
    check(l:getText():toString() == "Caf\195\169", "Latin-1 label text comes back as UTF-8")
    check(utf8Width == latin1Width and utf8Width > 0,
          "both spellings measure the same: " .. tostring(utf8Width) .. " " .. tostring(latin1Width))
    l:setText(W("Hello"), true)
    local _, _, w, h = l:getRelativePosition()
    local pw, ph = l:getPreferredSize()
    check(w == pw and h == ph, "setText with pack sizes the label to its text")

    -- Kind-specific methods.
    local c = made.checkbox
    c:setChecked(true); check(c:isChecked() == true, "setChecked")
    local s = made.hscroll
    s:setMax(40); s:setPos(50); check(s:getPos() == 40, "scroll position limited to max")
    local list = made.listbox
    list:addTextItem(W("a")); list:addTextItem(W("b"))
    check(list:getItemCount() == 2, "list item count")
    check(list:getTextItem(1):toString() == "b", "getTextItem")
    check(count(list:getTextItem(5)) == 0, "getTextItem of a bad index")
    list:removeItem(0); check(list:getItemCount() == 1, "removeItem")
    list:clear(); check(list:getItemCount() == 0, "clear")
    local r = made.radiolist
    r:addRadioButton(W("x")); r:addRadioButton(W("y"))
    r:setSelection(1); check(r:getSelection() == 1, "radio selection")
    r:setSelection(); check(r:getSelection() == -1, "radio selection default -1")
    local e = made.editbox
    e:setMaxLength(5); check(e:getMaxLength() == 5, "max length")
    e:setText(W("toolong")); e:setMaxLength(3)
    check(e:getText():toString() == "too", "a shorter max length cuts the text")

    local combo = made.combobox
    check(combo:addTextItem(W("x")) == 0 and combo:addTextItem(W("y")) == 1, "combo addTextItem gives the index")
    combo:setSelected(1)
    check(combo:getSelected() == 1 and combo:getItemCount() == 2, "combo selection")
    check(combo:getTextItem(1):toString() == "y" and count(combo:getTextItem(9)) == 0, "combo getTextItem")
    local tabs = made.tabrow
    check(tabs:addTab(W("a")) == 0 and tabs:addTab(W("b"), false) == 1, "addTab gives the index")
    check(tabs:getTabCount() == 2 and tabs:getTabCaption(1):toString() == "b", "tab count and caption")
    check(tabs:getTabCaption(7):toString() == "", "caption of a bad tab is empty")
    tabs:setActiveTab(1); check(tabs:getActiveTab() == 1, "setActiveTab")
    tabs:highlightTab(0); tabs:setHighlightColor(255, 1, 2, 3); tabs:setTextColor(255, 0, 0, 0)
    local frame = made.dframe
    frame:addMenuOption(W("Reset"), 7); frame:setResizable(true, 50, 40); frame:setResizable(false)
    frame:setLockable(true); frame:setLocked(true); frame:setFadeable(false); frame:setHideable(false)
    frame:setMenuVisible(true); frame:stopDragging(); frame:sortVertically()
    check(count(frame:addTab(W("x"))) == 0, "addTab on a detachable frame")

    -- Layouts arrange their children.
    local lay = made.layout
    lay:setRelativePosition(0, 0, 100, 40)
    local k1 = gui.createComponent("button", lay); k1:setRelativePosition(0, 0, 20, 20)
    local k2 = gui.createComponent("button", "layout"); k2:setRelativePosition(0, 0, 30, 20)
    lay:sortHorizontally(5)
    check(table.concat({ k1:getRelativePosition() }, ",") == "5,10,20,20", "sortHorizontally first")
    check(table.concat({ k2:getRelativePosition() }, ",") == "30,10,30,20", "sortHorizontally second (parent by name)")
    check(table.concat({ lay:getContentArea() }, ",") == "0,0,100,40", "getContentArea")

    -- removeComponent counts the wrapped descendants.
    local win = gui.createComponent("window", nil, "win")
    gui.createComponent("label", win)
    gui.createComponent("label", "win")
    check(gui.removeComponent("win") == 3, "removeComponent of a window with two labels")
    check(gui.removeComponent("win") == 0, "removeComponent of an unknown name")
    check(count(win:getText()) == 0, "a removed component does nothing")
    check(gui.removeComponent(made.layout) == 3, "removeComponent by object")

    -- A parent name nobody has, or a removed parent, puts the component in the root.
    local host = gui.createComponent("window", nil, "host")
    host:setRelativePosition(100, 100, 80, 60)
    local function absoluteX(c) return (c:getAbsolutePosition()) end
    local inHost = gui.createComponent("label", "host", "inHost")
    local orphan = gui.createComponent("label", "nosuch", "orphan")
    inHost:setRelativePosition(5, 5, 10, 10); orphan:setRelativePosition(5, 5, 10, 10)
    check(absoluteX(inHost) == 105 and absoluteX(orphan) == 5, "a missing parent name means the root")
    gui.removeComponent(host)
    local late = gui.createComponent("label", host, "late")
    check(type(late) == "table", "a removed parent still creates")
    late:setRelativePosition(5, 5, 10, 10)
    check(absoluteX(late) == 5, "a removed parent means the root")

    -- Bad arguments: errors or nothing, never a crash. Every method of every kind, and of a
    -- removed component, with each bad value in every place (nil included: the list is walked
    -- by number, not with ipairs).
    local bad, nbad = { {}, nil, print, 3, "x", true, -1, 1e300, W("w") }, 9
    local targets = {}
    for _, t in ipairs(types) do targets[#targets + 1] = made[t] end
    targets[#targets + 1] = host
    for i = 1, nbad do
        local v = bad[i]
        pcall(gui.createComponent, "button", v, v)
        pcall(gui.createComponent, v, v, v)
        pcall(gui.removeComponent, v)
        pcall(gui.setSkin, v); pcall(gui.setFont, v)
        pcall(gui.setSkinColor, v, v, v, v, v)
        pcall(gui.setSkinConstant, v, v)
        pcall(gui.isElementAt, v, v)
        for _, c in ipairs(targets) do
            for name, method in pairs(c) do
                if type(method) == "function" and name ~= "remove" then
                    pcall(method, c, v, v, v, v, v)
                    pcall(method, c)
                    pcall(method, v)
                end
            end
        end
    end
    check(count(host:getText()) == 0 and count(host:isVisible()) == 0, "a removed component still does nothing")
    check(not pcall(gui.setSkinColor, 1, 2), "setSkinColor needs all five")
    gui.setSkinColor(3, 255, 1, 2, 3)
    gui.setSkinConstant(4, 400)
    gui.setFont("missing.fnt")
    gui.setSkin("missing.spr")
    -- Calls with the object of another class, or without an object, do nothing.
    check(count(b.getText({})) == 0, "method on a foreign table")
    check(count(b.getText()) == 0, "method without object")
    print("gui_api done")
end)
