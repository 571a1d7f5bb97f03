#include "audio/SoundDecoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "io/IReadFile.h"

namespace brindle::audio {

namespace {

struct SMemorySource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

size_t memRead(void* dest, size_t size, size_t count, void* source) {
    auto* m = static_cast<SMemorySource*>(source);
    if (size == 0)
        return 0;
    const size_t items = std::min(count, (m->size - m->pos) / size);
    std::memcpy(dest, m->data + m->pos, items * size);
    m->pos += items * size;
    return items;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<SMemorySource*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(m->pos); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(m->size); break;
    default: return -1;
    }
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size))
        return -1;
    m->pos = static_cast<size_t>(target);
    return 0;
}

long memTell(void* source) { return static_cast<long>(static_cast<SMemorySource*>(source)->pos); }

size_t fileRead(void* dest, size_t size, size_t count, void* source) {
    auto* file = static_cast<kiln::io::IReadFile*>(source);
    if (size == 0 || count == 0)
        return 0;
    const size_t wanted = std::min<size_t>(size * count, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    const int32_t got = file->read(dest, static_cast<int32_t>(wanted - wanted % size));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

int fileSeek(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<kiln::io::IReadFile*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->getPos(); break;
    case SEEK_END: base = file->getSize(); break;
    default: return -1;
    }
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > file->getSize())
        return -1;
    return file->seek(static_cast<int32_t>(target)) ? 0 : -1;
}

long fileTell(void* source) { return static_cast<kiln::io::IReadFile*>(source)->getPos(); }

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// vorbisfile plays a file cut short up to its last whole page without a word, so a damaged
// effect would load as a fragment. Walk the pages first: the last one must be whole and pass
// its checksum. Its end-of-stream flag is not required: some encoders leave it out, and such
// a stream decodes (and plays as music) all the same.
bool endsWithWholePage(const uint8_t* data, size_t size) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool lastWasWhole = false;
    size_t pos = 0;
    while (pos < size) {
        const size_t chunk = std::min<size_t>(size - pos, 65536);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(chunk));
        if (!buffer)
            break;
        std::memcpy(buffer, data + pos, chunk);
        ogg_sync_wrote(&sync, static_cast<long>(chunk));
        pos += chunk;
        ogg_page page;
        int result;
        while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
            // Skipped bytes (result < 0) are a damaged page.
            lastWasWhole = result > 0;
        }
    }
    // Bytes left over are the start of a page that never finished.
    const bool leftover = sync.fill > sync.returned;
    ogg_sync_clear(&sync);
    return lastWasWhole && !leftover;
}

} // namespace

ov_callbacks readFileCallbacks() { return ov_callbacks{fileRead, fileSeek, nullptr, fileTell}; }

bool decodeOggVorbis(const uint8_t* data, size_t size, SDecodedPcm& out, int& errorCode) {
    out = SDecodedPcm();
    errorCode = 0;
    if (!endsWithWholePage(data, size))
        return false;
    SMemorySource source{data, size, 0};
    OggVorbis_File vf;
    const int opened = ov_open_callbacks(&source, &vf, nullptr, 0, ov_callbacks{memRead, memSeek, nullptr, memTell});
    if (opened < 0) {
        errorCode = opened;
        return false;
    }
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->rate < 1) {
        ov_clear(&vf);
        return false;
    }
    out.channels = info->channels;
    out.sampleRate = info->rate;

    // The announced length (from the last page's granule position) is the best first guess,
    // but it comes from the file: reserve no more than a generous multiple of the file size
    // and let the block grow for whatever the stream really decodes to.
    const ogg_int64_t frames = ov_pcm_total(&vf, -1);
    if (frames > 0) {
        const double announced = static_cast<double>(frames) * info->channels * 2.0;
        const double limit = std::min<double>(kMaxDecodedEffectBytes, 64.0 * static_cast<double>(size) + 65536.0);
        out.data.reserve(static_cast<size_t>(std::min(announced, limit)));
    }

    bool ok = true;
    char block[4096];
    int section = 0;
    for (;;) {
        const long got = ov_read(&vf, block, sizeof block, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0) {
            errorCode = static_cast<int>(got);
            ok = false;
            break;
        }
        // A chained stream that changes its layout cannot share one buffer.
        vorbis_info* now = ov_info(&vf, section);
        if (!now || now->channels != out.channels || now->rate != out.sampleRate) {
            ok = false;
            break;
        }
        if (out.data.size() + static_cast<size_t>(got) > kMaxDecodedEffectBytes) {
            ok = false;
            break;
        }
        out.data.insert(out.data.end(), block, block + got);
    }
    ov_clear(&vf);
    if (ok && out.data.empty())
        ok = false;
    if (!ok)
        out.data.clear();
    return ok;
}

bool checkWaveImage(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* header = data + pos;
        const size_t length = le32(header + 4);
        pos += 8;
        if (length > size - pos)
            return false;
        const uint8_t* body = data + pos;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < 16)
                return false;
            const uint16_t channels = le16(body + 2);
            const uint32_t rate = le32(body + 4);
            const uint16_t blockAlign = le16(body + 12);
            const uint16_t bits = le16(body + 14);
            if (channels < 1 || channels > 2 || rate == 0 || (bits != 8 && bits != 16) || blockAlign == 0)
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            return haveFormat;
        }
        pos += length;
        if ((length & 1) && pos < size)
            ++pos; // chunks are padded to an even length
    }
    return false;
}

} // namespace brindle::audio
