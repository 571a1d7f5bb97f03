// The OpenAL driver against OpenAL Soft's real mixer: every case records what the mixer wrote
// through its wave backend (see AudioTestSupport) and measures it, and checks the source
// states OpenAL itself reports.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <ogg/ogg.h>

#include "AudioTestSupport.h"
#include "audio/COpenALDriver.h"
#include "core/ILogger.h"
#include "harness/GameHarness.h"
#include "io/IFileSystem.h"

// Checks COpenALDriver by playing generated sounds and then measuring what reached the output, or
// by querying OpenAL directly for source, buffer, listener and distance-model state. makeSounds()
// writes every input file once. Each fixture test gets a fresh driver and records its trace
// messages. Audio checks play sounds, wait until the pool is idle, and call finish() last, because
// it drops the driver to flush the mix file. The mix is then judged by tone power at known
// frequencies or by counting silence-separated bursts. The no-device case runs the binary again as
// a child with a different environment and reads its exit status.
extern char** environ;

namespace {

using namespace audiotest;
using brindle::audio::COpenALDriver;
using brindle::audio::COpenALMusicInfo;
using brindle::audio::COpenALSoundInfo;
using brindle::audio::COpenALTrackedSoundInfo;
using kiln::audio::SoundVec3;

// Has a trailing slash, so a sound name can be appended directly, as both the writers and
// setSoundFolder do.
std::string soundFolder() { return workFolder() + "/sounds/"; }

// Written once per process; the tests only read them.
void makeSounds() {
    // Both the fixture and the no-device child call this, so the static flag keeps the files from
    // being rewritten by later tests in the same process.
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::string f = soundFolder();
    std::filesystem::create_directories(f);
    writeWav(f + "tone440.wav", tone(440, 0.2));
    writeWav(f + "noise.wav", noise(0.15, 0.3f, 7));
    writeWav(f + "loop660.wav", tone(660, 0.1)); // 66 whole cycles: loops without a click
    writeWav(f + "tone1000.wav", tone(1000, 0.8));
    writeWav(f + "tone1500.wav", tone(1500, 0.8));
    // Each pool sound gets its own name, so holding back repeats of one name cannot cut the count
    // below 32, which FullPoolDropsEqualPriorityAndYieldsToHigher expects to fill the pool.
    for (int i = 0; i < 32; ++i)
        writeWav(f + "pool" + std::to_string(i) + ".wav", tone(440, 0.8));
    // music.ogg lasts 0.15 s and loopmusic.ogg 0.2 s; the music tests compare burst lengths and
    // timeouts with these durations.
    writeOgg(f + "music.ogg", tone(440, 0.15));
    writeOgg(f + "loopmusic.ogg", tone(440, 0.2));
    // Two 1.5 s parts give 3 s of mono audio, which OggEffectIsDecodedWhole checks as 3 * kRate *
    // 2 bytes of 16-bit PCM.
    writeOgg(f + "effect.ogg", concat({tone(330, 1.5, 0.4f), noise(1.5, 0.2f, 3)}));
}

// Each test starts with a new driver that points at soundFolder(); the traces vector collects
// every message the driver sends to the trace sink.
class OpenALDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The child that runs without a device must not build a driver that expects the wave
        // backend.
        if (isNoDeviceChild())
            GTEST_SKIP() << "runs in the parent process only";
        makeSounds();
        // The sink captures this, so TearDown clears it before the fixture is destroyed.
        kiln::setTraceSink([this](const std::string& text) { traces.push_back(text); });
        // No file system is passed here, so names are resolved against the sound folder path;
        // FilesComeThroughTheFileSystem covers a driver built with one.
        driver = new COpenALDriver(nullptr);
        ASSERT_TRUE(driver->hasDevice()) << "OpenAL Soft's wave backend did not open";
        driver->setSoundFolder(soundFolder());
    }

    void TearDown() override {
        // finish() leaves driver null, so the null check stops a second drop.
        if (driver)
            driver->drop();
        kiln::setTraceSink({});
    }

    // Closes the device (which finishes the wave file) and reads what was mixed.
    Mix finish() {
        // Only call this once the sounds have played out, since audio still queued is lost when
        // the device closes; afterwards driver is null, and the test must build a new one before
        // making more calls.
        driver->drop();
        driver = nullptr;
        return readMix(mixPath());
    }

    ALuint bufferOf(const std::string& name) {
        auto* info = static_cast<COpenALSoundInfo*>(driver->findSound(name));
        // Gives 0 for a sound that is not loaded, and playingPoolSources treats 0 as "any buffer".
        return info ? info->buffer : 0;
    }

    COpenALMusicInfo* music(const std::string& name) {
        return static_cast<COpenALMusicInfo*>(driver->findMusic(name));
    }

    static bool isPlaying(ALuint source) {
        ALint state = 0;
        // Reads OpenAL's own state instead of the driver's bookkeeping, so a source the driver
        // believes is idle would still be counted if it plays.
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    // Pool sources now playing, optionally only those playing one buffer.
    int playingPoolSources(ALuint buffer = 0) {
        int n = 0;
        for (int i = 0; i < COpenALDriver::kPoolSize; ++i) {
            const ALuint source = driver->getPoolSource(i);
            ALint current = 0;
            // AL_BUFFER comes back as a signed ALint and is cast before it is compared with the
            // unsigned buffer name.
            alGetSourcei(source, AL_BUFFER, &current);
            if (isPlaying(source) && (buffer == 0 || static_cast<ALuint>(current) == buffer))
                ++n;
        }
        return n;
    }

    void waitForPoolIdle() {
        // Allows up to 5 s, far longer than any pool sound here, which lasts at most 0.8 s.
        ASSERT_TRUE(waitUntil([&] { return playingPoolSources() == 0; }, 5.0));
        sleepSeconds(0.03); // the last period reaches the file
    }

    // Runs the frame loop's audio part until the music closes (or the time runs out).
    bool updateUntilClosed(const std::string& name, double timeoutSeconds) {
        return waitUntil(
            [&] {
                // Music is streamed only from update(), so the loop must keep calling it or the
                // music never reaches its end.
                driver->update();
                // Dereferences without a null check, so call this only after playMusic has created
                // the entry.
                return !music(name)->open;
            },
            timeoutSeconds);
    }

    bool traced(const std::string& text) const {
        // A match needs the whole text, trailing newline included.
        for (const auto& t : traces)
            if (t == text)
                return true;
        return false;
    }

    COpenALDriver* driver = nullptr;
    std::vector<std::string> traces;
};

