/*
 * Makes the bookkeeping driver audible through OpenAL and ALUT. One-shot effects and loops borrow
 * sources from a fixed round-robin pool with priority-based stealing, tracked sounds get a source
 * of their own, and music and the voice are Ogg Vorbis streams fed piece by piece into a small
 * queue of buffers that update refills each frame. Sound effects are decoded whole at load, Ogg
 * through the project's decoder and WAV through ALUT. Every hook checks m_ready, which is set only
 * after ALUT opens a device, so a machine without sound runs the same calls silently.
 */
#include "audio/COpenALDriver.h"

#include <AL/alc.h>
#include <AL/alut.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "audio/SoundDecoders.h"
#include "core/ILogger.h"
#include "io/CReadFile.h"
#include "io/IFileSystem.h"
#include "io/IReadFile.h"

namespace brindle::audio {

namespace {

// Case-sensitive: a name ending in ".OGG" does not match ".ogg".
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// These casts rely on every record reaching the hooks having been made by this driver's own
// createSoundBuffer, createMusic or startTrackedBuffer.
COpenALSoundInfo* soundInfo(CSoundInfoStub* info) { return static_cast<COpenALSoundInfo*>(info); }
COpenALMusicInfo* musicInfo(CMusicInfoStub* info) { return static_cast<COpenALMusicInfo*>(info); }
COpenALTrackedSoundInfo* trackedInfo(CTrackedSoundInfoStub* info) {
    return static_cast<COpenALTrackedSoundInfo*>(info);
}

void setSource3f(ALuint source, ALenum param, const SoundVec3& v) { alSource3f(source, param, v.x, v.y, v.z); }

// Opening the sound device on a machine without one makes ALSA and OpenAL write a screen of
// diagnostics to stderr. The player gets one line from us instead, so stderr goes to
// /dev/null while the device opens (no other thread of ours runs yet at that point).
class CQuietStderr {
public:
    CQuietStderr() {
        // The flush sends output already buffered to the real stderr rather than to /dev/null; the
        // destructor flushes again so output written during the open is not written after the
        // restore.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirect only when a saved copy exists, since without it the stream could never be
        // restored.
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~CQuietStderr() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    CQuietStderr(const CQuietStderr&) = delete;
    CQuietStderr& operator=(const CQuietStderr&) = delete;

private:
    int m_saved = -1;
};

// OpenAL Soft's null output, chosen when no real device could be opened (or asked for).
bool isSilentOutput() {
    // No current context, or a context without a device, counts as silent too.
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device)
        return true;
    // Asked of a device, the all-devices name is the name of the output it opened.
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    return name && std::strcmp(name, "No Output") == 0;
}

constexpr const char* kNoSoundDevice = "no sound device: sound is off";

} // namespace

COpenALMusicInfo::~COpenALMusicInfo() {
    // A driver closes its streams before it goes; this only covers a record dropped open.
    if (open) {
        ov_clear(&stream);
        if (file)
            file->drop();
    }
}

// Holds a reference on the file system until the destructor drops it; a null file system makes
// openFile read from disk directly.
COpenALDriver::COpenALDriver(kiln::io::IFileSystem* fileSystem) : m_fileSystem(fileSystem) {
    if (m_fileSystem)
        m_fileSystem->grab();
    // Cone defaults for positioned sources, replacing the base class's zeros.
    m_coneInnerAngle = 30;
    m_coneOuterAngle = 75;
    m_coneDirection = {0.0f, 0.0f, -1.0f};
    m_sourcePitch.fill(1.0f);
    m_sourcePriority.fill(1.0f);
    m_nextSource = 0;
    m_globalPitch = 1.0f;

    // The scope ends the stderr redirection right after alutInit, before any logging below.
    bool opened = false;
    {
        CQuietStderr quiet;
        opened = alutInit(nullptr, nullptr) == AL_TRUE;
    }
    // Returns before m_ready is set, so every hook returns early and the driver stays silent for
    // its lifetime.
    if (!opened) {
        kiln::trace("OpenAL failed to load using ALUT! %s\n", alutGetErrorString(alutGetError()));
        kiln::logText(kNoSoundDevice, kiln::ELL_WARNING);
        return;
    }
    // A device may open and still be the null output; the driver then runs as normal, and the
    // player gets the same warning.
    if (isSilentOutput())
        kiln::logText(kNoSoundDevice, kiln::ELL_WARNING);
    m_ready = true;
    kiln::trace("OpenAL has been initialized.\n");
    // Clears errors left from initialisation so the check below sees only alGenSources.
    alGetError();
    alGenSources(kPoolSize, m_sources.data());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        kiln::trace("Failed to create sound sources! Error code: %d\n", error);
        // Zeroed handles are skipped by takeSource, so every one-shot and loop then finds no
        // source.
        m_sources.fill(0);
    }
    resetListenerOrientation();
    ALint maxDistance = 0;
    ALint referenceDistance = 0;
    // Read from the first pool source only for the trace; errors from an empty pool are cleared
    // right after.
    alGetSourcei(m_sources[0], AL_MAX_DISTANCE, &maxDistance);
    alGetSourcei(m_sources[0], AL_REFERENCE_DISTANCE, &referenceDistance);
    alGetError();
    kiln::trace("Max distance: %d, Reference distance: %d\n", maxDistance, referenceDistance);
}

