// Sound files come from the game folder: whole Ogg Vorbis effects (decoded in memory) and WAV
// files (checked, then handed to ALUT's loader). Every input must be refused or decoded
// without a crash or an allocation out of proportion to it.
#include <AL/alut.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/SoundDecoders.h"

namespace {

// Nearly every mutation breaks a page checksum, and a page with a bad checksum never reaches
// the decoder. A copy with the checksums made right again lets mutations into the packets.
std::vector<uint8_t> withValidChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    size_t pos = 0;
    while (size - pos >= 27 && std::memcmp(&copy[pos], "OggS", 4) == 0) {
        const size_t segments = copy[pos + 26];
        const size_t headerLength = 27 + segments;
        if (size - pos < headerLength)
            break;
        size_t bodyLength = 0;
        for (size_t i = 0; i < segments; ++i)
            bodyLength += copy[pos + 27 + i];
        if (size - pos - headerLength < bodyLength)
            break;
        ogg_page page{&copy[pos], static_cast<long>(headerLength), &copy[pos + headerLength],
                      static_cast<long>(bodyLength)};
        ogg_page_checksum_set(&page);
        pos += headerLength + bodyLength;
    }
    return copy;
}

} // namespace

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
