-- The demo's menus, made with the gui library: the title screen, the pause menu (ESC while
-- flying) and the settings window (full screen, volume, player name). The settings are kept
-- in the user's folder, in demo/settings.dat; full screen switches at once and also goes into
-- marrow.cfg, so that the next start begins in the same mode.
menus = { mode = "title", settings = { fullscreen = false, volume = 80, name = "Pilot" } }

local settingsFile = brindle.getUserFolderPath("demo") .. "settings.dat"
local width, height = video.getScreenSize()

local function W(text) return WChar(text) end

local function load()
    local file = ReadFile(settingsFile)
    if not file:isOk() then return end
    local s = menus.settings
    s.fullscreen = file:readBoolean()
    s.volume = math.max(0, math.min(100, file:readInt()))
    local name = file:readWideString():toString()
    if name ~= "" then s.name = name end
    file:close()
end

local function save()
    local s = menus.settings
    local file = WriteFile(settingsFile)
    file:writeBoolean(s.fullscreen)
    file:writeInt(s.volume)
    file:writeWideString(W(s.name))
    file:close()
    print("Marrow demo: settings saved (" .. s.name .. ", volume " .. s.volume .. ")")
end

-- The engine reads full screen from marrow.cfg when the game starts.
local function writeFullscreenSetting(on)
    local file = io.open("marrow.cfg", "rb")
    if not file then return end
    local text = file:read("*a")
    file:close()
    local changed, count = text:gsub("(fullscreen%s*=%s*)%d+(%s*;)", "%1" .. (on and 1 or 0) .. "%2", 1)
    if count == 0 then return end
    file = io.open("marrow.cfg", "wb")
    if not file then return end
    file:write(changed)
    file:close()
end

-- A centred window of buttons with a title line on top; returns the window and its buttons.
local function buttonWindow(name, title, captions)
    local win = gui.createComponent("window", nil, name)
    win:setText(W(title))
    local w, h = 160, 40 + #captions * 34
    win:setRelativePosition(math.floor((width - w) / 2), math.floor((height - h) / 2), w, h)
    local buttons = {}
    for i, caption in ipairs(captions) do
        local b = gui.createComponent("button", win, name .. caption)
        b:setText(W(caption))
        b:setRelativePosition(0, 0, 120, 26)
        buttons[caption] = b
    end
    win:sortVertically(8, true)
    return win, buttons
end

local function show(mode)
    menus.mode = mode
    menus.title:setVisible(mode == "title")
    menus.pause:setVisible(mode == "paused")
    print("Marrow demo: " .. mode)
end

function menus.playing() return menus.mode == "playing" end

-- ---- settings window ----

local function buildSettings()
    local win = gui.createComponent("window", nil, "settings")
    win:setText(W("Settings"))
    local w, h = 220, 190
    win:setRelativePosition(math.floor((width - w) / 2), math.floor((height - h) / 2), w, h)
    local s = menus.settings
    -- Children are placed from the window's corner; its inner area starts below the title bar.
    local cx, cy = win:getContentArea()
    local function place(c, x, y, cw, ch) c:setRelativePosition(cx + x, cy + y, cw, ch) end

    local full = gui.createComponent("checkbox", win, "fullscreen")
    full:setText(W("Full screen"))
    place(full, 10, 8, 180, 20)
    full:setChecked(s.fullscreen)
    function full:onChange()
        s.fullscreen = self:isChecked()
        writeFullscreenSetting(s.fullscreen)
        -- No window to switch (a headless run), or a display without the mode.
        if not display.setFullscreen(s.fullscreen) then
            print("Marrow demo: full screen applies at the next start")
        end
    end

    local volumeLabel = gui.createComponent("label", win)
    place(volumeLabel, 10, 36, 180, 16)
    local volume = gui.createComponent("hscroll", win, "volume")
    place(volume, 10, 54, 180, 16)
    volume:setMax(100)
    volume:setPos(s.volume)
    local function showVolume() volumeLabel:setText(W("Volume " .. s.volume)) end
    showVolume()
    function volume:onChange()
        s.volume = self:getPos()
        showVolume()
        audio.playSound("pickup.wav", s.volume / 100)
    end

    local nameLabel = gui.createComponent("label", win)
    nameLabel:setText(W("Name"))
    place(nameLabel, 10, 78, 180, 16)
    local name = gui.createComponent("editbox", win, "name")
    place(name, 10, 96, 180, 22)
    name:setMaxLength(16)
    name:setText(W(s.name))

    local close = gui.createComponent("button", win, "settingsClose")
    close:setText(W("Close"))
    place(close, 50, 128, 100, 26)
    function close:onClick()
        local typed = name:getText():toString()
        if typed ~= "" then s.name = typed end
        save()
        menus.greeting:setText(W("Welcome, " .. s.name), true)
        win:setVisible(false)
    end
    menus.fullscreenBox, menus.volumeBar, menus.nameBox = full, volume, name
    -- Enter in the name box closes the window like the button.
    name:setAssociatedButton("settingsClose")
    win:setVisible(false)
    return win
end

-- ---- title screen and pause menu ----

hook.add("gameInit", function()
    load()
    -- The engine's default skin (the build copies it here from content/guiskin.spr).
    gui.setSkin("guiskin.spr")
    menus.settingsWindow = buildSettings()

    local title, tb = buttonWindow("title", "Marrow demo", { "Play", "Settings", "Quit" })
    menus.title, menus.titleButtons = title, tb
    menus.greeting = gui.createComponent("label", nil, "greeting")
    menus.greeting:setText(W("Welcome, " .. menus.settings.name), true)
    menus.greeting:moveTo(10, 72) -- under the header, clear of the print console at the bottom
    function tb.Play:onClick() menus.greeting:setVisible(false); show("playing") end
    function tb.Settings:onClick() menus.settingsWindow:setVisible(true); menus.settingsWindow:bringToFront() end
    function tb.Quit:onClick() brindle.exitGame() end

    local pause, pb = buttonWindow("pause", "Paused", { "Resume", "Settings", "Title", "Quit" })
    menus.pause, menus.pauseButtons = pause, pb
    function pb.Resume:onClick() show("playing") end
    pb.Settings.onClick = tb.Settings.onClick
    function pb.Title:onClick() menus.greeting:setVisible(true); show("title") end
    function pb.Quit:onClick() brindle.exitGame() end
    -- A window's close button hides it: the title menu has nothing behind it and comes back,
    -- closing the pause menu resumes the game.
    function title:onHide() self:setVisible(true) end
    function pause:onHide() show("playing") end
    show("title")
end)

-- ESC: pause while flying, resume from the pause menu, quit from the title screen.
function menus.escape()
    if menus.settingsWindow:isVisible() then
        menus.settingsWindow:setVisible(false)
    elseif menus.mode == "playing" then
        show("paused")
    elseif menus.mode == "paused" then
        show("playing")
    else
        return false
    end
    return true
end
