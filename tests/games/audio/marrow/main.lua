-- The audio table from a game: sounds and music are named relative to the game's marrow
-- folder, and the frame loop keeps the music streaming.
local function check(ok, what)
    if not ok then
        print("FAIL " .. what)
    end
end

hook.add("gameInit", function()
    check(type(audio) == "table", "audio table")
    audio.loadSound("beep.wav")
    audio.playSound("beep.wav")
    audio.playSound("beep.wav", 0.5, -1, 1.2)
    audio.playOrientedSound("beep.wav", 1, 1, 0, 0, 1)
    audio.setSoundListenerPosition(0, 0, 0)
    audio.setSoundListenerOrientation(0, 0, 1, 0, -1, 0)
    check(audio.startTrackedSound() == -1, "tracked sound without a name")
    check(audio.startTrackedSound("missing.wav") == -1, "tracked sound of a missing file")
    local id = audio.startTrackedSound("beep.wav", 0.2, 1, 0, 0, 1)
    check(id == 1, "first tracked id " .. tostring(id))
    audio.stopTrackedSound(id)
    check(audio.startTrackedSound("beep.wav", 0.2) == 2, "ids are not reused")
    audio.playLoopSound("beep.wav", 0.3)
    audio.playMusic("music.ogg", 0.7, true)
    check(audio.updateMusic("music.ogg") == false, "updateMusic with one argument")
    check(audio.updateMusic("music.ogg", 0.5) == true, "music playing")
end)

local updates = 0
hook.add("frameUpdate", function()
    updates = updates + 1
    if updates == 1 then
        check(audio.updateMusic("music.ogg", 0.6) == true, "music still playing")
        audio.stopLoopSound("beep.wav")
        audio.stopAllMusic()
        check(audio.updateMusic("music.ogg", 0.6) == false, "music stopped")
        print("audio done")
    end
end)