COpenALDriver::~COpenALDriver() {
    // Stops everything while the context still exists; the base destructor that runs next only
    // deletes records.
    stopAllSounds();
    stopVoice();
    if (m_ready) {
        // Every buffer ever loaded, including those of retired sounds, is deleted only here.
        for (ALuint buffer : m_buffers)
            alDeleteBuffers(1, &buffer);
        alDeleteSources(kPoolSize, m_sources.data());
        alGetError(); // ALUT refuses to shut down over a pending AL error
        if (!alutExit())
            kiln::trace("OpenAL failed to shut down: %s\n", alutGetErrorString(alutGetError()));
    }
    if (m_fileSystem)
        m_fileSystem->drop();
}

// ---------------------------------------------------------------------------------------------
// Files and decoding

kiln::io::IReadFile* COpenALDriver::openFile(const std::string& path) {
    // Each caller gets one reference to the file and must drop it.
    if (m_fileSystem)
        return m_fileSystem->createAndOpenFile(path);
    // Fallback when no file system was given: open the path directly.
    auto* file = new brindle::io::CReadFile(path);
    if (!file->isOpen()) {
        file->drop();
        return nullptr;
    }
    return file;
}

bool COpenALDriver::readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    kiln::io::IReadFile* file = openFile(path);
    if (!file)
        return false;
    // A zero or negative size fails, so an empty file never becomes a sound.
    const int32_t size = file->getSize();
    bool ok = size > 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        file->seek(0);
        // A short read fails the whole load.
        ok = file->read(bytes.data(), size) == size;
    }
    file->drop();
    return ok;
}

ALuint COpenALDriver::createOggBuffer(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readWhole(path, bytes))
        return 0;
    SDecodedPcm pcm;
    int errorCode = 0;
    if (!decodeOggVorbis(bytes.data(), bytes.size(), pcm, errorCode))
        return 0;
    // alBufferData takes an ALsizei length, so larger images are refused before the cast.
    if (pcm.data.size() > static_cast<size_t>(std::numeric_limits<ALsizei>::max()))
        return 0;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    // Chosen before the downmix: anything with more than two channels is uploaded as 16-bit
    // stereo.
    const ALenum format = pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    if (pcm.channels > 2) {
        // OpenAL's core formats stop at stereo; keep the stream's first two channels.
        const size_t frames = pcm.data.size() / (2u * pcm.channels);
        for (size_t f = 0; f < frames; ++f)
            std::memmove(&pcm.data[f * 4], &pcm.data[f * 2u * pcm.channels], 4);
        pcm.data.resize(frames * 4);
    }
    alBufferData(buffer, format, pcm.data.data(), static_cast<ALsizei>(pcm.data.size()),
                 static_cast<ALsizei>(pcm.sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

ALuint COpenALDriver::createWaveBuffer(const std::string& path) {
    std::vector<uint8_t> bytes;
    // The image must pass checkWaveImage before ALUT parses it.
    if (!readWhole(path, bytes) || !checkWaveImage(bytes.data(), bytes.size()))
        return 0;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<ALsizei>::max()))
        return 0;
    alGetError(); // ALUT refuses to work over a pending AL error
    // ALUT returns 0 on failure, which createSoundBuffer treats as a failed load.
    return alutCreateBufferFromFileImage(bytes.data(), static_cast<ALsizei>(bytes.size()));
}

