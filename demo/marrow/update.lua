-- The demo's update screen. When marrow.cfg names an update server (block "update", key
-- "server"), the demo first compares its files with the server's list and downloads the ones
-- that differ, showing the total and the current file's progress, then swaps them in and
-- plays on. Without a server (the default) nothing happens here.
local screen = { phase = "settings", message = "", shownFor = 0 }

-- The block "update" of marrow.cfg: key = value; pairs (the engine reads only "settings").
local function readSettings()
    local file = io.open("marrow.cfg", "rb")
    if not file then
        return {}
    end
    local text = file:read("*a")
    file:close()
    local block = text:match("update%s*{(.-)}")
    local settings = {}
    for key, value in (block or ""):gmatch("([%w]+)%s*=%s*([^;\r\n]*);") do
        settings[key] = value
    end
    return settings
end

local function finish(message)
    screen.phase = "message"
    screen.message = message
    screen.shownFor = 0
    print("update: " .. message)
end

hook.add("frameUpdate", function(dt)
    if screen.phase == "settings" then
        local s = readSettings()
        screen.server = s.server
        if not screen.server or screen.server == "" then
            screen.phase = "off"
            return
        end
        screen.port = tonumber(s.port) or 80
        screen.files = s.files or "/"
        print("update: asking " .. screen.server .. ":" .. screen.port)
        if autoupdate.findUpdates(screen.server, s.list or "/files.txt", screen.port) then
            screen.phase = "list"
        else
            finish("cannot start the update")
        end
    elseif screen.phase == "list" then
        local finished = autoupdate.isUpdateFinished()
        if not finished then
            return
        end
        local ok, text = autoupdate.isUpdateSuccessful()
        local updates = autoupdate.getUpdates()
        if not ok or not updates then
            finish("no update (" .. text .. ")")
        elseif #updates == 0 then
            finish("up to date")
        elseif autoupdate.startDownload(screen.server, screen.files, screen.port) then
            screen.phase = "download"
            screen.count = #updates
            screen.total, screen.file, screen.current = 0, 0, ""
        else
            finish("cannot start the download")
        end
    elseif screen.phase == "download" then
        local total, file, current = autoupdate.pollDownload()
        if not total then
            autoupdate.finalize()
            finish("download failed: " .. current)
        elseif current == "Done" then
            local left = autoupdate.finalize()
            finish((screen.count - left) .. " of " .. screen.count .. " files updated")
        else
            screen.total, screen.file, screen.current = total, file, current
        end
    elseif screen.phase == "message" then
        screen.shownFor = screen.shownFor + dt
        if screen.shownFor > 2 then
            screen.phase = "off"
        end
    end
end)

local function bar(x, y, w, percent, label)
    video.renderRectangle(x, y, w, 18, 255, 50, 60, 90)
    video.renderRectangle(x, y, math.floor(w * math.max(0, math.min(100, percent)) / 100), 18, 255, 90, 200, 120)
    video.renderText(label .. " " .. percent .. "%", x + w / 2, y + 1, 1)
end

hook.add("frameRender", function()
    if screen.phase == "off" or screen.phase == "settings" then
        return
    end
    local width, height = video.getScreenSize()
    video.renderRectangle(0, 0, width, height, 235, 8, 10, 24)
    local x, w, y = math.floor(width * 0.15), math.floor(width * 0.7), math.floor(height * 0.35)
    video.renderText("#4Updating#7 the demo from " .. screen.server, width / 2, y - 40, 1)
    if screen.phase == "list" then
        video.renderText("Comparing the files with the server's list...", width / 2, y, 1)
    elseif screen.phase == "download" then
        bar(x, y, w, screen.total, "All files")
        bar(x, y + 30, w, screen.file, "This file")
        video.renderText(screen.current, width / 2, y + 60, 1, nil, 255, 200, 200, 200)
    else
        video.renderText(screen.message, width / 2, y, 1)
    end
end)
