#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vorbis/vorbisfile.h>

namespace kiln::io {
class IReadFile;
}

namespace brindle::audio {

// A whole sound decoded to signed 16-bit little-endian PCM, channels interleaved.
struct SDecodedPcm {
    std::vector<uint8_t> data;
    int channels = 0;
    long sampleRate = 0;
};

// The largest sound effect decoded whole (about 25 minutes of 44.1 kHz stereo). Longer sounds
// belong in a music stream; a file claiming more is refused rather than cut short.
constexpr size_t kMaxDecodedEffectBytes = 256u * 1024u * 1024u;

// Decodes a whole Ogg Vorbis file held in memory. The block grows with what the stream really
// holds; the length the stream announces only sizes the first reservation (bounded by the
// file size, since a damaged header can claim anything). False, with a vorbisfile error code
// (or 0 when the stream is simply unusable), for files that do not decode cleanly to the end.
bool decodeOggVorbis(const uint8_t* data, size_t size, SDecodedPcm& out, int& errorCode);

// Walks the RIFF chunks of a WAV image: every chunk must lie inside the image, and a sane
// "fmt " chunk (mono or stereo, 8 or 16 bits, a positive rate) must come before "data". ALUT
// trusts chunk lengths when it allocates, so nothing reaches it before this says yes.
bool checkWaveImage(const uint8_t* data, size_t size);

// vorbisfile callbacks over an engine read file (the datasource is the IReadFile*). They never
// close the file; the owner drops it after ov_clear.
ov_callbacks readFileCallbacks();

} // namespace brindle::audio
