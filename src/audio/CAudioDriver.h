/*
 * Defines the name- and id-keyed state shared by the public audio operations and the device hooks
 * they call. The public operations are implemented once in the matching source file; every hook
 * here has a do-nothing body that yields null, false or no effect, so the public code must cope
 * with null records and false results. A subclass overrides the hooks and reads the protected
 * fields, such as the cone, rolloff and priority, when it plays.
 */
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/IAudioDriver.h"
#include "io/CFileStamps.h"

namespace brindle::audio {

using kiln::audio::CMusicInfoStub;
using kiln::audio::CSoundInfoStub;
using kiln::audio::CTrackedSoundInfoStub;
using kiln::audio::SoundVec3;

// Keeps every sound, tracked sound and music by name or id and implements the public
// operations on top of the device hooks. The hooks here do nothing, so this class alone is a
// silent driver; COpenALDriver fills them in.
class CAudioDriver : public kiln::audio::IAudioDriver {
public:
    CAudioDriver();
    ~CAudioDriver() override;

    void stopAllSounds() override;
    // Nothing to pump without a device; the OpenAL driver overrides this to refill its streams.
    bool update() override { return true; }
    // Prefixed verbatim to every sound and music name, so it must end in a separator if one is
    // needed; records loaded earlier keep their old path.
    void setSoundFolder(const std::string& path) override { m_soundFolder = path; }
    void setSoundVolumeLevel(int32_t level) override;
    void setMusicVolumeLevel(int32_t level) override;
    int32_t getSoundVolumeLevel() const override { return m_soundVolumeLevel; }
    int32_t getMusicVolumeLevel() const override { return m_musicVolumeLevel; }
    void setVoiceDucking(bool on) override { m_duckForVoice = on; }
    // Ignored here; only an overriding subclass changes pitch.
    void setGlobalPitch(float pitch) override {}
    void setMusicHasGlobalPitch(bool on) override { m_musicHasGlobalPitch = on; }
    void setGlobalRolloffFactor(float factor) override { m_rolloffFactor = factor; }
    void setDistanceModel(int32_t model) override {}
    // Holds for every play after this call until changed again, not just the next one.
    void setSoundPriority(float priority) override { m_currentPriority = priority; }
    bool loadSound(const std::string& name) override;
    int32_t dropChangedFiles() override;
    void playSound(const std::string& name, float volume, float pan, float pitch) override;
    void playLoopSound(const std::string& name, float volume, float pan, float pitch, float offset) override;
    void stopLoopSound(const std::string& name) override;
    bool loadMusic(const std::string& name) override;
    void playMusic(const std::string& name, float volume, bool loop) override;
    void stopMusic(const std::string& name) override;
    bool setMusicVolume(const std::string& name, float volume) override;
    void stopAllMusic() override;
    void playVoice(const std::string& name) override;
    void stopVoice() override;
    bool isVoicePlaying() override;
    void resetListenerOrientation() override;
    void setListenerOrientation(const SoundVec3& at, const SoundVec3& up) override;
    void setListenerFromCamera(const kiln::audio::ISoundListenerCamera* camera) override;
    void setListenerPosition(const SoundVec3& position, const SoundVec3& velocity) override;
    void setOrientedSoundCone(int32_t innerAngle, int32_t outerAngle, const SoundVec3& direction) override;
    void playOrientedSound(const std::string& name, float volume, float pitch, const SoundVec3& position,
                           const SoundVec3& velocity) override;
    int32_t startTrackedSound(const std::string& name, float volume, float pitch, const SoundVec3& position,
                              const SoundVec3& velocity, float offset) override;
    void stopTrackedSound(int32_t id) override;
    void stopAllTrackedSounds() override;
    void updateTrackedSound(int32_t id, float volume, float pitch, const SoundVec3& position,
                            const SoundVec3& velocity) override;