CSoundInfoStub* COpenALDriver::createSoundBuffer(const std::string& path) {
    // Without a device there is nothing to upload to; skip the decoding as well, since every
    // play of an unknown name retries the load.
    if (!m_ready)
        return nullptr;
    ALuint buffer = 0;
    // The loader is chosen by extension; any other extension fails without a trace.
    if (endsWith(path, ".ogg"))
        buffer = createOggBuffer(path);
    else if (endsWith(path, ".wav"))
        buffer = createWaveBuffer(path);
    else
        return nullptr;
    if (buffer == 0) {
        // Both the ALUT and AL error states are cleared so later checks start clean.
        const ALenum error = alutGetError();
        alGetError();
        kiln::trace("Failed to load %s, error code: %d\n", path.c_str(), error);
        return nullptr;
    }
    // Remembered for deletion at shutdown, whatever later happens to the record.
    m_buffers.push_back(buffer);
    auto* info = new COpenALSoundInfo();
    info->buffer = buffer;
    return info;
}

// ---------------------------------------------------------------------------------------------
// The source pool and effects

int COpenALDriver::takeSource() {
    // Scans the pool once, round-robin from where the last scan stopped, and returns the first
    // valid source that is not playing, or kPoolSize when none is. A source playing at a lower
    // priority than m_currentPriority is stopped first and can then be taken. m_nextSource ends
    // one past the examined slot, so the next call starts after the returned one. Example with
    // four slots, next 2, and slot 2 playing at priority 1 while the current priority is 1: slot 2
    // keeps playing and slot 3 is tried.
    const int start = m_nextSource;
    int i = start;
    do {
        m_nextSource = (i + 1) % kPoolSize;
        const ALuint source = m_sources[i];
        if (source != 0 && alIsSource(source)) {
            // Equal priorities never steal: a playing sound only yields to a strictly more
            // important one.
            if (m_currentPriority > m_sourcePriority[i])
                alSourceStop(source);
            ALint state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                // The new owner's priority now protects the source from requests of equal or lower
                // priority.
                m_sourcePriority[i] = m_currentPriority;
                return i;
            }
        }
        i = (i + 1) % kPoolSize;
    } while (i != start);
    return kPoolSize;
}

// Takes a pool source and sets buffer, pitch, gain and no looping; the caller sets placement and
// plays. Returns 0 when the pool is exhausted.
ALuint COpenALDriver::startOneShot(CSoundInfoStub* stub, float volume, float pitch) {
    const int i = takeSource();
    if (i == kPoolSize) {
        kiln::trace("No available OpenAL sources!\n");
        return 0;
    }
    const ALuint source = m_sources[i];
    // Stored so setGlobalPitch can rescale this source while it plays.
    m_sourcePitch[i] = pitch;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(soundInfo(stub)->buffer));
    alSourcef(source, AL_PITCH, pitch * m_globalPitch);
    alSourcef(source, AL_GAIN, volume);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    return source;
}

void COpenALDriver::applyCone(ALuint source) const {
    setSource3f(source, AL_DIRECTION, m_coneDirection);
    alSourcef(source, AL_CONE_INNER_ANGLE, static_cast<ALfloat>(m_coneInnerAngle));
    alSourcef(source, AL_CONE_OUTER_ANGLE, static_cast<ALfloat>(m_coneOuterAngle));
}

void COpenALDriver::playBuffer(CSoundInfoStub* stub, float volume, float pan, float pitch) {
    if (!m_ready || !stub)
        return;
    const ALuint source = startOneShot(stub, volume, pitch);
    if (source == 0)
        return;
    // Listener-relative, with rolloff 1 and full 360-degree cones so direction plays no part; pan
    // 0.5 gives x = 1.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
    // Pan -1..1 puts the sound two units to the left or right of the listener.
    alSource3f(source, AL_POSITION, pan * 2.0f, 0.0f, 0.1f);
    alSourcePlay(source);
}

