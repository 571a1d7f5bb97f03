-- A game on a machine without any sound device (a server, a CI runner): every audio call
-- works and does nothing, and the game goes on.
local function check(ok, what)
    if not ok then
        print("FAIL " .. what)
    end
end

hook.add("gameInit", function()
    audio.loadSound("beep.wav")
    audio.playSound("beep.wav", 1, -1, 1)
    audio.playOrientedSound("beep.wav", 1, 1, 0, 0, 1, 0, 0, 0)
    check(audio.startTrackedSound("beep.wav", 1, 1, 0, 0, 1, 0, 0, 0, 0.5) == -1, "no tracked sounds")
    audio.updateTrackedSound(1, 1, 1, 2, 2, 2)
    audio.stopTrackedSound(1)
    audio.playLoopSound("beep.wav", 0.5, 0, 1, 0.1)
    audio.stopLoopSound("beep.wav")
    audio.playMusic("music.ogg", 1, true)
    check(audio.updateMusic("music.ogg", 0.5) == false, "no music plays")
    audio.stopMusic("music.ogg")
    audio.stopAllMusic()
    audio.playVoice("voice.ogg")
    audio.playVoice("voice.ogg", false)
    audio.setSoundListenerPosition(1, 2, 3, 0, 0, 0)
    audio.setSoundListenerOrientation(0, 0, 1, 0, -1, 0)
    audio.setGlobalPitch(1.5)
    audio.setMusicHasGlobalPitch(true)
    audio.setGlobalRolloffFactor(2)
    audio.setOpenAlDistanceModel(2)
    audio.setOrientedSoundCone(30, 75)
    audio.setSoundPriority(2)
end)

hook.add("frameUpdate", function()
    audio.playSound("beep.wav")
    print("audio_silent done")
end)