TEST_F(OpenALDriverTest, OneShotIsAudibleAndPansToTheSideAsked) {
    struct Case {
        float pan;
        bool leftLouder;
    };
    for (const Case c : {Case{-1.0f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.pan);
        // The first pass uses the fixture's driver; finish() clears it, so the second pan builds a
        // new driver and a new device.
        if (!driver) {
            driver = new COpenALDriver(nullptr);
            driver->setSoundFolder(soundFolder());
        }
        driver->playSound("tone440.wav", 1.0f, c.pan, 1.0f);
        EXPECT_EQ(playingPoolSources(), 1);
        waitForPoolIdle();
        const Mix mix = finish();
        ASSERT_GT(mix.left.size(), 0u);
        const double left = tonePower(mix.left, 440, mix.rate);
        const double right = tonePower(mix.right, 440, mix.rate);
        const double louder = c.leftLouder ? left : right;
        const double quieter = c.leftLouder ? right : left;
        EXPECT_GT(louder, 1e-3) << "the tone must be audible";
        // With pan at ±1 the near channel must carry more than four times the tone power of the
        // far one.
        EXPECT_GT(louder, 4.0 * quieter);
    }
}

TEST_F(OpenALDriverTest, SameNameWithinFiftyMillisecondsStartsOnce) {
    // First round: the noise is triggered twice at once (as a script does every frame), and a
    // quiet tone of another name right after it.
    driver->playSound("noise.wav", 1.0f, 0.0f, 1.0f);
    driver->playSound("noise.wav", 1.0f, 0.0f, 1.0f);
    driver->playSound("tone440.wav", 0.1f, 0.0f, 1.0f);
    EXPECT_EQ(playingPoolSources(bufferOf("noise.wav")), 1);
    // The hold-back applies per name: a different sound in the same frame still starts.
    EXPECT_EQ(playingPoolSources(bufferOf("tone440.wav")), 1) << "other names are not held back";
    waitForPoolIdle();
    // Adds time after the pool goes idle, so the second round starts well past the hold-back
    // window and leaves a silent gap between the two bursts.
    sleepSeconds(0.15);
    // Second round, long after: each once.
    driver->playSound("noise.wav", 1.0f, 0.0f, 1.0f);
    driver->playSound("tone440.wav", 0.1f, 0.0f, 1.0f);
    EXPECT_EQ(playingPoolSources(), 2);
    waitForPoolIdle();

    const Mix mix = finish();
    const auto found = bursts(mix.sum(), mix.rate);
    // The quiet tone overlaps the noise in each round, so each round is one burst.
    ASSERT_EQ(found.size(), 2u);
    // Two copies of the noise would nearly double the first round's energy.
    EXPECT_NEAR(found[0].energy / found[1].energy, 1.0, 0.2);
}

TEST_F(OpenALDriverTest, SoundLevelZeroSilencesOneShotsButNotLoops) {
    driver->setSoundVolumeLevel(0);
    EXPECT_EQ(driver->getSoundVolumeLevel(), 0);
    driver->playSound("tone440.wav", 1.0f, 0.0f, 1.0f);
    // Oriented one-shots follow the same sound level as plain one-shots.
    driver->playOrientedSound("tone1000.wav", 1.0f, 1.0f, {}, {});
    EXPECT_EQ(playingPoolSources(), 0);
    driver->playLoopSound("loop660.wav", 1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(playingPoolSources(), 1);
    // Holds the loop for 0.3 s so its tone stands well clear in the spectrum.
    sleepSeconds(0.3);
    driver->stopLoopSound("loop660.wav");
    EXPECT_EQ(playingPoolSources(), 0);

    const Mix mix = finish();
    const auto sum = mix.sum();
    // The loop's start and stop click across the spectrum; a one-shot that played would
    // sound about as loud as the loop itself.
    const double loop = tonePower(sum, 660, mix.rate);
    EXPECT_GT(loop, 1e-3);
    EXPECT_LT(tonePower(sum, 440, mix.rate), loop * 1e-2);
    EXPECT_LT(tonePower(sum, 1000, mix.rate), loop * 1e-2);
}

TEST_F(OpenALDriverTest, FullPoolDropsEqualPriorityAndYieldsToHigher) {
    // All 32 sounds share priority 1.0, so no pool source can be taken by another sound of that
    // priority.
    driver->setSoundPriority(1.0f);
    for (int i = 0; i < 32; ++i)
        driver->playSound("pool" + std::to_string(i) + ".wav", 0.02f, 0.0f, 1.0f);
    ASSERT_EQ(playingPoolSources(), 32);

    // At equal priority the new sound is dropped with a trace; nothing already playing is stopped.
    driver->playSound("tone1000.wav", 0.5f, 0.0f, 1.0f);
    EXPECT_TRUE(traced("No available OpenAL sources!\n"));
    EXPECT_EQ(playingPoolSources(bufferOf("tone1000.wav")), 0);

    // Read before the higher-priority play, because that play replaces the source at this index.
    const int cursor = driver->getNextPoolIndex();
    driver->setSoundPriority(2.0f);
    driver->playSound("tone1500.wav", 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(playingPoolSources(), 32);
    ALint current = 0;
    alGetSourcei(driver->getPoolSource(cursor), AL_BUFFER, &current);
    EXPECT_EQ(static_cast<ALuint>(current), bufferOf("tone1500.wav")) << "the first source from the cursor yields";
    // Lets the sound that took the source reach the mix before the device closes.
    sleepSeconds(0.3);

    const Mix mix = finish();
    const auto sum = mix.sum();
    const double stolen = tonePower(sum, 1500, mix.rate);
    EXPECT_GT(tonePower(sum, 440, mix.rate), 1e-3);
    EXPECT_GT(stolen, 1e-3);
    EXPECT_LT(tonePower(sum, 1000, mix.rate), stolen * 1e-2) << "the dropped sound must not be heard";
}

TEST_F(OpenALDriverTest, LoopingSoundPlayedTwicePlaysOnceWithTheNewSettings) {
    // Loops take the oriented-sound cone, which points down -z from the sound: a loop panned
    // far to one side faces away from the listener and is muted by the default cone, so the
    // second play brings it back to the centre.
    driver->playLoopSound("loop660.wav", 0.5f, 0.5f, 1.0f, 0.0f);
    // A repeat play of the same loop updates the source that is already playing rather than
    // starting a second one.
    driver->playLoopSound("loop660.wav", 0.2f, 0.0f, 1.5f, 0.0f);
    ASSERT_EQ(playingPoolSources(bufferOf("loop660.wav")), 1);
    // Loops keep their source on the sound's info, so gain, pitch and position can be read
    // straight from OpenAL.
    const ALuint source = static_cast<COpenALSoundInfo*>(driver->findSound("loop660.wav"))->loopSource;
    ALfloat gain = 0, pitch = 0, x = 0, y = 0, z = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    alGetSourcef(source, AL_PITCH, &pitch);
    alGetSource3f(source, AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(gain, 0.2f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_FLOAT_EQ(x, 0.0f);
    sleepSeconds(0.3);
    driver->stopLoopSound("loop660.wav");

    const Mix mix = finish();
    // At pitch 1.5 the 660 Hz loop sounds at 990 Hz.
    const auto sum = mix.sum();
    EXPECT_GT(tonePower(sum, 990, mix.rate), 1e-3);
    EXPECT_LT(tonePower(sum, 660, mix.rate), tonePower(sum, 990, mix.rate) * 1e-2);
}

TEST_F(OpenALDriverTest, TrackedSoundIdsStartAtOneAndAreNeverReused) {
    const SoundVec3 at{0.0f, 0.0f, 1.0f}; // in front of the default cone
    EXPECT_EQ(driver->startTrackedSound("loop660.wav", 0.3f, 1.0f, at, {}, 0.0f), 1);
    EXPECT_EQ(driver->startTrackedSound("loop660.wav", 0.3f, 1.0f, at, {}, 0.0f), 2);
    EXPECT_EQ(driver->startTrackedSound("tone440.wav", 0.3f, 1.0f, at, {}, 0.0f), 3);
    // A tracked sound gets a source of its own, found by its id instead of in the pool.
    const ALuint second = static_cast<COpenALTrackedSoundInfo*>(driver->findTrackedSound(2))->source;
    EXPECT_TRUE(isPlaying(second));
    EXPECT_EQ(playingPoolSources(), 0) << "tracked sounds have their own sources";

    driver->stopTrackedSound(2);
    // Stopping a tracked sound deletes its OpenAL source, not just stops it.
    EXPECT_FALSE(alIsSource(second));
    // A failed start returns -1 and uses up no id, so the next start gets 4.
    EXPECT_EQ(driver->startTrackedSound("missing.wav", 1.0f, 1.0f, at, {}, 0.0f), -1);
    EXPECT_EQ(driver->startTrackedSound("loop660.wav", 0.3f, 1.0f, at, {}, 0.0f), 4);
    driver->stopTrackedSound(99); // unknown ids are ignored
    driver->updateTrackedSound(99, 1.0f, 1.0f, {}, {});

    driver->stopAllTrackedSounds();
    EXPECT_EQ(driver->findTrackedSound(1), nullptr);
    // After stopAllTrackedSounds the numbering starts again at 1.
    EXPECT_EQ(driver->startTrackedSound("loop660.wav", 0.3f, 1.0f, at, {}, 0.0f), 1);
    sleepSeconds(0.1);
    const Mix mix = finish();
    // A low threshold, because the sound plays at gain 0.3 for only about 0.1 s.
    EXPECT_GT(tonePower(mix.sum(), 660, mix.rate), 1e-5);
}

TEST_F(OpenALDriverTest, NonLoopingMusicEndsClosesAndPlaysAgainFromTheStart) {
    // Any level above 0 will do; at level 0 music does not start at all.
    driver->setMusicVolumeLevel(5);
    driver->playMusic("music.ogg", 1.0f, false);
    ASSERT_NE(music("music.ogg"), nullptr);
    EXPECT_TRUE(driver->isMusicPlaying(music("music.ogg")));
    ASSERT_TRUE(updateUntilClosed("music.ogg", 3.0)) << "the music must close by itself";
    // Once the music has closed, setting its volume fails.
    EXPECT_FALSE(driver->setMusicVolume("music.ogg", 0.5f));
    // The silence between the plays makes them two separate bursts in the mix.
    sleepSeconds(0.15);

    driver->playMusic("music.ogg", 1.0f, false);
    EXPECT_TRUE(music("music.ogg")->open);
    ASSERT_TRUE(updateUntilClosed("music.ogg", 3.0));
    sleepSeconds(0.03);

    const Mix mix = finish();
    const auto found = bursts(mix.sum(), mix.rate);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[1].energy / found[0].energy, 1.0, 0.25) << "the second play is the whole music again";
    // A burst of about 0.15 s, the length of music.ogg, shows the second play began at the start
    // and not where the first left off.
    EXPECT_NEAR(found[1].end - found[1].start, 0.15, 0.05);
}

TEST_F(OpenALDriverTest, LoopingMusicKeepsStreamingPastItsEnd) {
    driver->setMusicVolumeLevel(5);
    driver->playMusic("loopmusic.ogg", 0.8f, true);
    // A false result means the music was still open when the 1 s timeout ran out.
    EXPECT_FALSE(updateUntilClosed("loopmusic.ogg", 1.0)); // five times its length
    EXPECT_TRUE(driver->isMusicPlaying(music("loopmusic.ogg")));
    EXPECT_TRUE(driver->setMusicVolume("loopmusic.ogg", 0.5f));
    driver->stopMusic("loopmusic.ogg");
    EXPECT_FALSE(music("loopmusic.ogg")->open);

    const Mix mix = finish();
    const auto found = bursts(mix.sum(), mix.rate);
    ASSERT_EQ(found.size(), 1u) << "the loop must never break";
    // More than 0.8 s of sound with no gap, from a 0.2 s file, shows it looped at least four
    // times.
    EXPECT_GT(found[0].end - found[0].start, 0.8);
}

TEST_F(OpenALDriverTest, MusicLevelZeroKeepsMusicFromStarting) {
    driver->setMusicVolumeLevel(0);
    driver->playMusic("music.ogg", 1.0f, false);
    // At level 0 no music entry is created at all, so music() returns null.
    EXPECT_EQ(music("music.ogg"), nullptr);
    driver->setMusicVolumeLevel(1);
    driver->playMusic("music.ogg", 1.0f, false);
    EXPECT_TRUE(driver->isMusicPlaying(music("music.ogg")));
}

TEST_F(OpenALDriverTest, VoiceDucksOneShotsWhileItPlays) {
    driver->setVoiceDucking(true);
    driver->playVoice("music.ogg");
    ASSERT_TRUE(driver->isVoicePlaying());
    driver->playSound("tone440.wav", 0.8f, 0.0f, 1.0f);
    ALfloat gain = 0;
    // On a fresh driver the first one-shot takes pool source 0.
    alGetSourcef(driver->getPoolSource(0), AL_GAIN, &gain);
    // With ducking on, a one-shot asked for at 0.8 is started at 0.2 while the voice plays.
    EXPECT_FLOAT_EQ(gain, 0.2f);

    // Once the voice has played out it closes; asking about it then deletes it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The voice is music.ogg, streamed through update() like music, so it ends after about
            // 0.15 s.
            driver->update();
            return !driver->isMusicPlaying(driver->getVoice());
        },
        3.0));
    // This query finds the closed voice and deletes it, which is why getVoice() returns null
    // afterwards.
    EXPECT_FALSE(driver->isVoicePlaying());
    EXPECT_EQ(driver->getVoice(), nullptr);
}

TEST_F(OpenALDriverTest, PitchConesDistanceModelAndListenerReachOpenAL) {
    driver->playLoopSound("loop660.wav", 0.5f, 0.0f, 1.5f, 0.0f);
    const int id = driver->startTrackedSound("loop660.wav", 0.5f, 0.5f, {}, {}, 0.0f);
    driver->setGlobalPitch(2.0f);
    const ALuint loop = static_cast<COpenALSoundInfo*>(driver->findSound("loop660.wav"))->loopSource;
    const ALuint tracked = static_cast<COpenALTrackedSoundInfo*>(driver->findTrackedSound(id))->source;
    ALfloat value = 0;
    alGetSourcef(loop, AL_PITCH, &value);
    // The loop's own pitch of 1.5 times a global pitch of 2.0 gives 3.0 on its source.
    EXPECT_FLOAT_EQ(value, 3.0f);
    alGetSourcef(tracked, AL_PITCH, &value);
    EXPECT_FLOAT_EQ(value, 1.0f);

    // A new cone applies to sounds started afterwards only.
    driver->setOrientedSoundCone(10, 20, {1.0f, 0.0f, 0.0f});
    alGetSourcef(tracked, AL_CONE_INNER_ANGLE, &value);
    // The tracked source started before the new cone keeps an inner angle of 30.
    EXPECT_FLOAT_EQ(value, 30.0f);
    driver->playOrientedSound("tone440.wav", 0.5f, 1.0f, {0.0f, 0.0f, -2.0f}, {});
    // The loop source started above holds pool source 0, so the oriented sound takes index 1.
    const ALuint oriented = driver->getPoolSource(1);
    alGetSourcef(oriented, AL_CONE_INNER_ANGLE, &value);
    EXPECT_FLOAT_EQ(value, 10.0f);
    alGetSourcef(oriented, AL_CONE_OUTER_ANGLE, &value);
    EXPECT_FLOAT_EQ(value, 20.0f);

    driver->setDistanceModel(3);
    // Model 3 is passed through as OpenAL's linear distance model.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
    driver->setDistanceModel(0); // not a distance model: OpenAL keeps the last one
    driver->setDistanceModel(-5000);
    // Neither 0 nor -5000 is a valid model, so both calls leave the linear model in place.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);

    struct Camera : kiln::audio::ISoundListenerCamera {
        SoundVec3 getListenerPosition() const override { return {1.0f, 2.0f, 3.0f}; }
        SoundVec3 getListenerTarget() const override { return {1.0f, 2.0f, 13.0f}; }
        SoundVec3 getListenerUpVector() const override { return {0.0f, 1.0f, 0.5f}; }
    } camera;
    driver->setListenerFromCamera(&camera);
    ALfloat x = 0, y = 0, z = 0;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    // The listener position (1, 2, 3) reaches OpenAL as z = -3, so z changes sign on the way in.
    EXPECT_FLOAT_EQ(z, -3.0f);
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    // The forward vector is target minus position, (0, 0, 10), not normalised, with z flipped to
    // -10; the up vector's z of 0.5 becomes -0.5.
    EXPECT_FLOAT_EQ(orientation[2], -10.0f);
    EXPECT_FLOAT_EQ(orientation[5], -0.5f);
    EXPECT_FLOAT_EQ(driver->getListenerPosition().z, -3.0f);
}

TEST_F(OpenALDriverTest, OggEffectIsDecodedWhole) {
    // Three seconds of mixed tone and noise: far more PCM than its nominal bitrate suggests.
    ASSERT_TRUE(driver->loadSound("effect.ogg"));
    ALint size = 0, channels = 0, bits = 0;
    // The AL_SIZE of the decoded buffer shows the whole stream was decoded to PCM, not just a part
    // of it.
    alGetBufferi(bufferOf("effect.ogg"), AL_SIZE, &size);
    alGetBufferi(bufferOf("effect.ogg"), AL_CHANNELS, &channels);
    alGetBufferi(bufferOf("effect.ogg"), AL_BITS, &bits);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(size, static_cast<ALint>(3 * kRate * 2));
}

TEST_F(OpenALDriverTest, DamagedOrUnknownFilesFailToLoadWithATrace) {
    const std::vector<uint8_t> wav = readBytes(soundFolder() + "tone440.wav");
    const std::vector<uint8_t> ogg = readBytes(soundFolder() + "music.ogg");
    const std::vector<uint8_t> effect = readBytes(soundFolder() + "effect.ogg");
    // Keeps the first n bytes, or every byte if the file is shorter.
    auto cut = [](std::vector<uint8_t> bytes, size_t n) {
        bytes.resize(std::min(n, bytes.size()));
        return bytes;
    };
    // Overwrites bytes in place from offset at, without changing the length.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7919u >> 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty.wav", {}},
        {"header-only.wav", cut(wav, 20)},
        {"data-past-end.wav", patched(wav, 40, {0xff, 0xff, 0xff, 0x7f})},
        {"no-channels.wav", patched(wav, 22, {0, 0})},
        {"garbage.wav", garbage},
        {"empty.ogg", {}},
        {"truncated-header.ogg", cut(ogg, 60)},
        {"corrupt-header.ogg", patched(ogg, 40, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11})},
        {"garbage.ogg", garbage},
        {"cut-in-audio.ogg", cut(effect, effect.size() * 3 / 4)},
        {"damaged-audio.ogg", patched(effect, effect.size() - 2000, {0x55, 0xaa, 0x55, 0xaa})},
        {"wave-named.ogg", wav},
        {"upper-case.OGG", ogg},
        {"no-extension", wav},
    };
    // In every case the load fails with its trace, and playSound tries to load again, then traces
    // that the sound does not exist and starts no pool source.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(soundFolder() + c.name, c.bytes);
        // Cleared on each pass, so a trace left from an earlier case cannot satisfy this one.
        traces.clear();
        EXPECT_FALSE(driver->loadSound(c.name));
        EXPECT_TRUE(traced(std::string("Failed to load sound effect: ") + c.name + "\n"));
        driver->playSound(c.name, 1.0f, 0.0f, 1.0f); // retries the load, plays nothing
        EXPECT_TRUE(traced(std::string("Attempted to play a sound effect that didn't exist: ") + c.name + "\n"));
        EXPECT_EQ(playingPoolSources(), 0);
    }
    traces.clear();
    driver->playMusic("garbage.ogg", 1.0f, true);
    // Unreadable music still gets an entry, but the entry is closed.
    EXPECT_FALSE(music("garbage.ogg")->open);
    EXPECT_FALSE(traces.empty());
    driver->playMusic("not-there.ogg", 1.0f, true);
    // The trace gives the full path built from the sound folder.
    EXPECT_TRUE(traced("Failed to open: " + soundFolder() + "not-there.ogg\n"));
    // A music entry that failed to open does not make update() report failure.
    EXPECT_TRUE(driver->update());
}

