/*
 * Implements the engine-facing audio operations as bookkeeping over the device hooks declared in
 * the header. Sounds and music are cached by name in maps, tracked sounds by integer id, and the
 * single voice in one pointer. Each play call finds or lazily loads its record, applies the volume
 * gate, the 50 ms repeat rule and voice ducking, then hands the record to a hook. The class owns
 * every record and deletes them in its destructor, which runs after any subclass destructor has
 * released the device resources.
 */
#include "audio/CAudioDriver.h"

#include <algorithm>
#include <chrono>

#include "core/ILogger.h"

namespace brindle::audio {

namespace {
// Maps a volume level onto a factor in steps of 0.2: level 3 gives 0.6, level 7 clamps to 1.0 and
// any negative level to 0.
float levelToFactor(int32_t level) { return std::clamp(static_cast<float>(level) * 0.2f, 0.0f, 1.0f); }
} // namespace

CAudioDriver::CAudioDriver() { setDefaults(); }

CAudioDriver::~CAudioDriver() {
    // The device layer has already released its OpenAL objects; only the records remain.
    for (auto& [id, info] : m_tracked)
        delete info;
    for (auto& [name, info] : m_sounds)
        delete info;
    for (CSoundInfoStub* info : m_retiredSounds)
        delete info;
    for (auto& [name, info] : m_musics)
        delete info;
    // The voice record is kept outside m_musics, so it needs its own delete.
    delete m_voice;
}

// Matches the member initializers: level 5 with factor 1.0 and level 3 with 0.6, the values
// levelToFactor gives for those levels.
void CAudioDriver::setDefaults() {
    m_soundVolumeLevel = 5;
    m_soundVolumeFactor = 1.0f;
    m_musicVolumeLevel = 3;
    m_musicVolumeFactor = 0.6f;
    m_duckForVoice = true;
}

// Milliseconds since an arbitrary steady epoch, truncated to 32 bits; only the difference between
// two readings means anything.
uint32_t CAudioDriver::nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Stops music, every tracked sound and each loaded sound's loop; the voice and one-shots already
// handed to playBuffer are not touched here.
void CAudioDriver::stopAllSounds() {
    stopAllMusic();
    stopAllTrackedSounds();
    for (auto& [name, info] : m_sounds)
        stopLoopBuffer(info);
}

// The play calls only compare the factor with zero: level 0 or below mutes new one-shot and
// oriented effects, while any positive level lets them through at the caller's volume. Loops and
// tracked sounds are not gated by it.
void CAudioDriver::setSoundVolumeLevel(int32_t level) {
    m_soundVolumeLevel = level;
    m_soundVolumeFactor = levelToFactor(level);
}

void CAudioDriver::setMusicVolumeLevel(int32_t level) {
    m_musicVolumeLevel = level;
    m_musicVolumeFactor = levelToFactor(level);
    // The level only gates new music; playing music keeps the volume its script gave it.
    for (auto& [name, info] : m_musics)
        setMusicGain(info, info->volume);
}

// Null when the name was never loaded, failed to load, or was evicted by dropChangedFiles.
CSoundInfoStub* CAudioDriver::findSound(const std::string& name) const {
    auto it = m_sounds.find(name);
    return it == m_sounds.end() ? nullptr : it->second;
}

CMusicInfoStub* CAudioDriver::findMusic(const std::string& name) const {
    auto it = m_musics.find(name);
    return it == m_musics.end() ? nullptr : it->second;
}

CTrackedSoundInfoStub* CAudioDriver::findTrackedSound(int32_t id) const {
    auto it = m_tracked.find(id);
    return it == m_tracked.end() ? nullptr : it->second;
}

// A cached name returns true without touching the file. The name is stamped with its full path
// only after a successful load, so a failed name is tried again on its next play.
bool CAudioDriver::loadSound(const std::string& name) {
    if (m_sounds.count(name))
        return true;
    CSoundInfoStub* info = createSoundBuffer(m_soundFolder + name);
    if (!info) {
        kiln::trace("Failed to load sound effect: %s\n", name.c_str());
        return false;
    }
    m_sounds[name] = info;
    m_soundFiles.remember(name, m_soundFolder + name);
    return true;
}

// Evicts every loaded sound whose file the stamps report as changed, so the next play of that name
// reloads it from disk. The old record is parked in m_retiredSounds rather than deleted; changed
// names that are not loaded are skipped and not counted. Returns the number evicted.
int32_t CAudioDriver::dropChangedFiles() {
    int32_t dropped = 0;
    for (const std::string& name : m_soundFiles.takeChanged()) {
        const auto it = m_sounds.find(name);
        if (it == m_sounds.end())
            continue;
        stopLoopBuffer(it->second);
        m_retiredSounds.push_back(it->second);
        m_sounds.erase(it);
        ++dropped;
    }
    return dropped;
}

CSoundInfoStub* CAudioDriver::findOrLoadSound(const std::string& name) {
    if (CSoundInfoStub* info = findSound(name))
        return info;
    // A successful load inserts into m_sounds, so the second lookup finds the new record.
    if (loadSound(name))
        return findSound(name);
    kiln::trace("Attempted to play a sound effect that didn't exist: %s\n", name.c_str());
    return nullptr;
}

// volume is in/out: ducking scales the caller's value before the play hook sees it.
bool CAudioDriver::prepareOneShot(CSoundInfoStub* info, float& volume) {
    const uint32_t now = nowMs();
    // An effect triggered every frame would otherwise stack up copies of itself.
    if (info->hasStarted && now - info->lastStartMs < 50)
        return false;
    // A voice record whose stream no longer plays is freed here, so a finished voice stops ducking
    // effects from the next one on.
    if (m_voice) {
        if (isMusicPlaying(m_voice)) {
            if (m_duckForVoice)
                volume *= 0.25f;
        } else {
            stopVoice();
        }
    }
    // The timestamp moves only when the effect will play, so refused repeats do not extend the 50
    // ms window.
    info->lastStartMs = now;
    info->hasStarted = true;
    return true;
}

void CAudioDriver::playSound(const std::string& name, float volume, float pan, float pitch) {
    // Gate only: the factor is never multiplied into volume.
    if (m_soundVolumeFactor <= 0.0f)
        return;
    CSoundInfoStub* info = findOrLoadSound(name);
    if (!info || !prepareOneShot(info, volume))
        return;
    playBuffer(info, volume, pan, pitch);
}

void CAudioDriver::playOrientedSound(const std::string& name, float volume, float pitch, const SoundVec3& position,
                                     const SoundVec3& velocity) {
    if (m_soundVolumeFactor <= 0.0f)
        return;
    CSoundInfoStub* info = findOrLoadSound(name);
    if (!info || !prepareOneShot(info, volume))
        return;
    playBuffer3D(info, volume, pitch, position, velocity);
}

// Neither gated by the sound volume factor nor subject to the 50 ms rule.
void CAudioDriver::playLoopSound(const std::string& name, float volume, float pan, float pitch, float offset) {
    CSoundInfoStub* info = findOrLoadSound(name);
    if (!info)
        return;
    // Loops duck under a voice whatever the ducking switch says: they would drown it for good.
    if (m_voice) {
        if (isMusicPlaying(m_voice))
            volume *= 0.25f;
        else
            stopVoice();
    }
    playLoopBuffer(info, volume, pan, pitch, offset);
}

void CAudioDriver::stopLoopSound(const std::string& name) {
    if (CSoundInfoStub* info = findSound(name))
        stopLoopBuffer(info);
}

bool CAudioDriver::loadMusic(const std::string& name) {
    if (m_musics.count(name))
        return true;
    // A null record from the hook caches nothing, so the name is tried again later.
    CMusicInfoStub* info = createMusic(name);
    if (!info)
        return false;
    m_musics[name] = info;
    return true;
}

// Unknown names are loaded on first play. The volume is stored on the record before starting, so
// setMusicVolumeLevel can reapply the script's value later.
void CAudioDriver::playMusic(const std::string& name, float volume, bool loop) {
    if (m_musicVolumeFactor <= 0.0f)
        return;
    CMusicInfoStub* info = findMusic(name);
    if (!info && loadMusic(name))
        info = findMusic(name);
    if (!info) {
        kiln::trace("Attempted to play music that didn't exist: %s\n", name.c_str());
        return;
    }
    info->volume = volume;
    startMusic(info, volume, loop, 0);
}

// Closing keeps the record in m_musics, so the name can be played again without a new load.
void CAudioDriver::stopMusic(const std::string& name) {
    if (CMusicInfoStub* info = findMusic(name))
        closeMusic(info);
}

// The stored volume changes even when the music is not playing; the result only says whether a
// playing source took the new gain.
bool CAudioDriver::setMusicVolume(const std::string& name, float volume) {
    CMusicInfoStub* info = findMusic(name);
    if (!info)
        return false;
    info->volume = volume;
    return setMusicGain(info, volume);
}

void CAudioDriver::stopAllMusic() {
    for (auto& [name, info] : m_musics)
        closeMusic(info);
}

// Only one voice exists: starting one closes and frees the previous record first. Ducking is
// requested only when no voice record existed before, so chained voices do not duck again; if
// createMusic fails m_voice stays null.
void CAudioDriver::playVoice(const std::string& name) {
    const bool hadNoVoice = m_voice == nullptr;
    stopVoice();
    m_voice = createMusic(name);
    if (!m_voice)
        return;
    startMusic(m_voice, 1.0f, false, 0);
    if (hadNoVoice && m_duckForVoice)
        duckSounds(0.25f);
}

void CAudioDriver::stopVoice() {
    if (!m_voice)
        return;
    closeMusic(m_voice);
    delete m_voice;
    m_voice = nullptr;
}

// Doubles as cleanup: a voice that has finished or never started is freed here, so later calls see
// no voice.
bool CAudioDriver::isVoicePlaying() {
    if (m_voice && isMusicPlaying(m_voice))
        return true;
    stopVoice();
    return false;
}

void CAudioDriver::resetListenerOrientation() { applyListenerOrientation({0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}); }

void CAudioDriver::setListenerOrientation(const SoundVec3& at, const SoundVec3& up) {
    applyListenerOrientation(at, up);
}

// A null camera is ignored and leaves the listener as it was.
void CAudioDriver::setListenerFromCamera(const kiln::audio::ISoundListenerCamera* camera) {
    if (!camera)
        return;
    // The engine's space is left-handed, OpenAL's right-handed: mirror every z.
    const SoundVec3 pos = camera->getListenerPosition();
    const SoundVec3 target = camera->getListenerTarget();
    const SoundVec3 up = camera->getListenerUpVector();
    const SoundVec3 alPos{pos.x, pos.y, -pos.z};
    // Example: position (1, 2, 3) looking at (1, 2, 8) gives OpenAL position (1, 2, -3) and
    // at-vector (0, 0, -5); the at-vector is a direction, not a point.
    const SoundVec3 at{target.x - pos.x, target.y - pos.y, -(target.z - pos.z)};
    const SoundVec3 alUp{up.x, up.y, -up.z};
    // Cached in OpenAL's mirrored space, which is what getListenerPosition returns.
    m_listenerPosition = alPos;
    applyListenerPosition(alPos);
    applyListenerOrientation(at, alUp);
}

void CAudioDriver::setListenerPosition(const SoundVec3& position, const SoundVec3& velocity) {
    m_listenerPosition = position;
    applyListenerPosition(position);
    applyListenerVelocity(velocity);
}

// Only stored here; the OpenAL driver applies it to each later positioned, loop and tracked
// source.
void CAudioDriver::setOrientedSoundCone(int32_t innerAngle, int32_t outerAngle, const SoundVec3& direction) {
    m_coneInnerAngle = innerAngle;
    m_coneOuterAngle = outerAngle;
    m_coneDirection = direction;
}

// Ids start at 1 and rise by one per successful start. -1 means the sound could not be loaded or
// the hook returned no record; no id is used up then.
int32_t CAudioDriver::startTrackedSound(const std::string& name, float volume, float pitch,
                                        const SoundVec3& position, const SoundVec3& velocity, float offset) {
    CSoundInfoStub* info = findOrLoadSound(name);
    if (!info)
        return -1;
    CTrackedSoundInfoStub* tracked = startTrackedBuffer(info, volume, pitch, position, velocity, offset);
    if (!tracked)
        return -1;
    const int32_t id = m_nextTrackedId++;
    m_tracked[id] = tracked;
    return id;
}

// Unknown or already stopped ids are ignored.
void CAudioDriver::stopTrackedSound(int32_t id) {
    auto it = m_tracked.find(id);
    if (it == m_tracked.end())
        return;
    stopTrackedBuffer(it->second);
    delete it->second;
    m_tracked.erase(it);
}

// Numbering restarts at 1, so ids handed out before this call may be reused for new sounds.
void CAudioDriver::stopAllTrackedSounds() {
    for (auto& [id, info] : m_tracked) {
        stopTrackedBuffer(info);
        delete info;
    }
    m_tracked.clear();
    m_nextTrackedId = 1;
}

// Unknown ids are ignored without a trace.
void CAudioDriver::updateTrackedSound(int32_t id, float volume, float pitch, const SoundVec3& position,
                                      const SoundVec3& velocity) {
    if (CTrackedSoundInfoStub* info = findTrackedSound(id))
        updateTrackedBuffer(info, volume, pitch, position, velocity);
}

} // namespace brindle::audio
