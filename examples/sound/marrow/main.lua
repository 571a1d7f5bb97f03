-- Sound and music: click to play a beep panned to where you clicked (higher pitch further
-- up), M starts and stops the music, L toggles a looping sound, the tracked sound follows
-- the mouse around the listener in the middle. ESC quits.
local width, height = video.getScreenSize()
local musicOn, loopOn = false, false
local log = {}

local function say(text)
    print(text)
    table.insert(log, 1, text)
    log[7] = nil
end

audio.loadSound("beep.wav") -- decoded now, so the first click plays at once
audio.setSoundListenerPosition(0, 0, 0)
audio.setSoundListenerOrientation(0, 0, -1, 0, 1, 0)
-- Units of the sound world: one per 100 pixels from the middle of the window.
local hum = audio.startTrackedSound("beep.wav", 0.3, 0.5, 0, 0, -1)
say("sound example ready: tracked sound " .. hum)

hook.add("mouseButton", function(x, y, button)
    if button == 0 then
        local pan = (x - width / 2) / (width / 2)
        local pitch = 0.5 + (height - y) / height
        audio.playSound("beep.wav", 1, pan, pitch)
        say(string.format("beep: pan %.2f, pitch %.2f", pan, pitch))
    end
end)

hook.add("keyPress", function(key)
    if key == 77 then -- M
        musicOn = not musicOn
        if musicOn then audio.playMusic("music.ogg", 0.6, true) else audio.stopMusic("music.ogg") end
        say(musicOn and "music on" or "music off")
    elseif key == 76 then -- L
        loopOn = not loopOn
        if loopOn then audio.playLoopSound("beep.wav", 0.2, 0, 2) else audio.stopLoopSound("beep.wav") end
        say(loopOn and "loop on" or "loop off")
    elseif key == 27 then
        brindle.exitGame()
    end
end)

hook.add("frameUpdate", function(dt)
    local x, y = brindle.getMousePosition()
    audio.updateTrackedSound(hum, 0.3, 0.5, (x - width / 2) / 100, 0, (y - height / 2) / 100)
    if musicOn and not audio.updateMusic("music.ogg", 0.6) then
        musicOn = false
        say("the music ended")
    end
end)

hook.add("frameRender", function()
    video.clearScreen(16, 32, 24)
    video.renderText("Click: beep (pan by x, pitch by y)   M: music   L: loop   ESC: quit", 10, 10)
    local x, y = brindle.getMousePosition()
    video.renderLine(width / 2, height / 2, x, y, 120, 255, 255, 255)
    video.renderRectangle(width / 2 - 4, height / 2 - 4, 8, 8, 255, 90, 200, 255)
    for i, line in ipairs(log) do
        video.renderText(line, 10, 40 + i * 20, 0, nil, 255, 200, 255, 200)
    end
end)

hook.add("gameClose", function()
    audio.stopTrackedSound(hum)
    audio.stopAllMusic()
end)
