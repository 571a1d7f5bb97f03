// Streamed music as the OpenAL driver reads it: vorbisfile over the engine's read callbacks on
// a game file, the stream's layout checked, then pieces of 4096 bytes read until the end, with
// one rewind to the start as a looping track does.
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstring>

#include "OggChecksums.h"
#include "audio/SoundDecoders.h"
#include "io/IReadFile.h"

namespace {

void playThrough(const uint8_t* data, size_t size) {
    auto* copy = new uint8_t[size + 1];
    std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, int32_t(size), "fuzz.ogg", true);
    OggVorbis_File stream;
    if (ov_open_callbacks(file, &stream, nullptr, 0, brindle::audio::readFileCallbacks()) < 0) {
        file->drop();
        return;
    }
    vorbis_info* info = ov_info(&stream, -1);
    if (info && info->channels >= 1 && info->rate >= 1) {
        char block[4096];
        bool rewound = false;
        size_t total = 0;
        // Bounded: a tiny file may announce hours of audio.
        while (total < (8u << 20)) {
            int section = 0;
            const long got = ov_read(&stream, block, sizeof block, 0, 2, 1, &section);
            if (got < 0)
                break;
            if (got == 0) {
                if (rewound || ov_time_seek(&stream, 0.0) != 0)
                    break;
                rewound = true;
                continue;
            }
            total += static_cast<size_t>(got);
        }
    }
    ov_clear(&stream);
    file->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22))
        return 0;
    playThrough(data, size);
    const std::vector<uint8_t> fixed = withValidChecksums(data, size);
    playThrough(fixed.data(), fixed.size());
    return 0;
}
