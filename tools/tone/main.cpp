// marrow-tone: a short sound effect as a 16-bit mono WAV file (22050 Hz): a sine tone that
// glides from one pitch to another and fades out. Games need a sound to start with; this makes
// the starter game's without keeping audio files in the tree.
//   marrow-tone <output.wav> <from Hz> <to Hz> <milliseconds>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SpritePackageWriter.h" // writeFile
#include "WholeNumber.h"

using namespace marrow::tools;

namespace {

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + 4); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <output.wav> <from Hz> <to Hz> <milliseconds>\n", argv[0]);
        return 2;
    }
    int32_t from = 0, to = 0, ms = 0;
    if (!optionInt32("from Hz", argv[2], from) || !optionInt32("to Hz", argv[3], to) ||
        !optionInt32("milliseconds", argv[4], ms))
        return 2;
    if (from < 20 || from > 11000 || to < 20 || to > 11000 || ms < 1 || ms > 10000) {
        std::fprintf(stderr, "pitches must lie within 20..11000 Hz and the length within 1..10000 ms\n");
        return 2;
    }
    const uint32_t rate = 22050;
    const uint32_t samples = rate * static_cast<uint32_t>(ms) / 1000;
    std::vector<uint8_t> wav;
    putText(wav, "RIFF");
    put(wav, 36 + samples * 2, 4);
    putText(wav, "WAVE");
    putText(wav, "fmt ");
    put(wav, 16, 4);
    put(wav, 1, 2); // PCM
    put(wav, 1, 2); // mono
    put(wav, rate, 4);
    put(wav, rate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    putText(wav, "data");
    put(wav, samples * 2, 4);
    double phase = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / samples;
        phase += 2 * M_PI * (from + (to - from) * t) / rate;
        const double fade = 1 - t;
        put(wav, static_cast<uint16_t>(static_cast<int16_t>(12000 * fade * std::sin(phase))), 2);
    }
    std::string error;
    if (!writeFile(argv[1], wav, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %u samples at %u Hz\n", argv[1], samples, rate);
    return 0;
}
