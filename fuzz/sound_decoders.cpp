// Sound files come from the game folder: whole Ogg Vorbis effects (decoded in memory) and WAV
// files (checked, then handed to ALUT's loader). Every input must be refused or decoded
// without a crash or an allocation out of proportion to it.
#include <AL/alut.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OggChecksums.h"
#include "audio/SoundDecoders.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // ALUT's loaders need it initialised, though not a device.
    static const bool ready = alutInitWithoutContext(nullptr, nullptr);

    brindle::audio::SDecodedPcm pcm;
    int errorCode = 0;
    brindle::audio::decodeOggVorbis(data, size, pcm, errorCode);
    const std::vector<uint8_t> fixed = withValidChecksums(data, size);
    brindle::audio::decodeOggVorbis(fixed.data(), fixed.size(), pcm, errorCode);

    if (ready && size < 0x7fffffff && brindle::audio::checkWaveImage(data, size)) {
        ALenum format = 0;
        ALsizei bytes = 0;
        ALfloat frequency = 0;
        void* samples = alutLoadMemoryFromFileImage(data, static_cast<ALsizei>(size), &format, &bytes, &frequency);
        std::free(samples);
        alutGetError();
    }
    return 0;
}
