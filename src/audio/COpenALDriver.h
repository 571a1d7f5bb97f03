#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include "audio/CAudioDriver.h"

namespace kiln::io {
class IFileSystem;
class IReadFile;
} // namespace kiln::io

namespace brindle::audio {

class COpenALSoundInfo : public CSoundInfoStub {
public:
    ALuint buffer = 0;
    ALuint loopSource = 0; // the pool source a looping play took; 0 when none
};

class COpenALTrackedSoundInfo : public CTrackedSoundInfoStub {
public:
    COpenALSoundInfo* sound = nullptr;
    ALuint source = 0; // its own source, outside the pool
    float pitch = 1.0f; // before the global pitch
};

class COpenALMusicInfo : public CMusicInfoStub {
public:
    static constexpr int kBufferCount = 10;
    static constexpr int kPieceBytes = 4096;

    ~COpenALMusicInfo() override;

    bool open = false;
    std::string path;
    kiln::io::IReadFile* file = nullptr;
    OggVorbis_File stream{};
    vorbis_info* info = nullptr;
    bool loop = false;
    bool ended = false; // the stream has run out and does not loop; close once it drains
    ALuint source = 0;
    std::array<ALuint, kBufferCount> buffers{};
    ALenum format = 0;
};

// The audio driver on OpenAL Soft through ALUT. Without a sound device (ALUT cannot open one)
// the object still exists and every operation quietly does nothing.
class COpenALDriver : public CAudioDriver {
public:
    static constexpr int kPoolSize = 32;

    // Sound and music files are opened through the file system when one is given (so the
    // usual aliases and case-insensitive lookup apply), else straight from disk.
    explicit COpenALDriver(kiln::io::IFileSystem* fileSystem = nullptr);
    ~COpenALDriver() override;

    bool update() override;
    void setGlobalPitch(float pitch) override;
    void setDistanceModel(int32_t model) override;

    CSoundInfoStub* createSoundBuffer(const std::string& path) override;
    void playBuffer(CSoundInfoStub* info, float volume, float pan, float pitch) override;
    void playLoopBuffer(CSoundInfoStub* info, float volume, float pan, float pitch, float offset) override;
    void stopLoopBuffer(CSoundInfoStub* info) override;
    CMusicInfoStub* createMusic(const std::string& name) override;
    void startMusic(CMusicInfoStub* info, float volume, bool loop, int32_t unused) override;
    void closeMusic(CMusicInfoStub* info) override;
    bool setMusicGain(CMusicInfoStub* info, float gain) override;
    bool isMusicPlaying(CMusicInfoStub* info) override;
    void applyListenerPosition(const SoundVec3& position) override;
    void applyListenerVelocity(const SoundVec3& velocity) override;
    void applyListenerOrientation(const SoundVec3& at, const SoundVec3& up) override;
    void playBuffer3D(CSoundInfoStub* info, float volume, float pitch, const SoundVec3& position,
                      const SoundVec3& velocity) override;
    CTrackedSoundInfoStub* startTrackedBuffer(CSoundInfoStub* info, float volume, float pitch,
                                              const SoundVec3& position, const SoundVec3& velocity,
                                              float offset) override;
    void stopTrackedBuffer(CTrackedSoundInfoStub* info) override;
    void updateTrackedBuffer(CTrackedSoundInfoStub* info, float volume, float pitch, const SoundVec3& position,
                             const SoundVec3& velocity) override;

    // Inspection, for tests and tools.
    bool hasDevice() const { return m_ready; }
    ALuint getPoolSource(int index) const { return m_sources[index]; }
    float getGlobalPitch() const { return m_globalPitch; }
    int getNextPoolIndex() const { return m_nextSource; }

private:
    // The pool index for a new sound, or kPoolSize when every source is busy.
    int takeSource();
    // Takes a pool source for a one-shot play of the sound at this volume and pitch; 0 (with a
    // trace line) when every source is busy.
    ALuint startOneShot(CSoundInfoStub* stub, float volume, float pitch);
    // Points the source along the listener-set cone.
    void applyCone(ALuint source) const;
    kiln::io::IReadFile* openFile(const std::string& path);
    ALuint createOggBuffer(const std::string& path);
    ALuint createWaveBuffer(const std::string& path);
    bool readWhole(const std::string& path, std::vector<uint8_t>& bytes);
    bool openStream(COpenALMusicInfo* music);
    bool streamNextPiece(COpenALMusicInfo* music, ALuint buffer);
    void updateStream(COpenALMusicInfo* music, float pitch);

    kiln::io::IFileSystem* m_fileSystem;
    bool m_ready = false;
    std::vector<ALuint> m_buffers;
    std::array<ALuint, kPoolSize> m_sources{};
    std::array<float, kPoolSize> m_sourcePitch{};
    std::array<float, kPoolSize> m_sourcePriority{};
    int m_nextSource = 0;
    float m_globalPitch = 1.0f;
};

} // namespace brindle::audio
