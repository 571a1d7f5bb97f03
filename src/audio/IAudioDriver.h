#pragma once
#include <cstdint>
#include <string>

#include "device/DeviceServices.h"

namespace kiln::audio {

// A position, velocity or direction for the sound system. The engine's own 3D space is
// left-handed; the driver takes these as OpenAL sees them unless an operation says otherwise.
struct SoundVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// What the listener takes from a camera: its world position, the point it looks at and its up
// vector, all in the engine's left-handed space. A scene camera satisfies it directly or
// through a small adapter.
class ISoundListenerCamera {
public:
    virtual ~ISoundListenerCamera() = default;
    virtual SoundVec3 getListenerPosition() const = 0;
    virtual SoundVec3 getListenerTarget() const = 0;
    virtual SoundVec3 getListenerUpVector() const = 0;
};

// Empty bases of the per-sound records a driver keeps. The shared bookkeeping (the 50 ms rule,
// the stored music volume) lives here; a device layer derives its own records from them.
class CSoundInfoStub {
public:
    virtual ~CSoundInfoStub() = default;
    uint32_t lastStartMs = 0;
    bool hasStarted = false; // lastStartMs means nothing until the first start
};

class CTrackedSoundInfoStub {
public:
    virtual ~CTrackedSoundInfoStub() = default;
};

class CMusicInfoStub {
public:
    virtual ~CMusicInfoStub() = default;
    float volume = 1.0f;
};

// The whole audio driver: sound effects (one-shot, looping, tracked), streamed music and one
// voice line. Names are file names relative to the sound folder. The first two operations
// (stopAllSounds, update) come from the device facet, so the frame loop can drive any driver.
class IAudioDriver : public IDeviceAudioDriver {
public:
    virtual void setSoundFolder(const std::string& path) = 0;
    virtual void setSoundVolumeLevel(int32_t level) = 0;
    virtual void setMusicVolumeLevel(int32_t level) = 0;
    virtual int32_t getSoundVolumeLevel() const = 0;
    virtual int32_t getMusicVolumeLevel() const = 0;
    virtual void setVoiceDucking(bool on) = 0;
    virtual void setGlobalPitch(float pitch) = 0;
    virtual void setMusicHasGlobalPitch(bool on) = 0;
    virtual void setGlobalRolloffFactor(float factor) = 0;
    // 1 inverse, 2 inverse clamped, 3 linear, 4 linear clamped, 5 exponent, 6 exponent clamped.
    virtual void setDistanceModel(int32_t model) = 0;
    virtual void setSoundPriority(float priority) = 0;
    virtual bool loadSound(const std::string& name) = 0;
    // Forgets every loaded sound effect whose file changed on disk since it was loaded, so the
    // next play loads it afresh (a restart of the scripts calls it); returns how many.
    virtual int32_t dropChangedFiles() { return 0; }
    virtual void playSound(const std::string& name, float volume, float pan, float pitch) = 0;
    virtual void playLoopSound(const std::string& name, float volume, float pan, float pitch, float offset) = 0;
    virtual void stopLoopSound(const std::string& name) = 0;
    virtual bool loadMusic(const std::string& name) = 0;
    virtual void playMusic(const std::string& name, float volume, bool loop) = 0;
    virtual void stopMusic(const std::string& name) = 0;
    virtual bool setMusicVolume(const std::string& name, float volume) = 0;
    virtual void stopAllMusic() = 0;
    virtual void playVoice(const std::string& name) = 0;
    virtual void stopVoice() = 0;
    virtual bool isVoicePlaying() = 0;
    virtual void resetListenerOrientation() = 0;
    virtual void setListenerOrientation(const SoundVec3& at, const SoundVec3& up) = 0;
    virtual void setListenerFromCamera(const ISoundListenerCamera* camera) = 0;
    virtual void setListenerPosition(const SoundVec3& position, const SoundVec3& velocity) = 0;
    virtual void setOrientedSoundCone(int32_t innerAngle, int32_t outerAngle, const SoundVec3& direction) = 0;
    virtual void playOrientedSound(const std::string& name, float volume, float pitch, const SoundVec3& position,
                                   const SoundVec3& velocity) = 0;
    // The new sound's id, or -1.
    virtual int32_t startTrackedSound(const std::string& name, float volume, float pitch, const SoundVec3& position,
                                      const SoundVec3& velocity, float offset) = 0;
    virtual void stopTrackedSound(int32_t id) = 0;
    virtual void stopAllTrackedSounds() = 0;
    virtual void updateTrackedSound(int32_t id, float volume, float pitch, const SoundVec3& position,
                                    const SoundVec3& velocity) = 0;

    // Device-level hooks; a driver without a device implements them as no-ops.
    virtual CSoundInfoStub* createSoundBuffer(const std::string& path) = 0;
    virtual void playBuffer(CSoundInfoStub* info, float volume, float pan, float pitch) = 0;
    virtual void duckSounds(float factor) = 0;
    virtual void playLoopBuffer(CSoundInfoStub* info, float volume, float pan, float pitch, float offset) = 0;
    virtual void stopLoopBuffer(CSoundInfoStub* info) = 0;
    virtual void stopLoopBuffer2(CSoundInfoStub* info) = 0; // same as stopLoopBuffer
    virtual CMusicInfoStub* createMusic(const std::string& name) = 0;
    virtual void startMusic(CMusicInfoStub* info, float volume, bool loop, int32_t unused) = 0;
    virtual void closeMusic(CMusicInfoStub* info) = 0;
    virtual bool setMusicGain(CMusicInfoStub* info, float gain) = 0;
    virtual bool isMusicPlaying(CMusicInfoStub* info) = 0;
    virtual void applyListenerPosition(const SoundVec3& position) = 0;
    virtual void applyListenerVelocity(const SoundVec3& velocity) = 0;
    virtual void applyListenerOrientation(const SoundVec3& at, const SoundVec3& up) = 0;
    virtual void playBuffer3D(CSoundInfoStub* info, float volume, float pitch, const SoundVec3& position,
                              const SoundVec3& velocity) = 0;
    virtual CTrackedSoundInfoStub* startTrackedBuffer(CSoundInfoStub* info, float volume, float pitch,
                                                      const SoundVec3& position, const SoundVec3& velocity,
                                                      float offset) = 0;
    virtual void stopTrackedBuffer(CTrackedSoundInfoStub* info) = 0;
    virtual void updateTrackedBuffer(CTrackedSoundInfoStub* info, float volume, float pitch,
                                     const SoundVec3& position, const SoundVec3& velocity) = 0;
};

} // namespace kiln::audio