// Some encoders never set the end-of-stream flag on the last page; the stream still decodes,
// so the effect loads (as music plays it).
TEST_F(OpenALDriverTest, AnEffectWithoutTheEndOfStreamFlagLoads) {
    std::vector<uint8_t> bytes = readBytes(soundFolder() + "effect.ogg");
    size_t last = 0;
    // Finds the last Ogg capture pattern, which marks the start of the last page.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0)
            last = at;
    ASSERT_GT(last, 0u);
    // Byte 5 of an Ogg page header holds the header-type flags, and 0x04 is the end-of-stream
    // flag.
    ASSERT_TRUE(bytes[last + 5] & 0x04) << "the encoder set the flag";
    bytes[last + 5] &= ~0x04;
    // An Ogg page header is 27 bytes plus one lacing byte per segment, and the segment count is
    // stored in byte 26.
    const size_t headerLength = 27 + bytes[last + 26];
    ogg_page page{bytes.data() + last, static_cast<long>(headerLength), bytes.data() + last + headerLength,
                  static_cast<long>(bytes.size() - last - headerLength)};
    // Computes the page CRC again after the flag change, so the page still passes checksum checks
    // and the only change is the missing flag.
    ogg_page_checksum_set(&page);
    writeBytes(soundFolder() + "no-eos.ogg", bytes);
    EXPECT_TRUE(driver->loadSound("no-eos.ogg"));
    ALint size = 0;
    alGetBufferi(bufferOf("no-eos.ogg"), AL_SIZE, &size);
    EXPECT_GT(size, 0);
}