void COpenALDriver::playBuffer3D(CSoundInfoStub* stub, float volume, float pitch, const SoundVec3& position,
                                 const SoundVec3& velocity) {
    if (!m_ready || !stub)
        return;
    const ALuint source = startOneShot(stub, volume, pitch);
    if (source == 0)
        return;
    // World coordinates with the global rolloff and the stored cone.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_ROLLOFF_FACTOR, m_rolloffFactor);
    setSource3f(source, AL_POSITION, position);
    setSource3f(source, AL_VELOCITY, velocity);
    applyCone(source);
    alSourcePlay(source);
}

// Each sound has at most one loop source, kept in loopSource; later calls retune that source
// instead of taking another.
void COpenALDriver::playLoopBuffer(CSoundInfoStub* stub, float volume, float pan, float pitch, float offset) {
    if (!m_ready || !stub)
        return;
    COpenALSoundInfo* info = soundInfo(stub);
    alGetError();
    if (info->loopSource == 0) {
        const int i = takeSource();
        // Pool exhausted: the loop is dropped without a trace.
        if (i == kPoolSize)
            return;
        info->loopSource = m_sources[i];
        m_sourcePitch[i] = pitch;
    }
    const ALuint source = info->loopSource;
    alSourcef(source, AL_PITCH, pitch * m_globalPitch);
    alSourcef(source, AL_GAIN, volume);
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, m_rolloffFactor);
    alSource3f(source, AL_POSITION, pan * 2.0f, 0.0f, 0.1f);
    applyCone(source);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // A second play of a running loop only changes its volume, pitch and pan.
        alSourcei(source, AL_BUFFER, static_cast<ALint>(info->buffer));
        // The offset, in seconds, applies only when the loop starts or restarts.
        alSourcef(source, AL_SEC_OFFSET, offset);
        alSourcePlay(source);
    }
    alGetError();
}

void COpenALDriver::stopLoopBuffer(CSoundInfoStub* stub) {
    if (!stub)
        return;
    COpenALSoundInfo* info = soundInfo(stub);
    // loopSource is cleared even without a device, so the next play takes a fresh pool source; the
    // stopped source is free again for takeSource.
    if (info->loopSource != 0 && m_ready)
        alSourceStop(info->loopSource);
    info->loopSource = 0;
}

CTrackedSoundInfoStub* COpenALDriver::startTrackedBuffer(CSoundInfoStub* stub, float volume, float pitch,
                                                         const SoundVec3& position, const SoundVec3& velocity,
                                                         float offset) {
    if (!m_ready || !stub)
        return nullptr;
    alGetError();
    ALuint source = 0;
    // Generated outside the pool, so tracked sounds neither take pool slots nor lose them to
    // priority stealing; stopTrackedBuffer deletes the source.
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    auto* tracked = new COpenALTrackedSoundInfo();
    tracked->sound = soundInfo(stub);
    tracked->source = source;
    tracked->pitch = pitch;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(tracked->sound->buffer));
    alSourcef(source, AL_PITCH, pitch * m_globalPitch);
    alSourcef(source, AL_GAIN, volume);
    // Tracked sounds always loop until they are stopped by id.
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_ROLLOFF_FACTOR, m_rolloffFactor);
    applyCone(source);
    setSource3f(source, AL_POSITION, position);
    setSource3f(source, AL_VELOCITY, velocity);
    alSourcef(source, AL_SEC_OFFSET, offset);
    alSourcePlay(source);
    alGetError();
    return tracked;
}

void COpenALDriver::stopTrackedBuffer(CTrackedSoundInfoStub* stub) {
    if (!m_ready || !stub)
        return;
    COpenALTrackedSoundInfo* tracked = trackedInfo(stub);
    alSourceStop(tracked->source);
    alDeleteSources(1, &tracked->source);
    // The record itself is deleted by the caller after this returns.
    tracked->source = 0;
}