    // The device hooks below do nothing by default: creation yields null and every query yields
    // false.
    CSoundInfoStub* createSoundBuffer(const std::string& path) override { return nullptr; }
    void playBuffer(CSoundInfoStub* info, float volume, float pan, float pitch) override {}
    void duckSounds(float factor) override {}
    void playLoopBuffer(CSoundInfoStub* info, float volume, float pan, float pitch, float offset) override {}
    void stopLoopBuffer(CSoundInfoStub* info) override {}
    // Forwards to stopLoopBuffer, so a subclass that overrides only that one covers both.
    void stopLoopBuffer2(CSoundInfoStub* info) override { stopLoopBuffer(info); }
    CMusicInfoStub* createMusic(const std::string& name) override { return nullptr; }
    void startMusic(CMusicInfoStub* info, float volume, bool loop, int32_t unused) override {}
    void closeMusic(CMusicInfoStub* info) override {}
    bool setMusicGain(CMusicInfoStub* info, float gain) override { return false; }
    // False also drives cleanup: the public code frees a voice whose record reports not playing.
    bool isMusicPlaying(CMusicInfoStub* info) override { return false; }
    void applyListenerPosition(const SoundVec3& position) override {}
    void applyListenerVelocity(const SoundVec3& velocity) override {}
    void applyListenerOrientation(const SoundVec3& at, const SoundVec3& up) override {}
    void playBuffer3D(CSoundInfoStub* info, float volume, float pitch, const SoundVec3& position,
                      const SoundVec3& velocity) override {}
    CTrackedSoundInfoStub* startTrackedBuffer(CSoundInfoStub* info, float volume, float pitch,
                                              const SoundVec3& position, const SoundVec3& velocity,
                                              float offset) override {
        return nullptr;
    }
    void stopTrackedBuffer(CTrackedSoundInfoStub* info) override {}
    void updateTrackedBuffer(CTrackedSoundInfoStub* info, float volume, float pitch, const SoundVec3& position,
                             const SoundVec3& velocity) override {}

    // Inspection, for tests and tools.
    const SoundVec3& getListenerPosition() const { return m_listenerPosition; }
    int32_t getNextTrackedId() const { return m_nextTrackedId; }
    CSoundInfoStub* findSound(const std::string& name) const;
    CMusicInfoStub* findMusic(const std::string& name) const;
    CTrackedSoundInfoStub* findTrackedSound(int32_t id) const;
    // Null when no voice was started or the last one was freed by stopVoice.
    CMusicInfoStub* getVoice() const { return m_voice; }

protected:
    // The millisecond clock of the 50 ms rule; wraps like any 32-bit tick count.
    static uint32_t nowMs();
    // The sound under that name, loading it when unknown; null (after the trace) when it
    // cannot be loaded.
    CSoundInfoStub* findOrLoadSound(const std::string& name);
    // The 50 ms rule and the voice ducking shared by both one-shot paths. False: do not play.
    bool prepareOneShot(CSoundInfoStub* info, float& volume);
    // Restores volume levels, factors and ducking to their initial values; maps and listener state
    // are untouched.
    void setDefaults();

    // Owns its records; a name maps to at most one record, replaced only after dropChangedFiles
    // evicts it.
    std::map<std::string, CSoundInfoStub*> m_sounds;
    kiln::io::CFileStamps m_soundFiles; // by sound name
    // Sounds replaced by a newer file: a source may still play their buffer, so the records
    // live until the driver goes.
    std::vector<CSoundInfoStub*> m_retiredSounds;
    // Owns its records; stopTrackedSound deletes a record as it erases the entry.
    std::map<int32_t, CTrackedSoundInfoStub*> m_tracked;
    // Owns its records; closing music keeps the entry, so entries live until the destructor.
    std::map<std::string, CMusicInfoStub*> m_musics;
    // Next id to hand out; reset to 1 by stopAllTrackedSounds.
    int32_t m_nextTrackedId = 1;
    // Owned, and kept out of m_musics, so stopAllMusic does not touch it.
    CMusicInfoStub* m_voice = nullptr;
    bool m_duckForVoice = true;
    // When set, the global pitch also applies to the music streams.
    bool m_musicHasGlobalPitch = false;
    // Rolloff given to positioned sources.
    float m_rolloffFactor = 1.0f;
    std::string m_soundFolder;
    // This and m_musicVolumeFactor are levelToFactor of the matching level and are only ever
    // compared with zero.
    float m_soundVolumeFactor = 1.0f;
    float m_musicVolumeFactor = 0.6f;
    int32_t m_soundVolumeLevel = 5;
    int32_t m_musicVolumeLevel = 3;
    // Stored in OpenAL space, after setListenerFromCamera's z mirror.
    SoundVec3 m_listenerPosition;
    // Cone settings for positioned sources; the OpenAL driver sets 30, 75 and (0, 0, -1) at
    // construction.
    int32_t m_coneInnerAngle = 0;
    int32_t m_coneOuterAngle = 0;
    SoundVec3 m_coneDirection;
    // Priority recorded on each pool source taken from now on.
    float m_currentPriority = 1.0f;
};

} // namespace brindle::audio
