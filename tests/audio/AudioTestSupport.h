#pragma once
// Helpers of the audio tests: sound files made on the spot (sine and noise WAVs, Ogg Vorbis
// through libvorbisenc) and measurements of what OpenAL Soft's wave writer recorded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

constexpr int kRate = 44100;

// The per-process folder of generated sounds and the file OpenAL Soft mixes into. The
// process's OpenAL configuration (wave writer into mixPath) is installed before main.
const std::string& workFolder();
const std::string& mixPath();
// True in the child process that runs without any usable sound device.
bool isNoDeviceChild();

std::vector<float> tone(double frequency, double seconds, float amplitude = 0.5f);
std::vector<float> noise(double seconds, float amplitude, uint32_t seed);
std::vector<float> silence(double seconds);
std::vector<float> concat(std::vector<std::vector<float>> parts);

// Mono 16-bit PCM.
void writeWav(const std::string& path, const std::vector<float>& samples, int rate = kRate);
// Mono Ogg Vorbis.
void writeOgg(const std::string& path, const std::vector<float>& samples, int rate = kRate);
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct Mix {
    int rate = 0;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> sum() const; // left + right
};
// Reads the wave writer's file (16-bit or float, mono or stereo) after the device closed.
Mix readMix(const std::string& path);

double energy(const std::vector<float>& s);
// Mean power at one frequency (Goertzel over the whole signal), relative to the mean power
// of a full-scale sine at that frequency.
double tonePower(const std::vector<float>& s, double frequency, int rate);

struct Burst {
    double start = 0; // seconds
    double end = 0;
    double energy = 0;
};
// Stretches of sound separated by at least gapSeconds of silence.
std::vector<Burst> bursts(const std::vector<float>& s, int rate, double gapSeconds = 0.05);

// Polls pred every 5 ms until it holds or the time runs out; returns its last result.
bool waitUntil(const std::function<bool()>& pred, double timeoutSeconds);
void sleepSeconds(double seconds);

} // namespace audiotest