TEST_F(OpenALDriverTest, FilesComeThroughTheFileSystem) {
    // Games written on Windows name their sounds with backslashes and any letter case; the
    // file system finds them, where a plain open of the path would not.
    const std::string game = workFolder() + "/game";
    std::filesystem::create_directories(game + "/marrow/sfx");
    std::filesystem::copy_file(soundFolder() + "tone440.wav", game + "/marrow/sfx/tone.wav",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(soundFolder() + "music.ogg", game + "/marrow/sfx/music.ogg",
                               std::filesystem::copy_options::overwrite_existing);
    kiln::io::IFileSystem* fs = kiln::io::createFileSystem();
    // The alias lets the sound folder below be written as a prefix that the file system expands.
    fs->setAlias("$GAME_RESOURCES$", game);
    driver->drop();
    driver = new COpenALDriver(fs);
    fs->drop(); // the driver holds its own reference
    driver->setSoundFolder("$GAME_RESOURCES$/marrow/");
    EXPECT_TRUE(driver->loadSound("SFX\\Tone.wav"));
    // Music names go through the same file system, backslashes and letter case included.
    driver->playMusic("sfx\\MUSIC.ogg", 1.0f, false);
    EXPECT_TRUE(driver->isMusicPlaying(music("sfx\\MUSIC.ogg")));
    // The file system does not turn a missing file into a successful load.
    EXPECT_FALSE(driver->loadSound("sfx\\none.wav"));
}

// Without any usable sound device (a server, a CI machine) the driver still exists and every
// call is harmless. OpenAL reads its configuration once per process, so this case runs the
// test binary again with a configuration whose only backend cannot open.
TEST(AudioWithoutDevice, EveryCallIsHarmless) {
    // Parent branch: run this one test in a child process and pass only if the child exits
    // normally with status 0.
    if (!isNoDeviceChild()) {
        const std::string filter = "--gtest_filter=AudioWithoutDevice.EveryCallIsHarmless";
        char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
        // The env vector owns the strings and is not changed after envp takes pointers into it, so
        // those pointers stay valid until posix_spawn.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ALSOFT_CONF=", 0) != 0)
                env.emplace_back(*e);
        env.emplace_back("MARROW_AUDIO_NO_DEVICE=1");
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal fails here rather than at the exit-status check.
        ASSERT_TRUE(WIFEXITED(status)) << "the driver without a device crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }

    // Child branch: the same calls the fixture tests make, now on a driver with no device.
    makeSounds();
    std::vector<std::string> traces;
    kiln::setTraceSink([&](const std::string& text) { traces.push_back(text); });
    auto* driver = new COpenALDriver(nullptr);
    EXPECT_FALSE(driver->hasDevice());
    ASSERT_FALSE(traces.empty());
    // The first trace must start with this text; anything after it may vary.
    EXPECT_EQ(traces[0].rfind("OpenAL failed to load using ALUT! ", 0), 0u);
    driver->setSoundFolder(soundFolder());
    EXPECT_FALSE(driver->loadSound("tone440.wav"));
    driver->playSound("tone440.wav", 1.0f, 0.0f, 1.0f);
    driver->playOrientedSound("tone440.wav", 1.0f, 1.0f, {}, {});
    driver->playLoopSound("loop660.wav", 1.0f, 0.0f, 1.0f, 0.0f);
    driver->stopLoopSound("loop660.wav");
    EXPECT_EQ(driver->startTrackedSound("loop660.wav", 1.0f, 1.0f, {}, {}, 0.0f), -1);
    driver->updateTrackedSound(1, 1.0f, 1.0f, {}, {});
    driver->stopTrackedSound(1);
    // Loading music reports success even without a device, yet the music cannot have its volume
    // set and the voice never plays.
    EXPECT_TRUE(driver->loadMusic("music.ogg"));
    driver->playMusic("music.ogg", 1.0f, true);
    EXPECT_FALSE(driver->setMusicVolume("music.ogg", 0.5f));
    driver->playVoice("music.ogg");
    EXPECT_FALSE(driver->isVoicePlaying());
    EXPECT_TRUE(driver->update());
    driver->setGlobalPitch(2.0f);
    driver->setDistanceModel(2);
    driver->setOrientedSoundCone(10, 20, {});
    driver->setListenerPosition({1, 2, 3}, {});
    driver->setListenerOrientation({0, 0, 1}, {0, 1, 0});
    driver->resetListenerOrientation();
    driver->setSoundVolumeLevel(3);
    driver->setMusicVolumeLevel(2);
    driver->stopAllMusic();
    driver->stopAllSounds();
    driver->drop();
    kiln::setTraceSink({});

    // And a whole game runs, audio calls and all.
    marrow::testing::CGameHarness game("audio_silent");
    EXPECT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed("audio_silent done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

// The audio table from a game script, on the device's own driver: the game state set the
// sound folder, and the frame loop streams the music.
TEST(AudioGame, ScriptsPlaySoundsAndMusic) {
    // Only the parent process has the wave backend this game's audio needs.
    if (isNoDeviceChild())
        GTEST_SKIP() << "runs in the parent process only";
    marrow::testing::CGameHarness game("audio");
    EXPECT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed("audio done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

} // namespace