void COpenALDriver::updateTrackedBuffer(CTrackedSoundInfoStub* stub, float volume, float pitch,
                                        const SoundVec3& position, const SoundVec3& velocity) {
    if (!m_ready || !stub)
        return;
    COpenALTrackedSoundInfo* tracked = trackedInfo(stub);
    tracked->pitch = pitch;
    alSourcef(tracked->source, AL_PITCH, pitch * m_globalPitch);
    alSourcef(tracked->source, AL_GAIN, volume);
    setSource3f(tracked->source, AL_POSITION, position);
    setSource3f(tracked->source, AL_VELOCITY, velocity);
}

// Stored even without a device, so later starts use it. Only playing pool sources are retuned,
// each by its own stored pitch; tracked sources are retuned the same way, music only when
// m_musicHasGlobalPitch is set. Example: stored pitch 1.5 with global 0.8 gives 1.2.
void COpenALDriver::setGlobalPitch(float pitch) {
    m_globalPitch = pitch;
    if (!m_ready)
        return;
    for (int i = 0; i < kPoolSize; ++i) {
        ALint state = 0;
        alGetSourcei(m_sources[i], AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            alSourcef(m_sources[i], AL_PITCH, pitch * m_sourcePitch[i]);
    }
    for (auto& [id, stub] : m_tracked)
        alSourcef(trackedInfo(stub)->source, AL_PITCH, pitch * trackedInfo(stub)->pitch);
    if (m_musicHasGlobalPitch) {
        for (auto& [name, stub] : m_musics)
            if (musicInfo(stub)->open)
                alSourcef(musicInfo(stub)->source, AL_PITCH, pitch);
    }
    alGetError();
}

void COpenALDriver::setDistanceModel(int32_t model) {
    if (!m_ready)
        return;
    // Out-of-range numbers make an invalid enumeration, which OpenAL rejects and ignores.
    alDistanceModel(static_cast<ALenum>(0xD000u + static_cast<uint32_t>(model)));
    // Clears the error that an out-of-range model leaves.
    alGetError();
}

// ---------------------------------------------------------------------------------------------
// Listener

void COpenALDriver::applyListenerPosition(const SoundVec3& position) {
    // The listener hooks do nothing until a device is open.
    if (m_ready)
        alListener3f(AL_POSITION, position.x, position.y, position.z);
}

void COpenALDriver::applyListenerVelocity(const SoundVec3& velocity) {
    if (m_ready)
        alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void COpenALDriver::applyListenerOrientation(const SoundVec3& at, const SoundVec3& up) {
    if (!m_ready)
        return;
    // OpenAL takes the at vector followed by the up vector in one six-float array.
    const ALfloat values[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, values);
}

// ---------------------------------------------------------------------------------------------
// Music and voice streams

CMusicInfoStub* COpenALDriver::createMusic(const std::string& name) {
    // Only records the path; startMusic opens the stream lazily. So this never fails, and
    // loadMusic succeeds for any name, even one with no file.
    auto* music = new COpenALMusicInfo();
    music->path = m_soundFolder + name;
    return music;
}

// On any failure the steps already taken are undone in reverse and the record stays closed, so a
// later start can try again.
bool COpenALDriver::openStream(COpenALMusicInfo* music) {
    if (!m_ready)
        return false;
    music->file = openFile(music->path);
    if (!music->file) {
        kiln::trace("Failed to open: %s\n", music->path.c_str());
        return false;
    }
    // The read file becomes the Vorbis data source and stays referenced until closeMusic.
    const int result = ov_open_callbacks(music->file, &music->stream, nullptr, 0, readFileCallbacks());
    if (result < 0) {
        kiln::trace("Failed to open: %s, Error code: %d\n", music->path.c_str(), result);
        music->file->drop();
        music->file = nullptr;
        return false;
    }
    // -1 asks for the current logical stream's info; zero channels or rate would break the format
    // choice and alBufferData below.
    music->info = ov_info(&music->stream, -1);
    if (!music->info || music->info->channels < 1 || music->info->rate < 1) {
        kiln::trace("Failed to retrieve info for: %s\n", music->path.c_str());
        ov_clear(&music->stream);
        music->file->drop();
        music->file = nullptr;
        return false;
    }
    // More than two channels upload as stereo after streamNextPiece's downmix.
    music->format = music->info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alGetError();
    alGenBuffers(COpenALMusicInfo::kBufferCount, music->buffers.data());
    const bool buffersMade = alGetError() == AL_NO_ERROR;
    alGenSources(1, &music->source);
    const bool sourceMade = alGetError() == AL_NO_ERROR;
    if (!buffersMade || !sourceMade) {
        if (buffersMade)
            alDeleteBuffers(COpenALMusicInfo::kBufferCount, music->buffers.data());
        if (sourceMade)
            alDeleteSources(1, &music->source);
        music->buffers.fill(0);
        music->source = 0;
        ov_clear(&music->stream);
        music->file->drop();
        music->file = nullptr;
        return false;
    }
    // A listener-relative source at the origin with rolloff 0 and all-round cones: streams sound
    // the same wherever the listener is.
    alSource3f(music->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(music->source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(music->source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(music->source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(music->source, AL_CONE_INNER_ANGLE, 360.0f);
    alSourcef(music->source, AL_CONE_OUTER_ANGLE, 360.0f);
    alSourcei(music->source, AL_SOURCE_RELATIVE, AL_TRUE);
    music->open = true;
    music->ended = false;
    return true;
}

bool COpenALDriver::streamNextPiece(COpenALMusicInfo* music, ALuint buffer) {
    // Fills one piece, calling ov_read again and again since it may return fewer bytes than asked.
    // Returns false on a decode error, or when the stream is exhausted with nothing read and no
    // loop rewind; a partial piece at the end is still uploaded.
    char block[COpenALMusicInfo::kPieceBytes];
    int filled = 0;
    bool rewound = false;
    while (filled < COpenALMusicInfo::kPieceBytes) {
        int section = 0;
        // Asks for little-endian, signed 16-bit samples, to match the 16-bit AL formats.
        const long got = ov_read(&music->stream, block + filled, COpenALMusicInfo::kPieceBytes - filled, 0, 2, 1,
                                 &section);
        if (got < 0) {
            kiln::trace("streamNextPiece error: %d\n", static_cast<int>(got));
            return false;
        }
        if (got == 0) {
            if (filled > 0)
                break;
            // Looping is done by rewinding the stream, never by OpenAL; once per piece, so an
            // empty stream cannot spin here.
            if (music->loop && !rewound && ov_time_seek(&music->stream, 0.0) == 0) {
                rewound = true;
                continue;
            }
            return false;
        }
        filled += static_cast<int>(got);
    }
    if (music->info->channels > 2) {
        // Keep the first two channels of each frame; OpenAL's core formats stop at stereo.
        const int frameBytes = 2 * music->info->channels;
        const int frames = filled / frameBytes;
        for (int f = 0; f < frames; ++f)
            std::memmove(block + f * 4, block + f * frameBytes, 4);
        filled = frames * 4;
        // A piece too short to hold one full frame counts as the end.
        if (filled == 0)
            return false;
    }
    alGetError();
    alBufferData(buffer, music->format, block, filled, static_cast<ALsizei>(music->info->rate));
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        kiln::trace("alBufferData error: %d\n", error);
    // Upload errors are only traced; the buffer is still reported as filled.
    return true;
}

// The int parameter is ignored.
void COpenALDriver::startMusic(CMusicInfoStub* stub, float volume, bool loop, int32_t) {
    if (!stub)
        return;
    COpenALMusicInfo* music = musicInfo(stub);
    // Opened lazily on first play; a failed open leaves the record closed and nothing plays.
    if (!music->open && !openStream(music))
        return;
    music->loop = loop;
    ALint state = 0;
    alGetSourcei(music->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // An open stream that is not playing has either run dry or ended without being closed
        // yet: start over with an empty queue, from the top if it had ended.
        alSourceStop(music->source);
        alSourcei(music->source, AL_BUFFER, 0);
        if (music->ended) {
            ov_time_seek(&music->stream, 0.0);
            music->ended = false;
        }
        int queued = 0;
        // Primes up to kBufferCount pieces; running out part way marks the stream ended, so update
        // closes it once drained.
        for (ALuint buffer : music->buffers) {
            if (!streamNextPiece(music, buffer)) {
                music->ended = true;
                break;
            }
            alSourceQueueBuffers(music->source, 1, &buffer);
            ++queued;
        }
        // An empty stream queues nothing and is not played; update then closes it because ended is
        // set.
        if (queued > 0)
            alSourcePlay(music->source);
    } else if (loop) {
        music->ended = false; // a draining stream asked to loop again simply rewinds
    }
    // Gain is set on every call, so playing a name that is already playing also changes its
    // volume.
    alSourcef(music->source, AL_GAIN, volume);
    // Cleared on every start, so the source never repeats only its queued pieces.
    alSourcei(music->source, AL_LOOPING, AL_FALSE);
    alGetError();
}

// Releases source, buffers, stream and file but keeps the record and its path, so startMusic can
// reopen it. Null or closed records are ignored.
void COpenALDriver::closeMusic(CMusicInfoStub* stub) {
    if (!stub)
        return;
    COpenALMusicInfo* music = musicInfo(stub);
    if (!music->open)
        return;
    alSourceStop(music->source);
    alSourcei(music->source, AL_BUFFER, 0); // unqueues everything of a stopped source
    alDeleteSources(1, &music->source);
    alDeleteBuffers(COpenALMusicInfo::kBufferCount, music->buffers.data());
    alGetError();
    music->source = 0;
    music->buffers.fill(0);
    ov_clear(&music->stream);
    music->file->drop();
    music->file = nullptr;
    music->info = nullptr;
    music->open = false;
    music->ended = false;
}

// Gain changes reach only music that is playing; a stopped or closed stream reports false and
// keeps its old gain.
bool COpenALDriver::setMusicGain(CMusicInfoStub* stub, float gain) {
    if (!isMusicPlaying(stub))
        return false;
    alSourcef(musicInfo(stub)->source, AL_GAIN, gain);
    return true;
}

bool COpenALDriver::isMusicPlaying(CMusicInfoStub* stub) {
    if (!stub || !musicInfo(stub)->open)
        return false;
    ALint state = 0;
    alGetSourcei(musicInfo(stub)->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Per-frame pump: refills each processed buffer with the next piece, closes the stream once it has
// ended and its queue has played out, and restarts a source that ran dry while data remains.
// Example: three processed buffers with data left for one piece requeue the first, leave the
// second unqueued and set ended.
void COpenALDriver::updateStream(COpenALMusicInfo* music, float pitch) {
    if (!music->open)
        return;
    if (!music->ended) {
        ALint processed = 0;
        alGetSourcei(music->source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint k = 0; k < processed; ++k) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(music->source, 1, &buffer);
            if (!streamNextPiece(music, buffer)) {
                music->ended = true;
                break;
            }
            alSourceQueueBuffers(music->source, 1, &buffer);
        }
    }
    ALint state = 0;
    alGetSourcei(music->source, AL_SOURCE_STATE, &state);
    if (music->ended) {
        // The stream has run out: close once everything queued has been heard. A source that
        // stops after its stream ended is never restarted.
        if (state != AL_PLAYING) {
            closeMusic(music);
            return;
        }
    } else if (state != AL_PLAYING) {
        alSourcePlay(music->source); // it ran dry between two frames
    }
    // Pitch is reapplied every frame; without m_musicHasGlobalPitch it is 1.
    alSourcef(music->source, AL_PITCH, pitch);
    alGetError();
}

// Always returns true; streams are pumped only when a device is open.
bool COpenALDriver::update() {
    if (!m_ready)
        return true;
    const float pitch = m_musicHasGlobalPitch ? m_globalPitch : 1.0f;
    for (auto& [name, stub] : m_musics)
        updateStream(musicInfo(stub), pitch);
    // The voice is outside m_musics, so it is pumped separately with the same pitch.
    if (m_voice)
        updateStream(musicInfo(m_voice), pitch);
    return true;
}

} // namespace brindle::audio
