#include "script/ScriptFileCodec.h"

#include <new>

namespace kiln::lua {

namespace {
// Deflate never does better than about 1032:1; a stated length beyond that cannot be the
// length of the data that follows.
constexpr int64_t kMaxInflateRatio = 1032;
} // namespace

uint8_t* decodeCompressedFile(const uint8_t* data, int64_t size, int32_t& length, const UncompressFn& uncompress) {
    length = 0;
    if (!data || size <= 4 || !uncompress)
        return nullptr;
    const int32_t stated = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
    const int64_t packed = size - 4;
    if (stated < 0 || stated > packed * kMaxInflateRatio || packed > UINT32_MAX)
        return nullptr;
    auto* block = new (std::nothrow) uint8_t[stated > 0 ? static_cast<size_t>(stated) : 1];
    if (!block)
        return nullptr;
    uint32_t written = 0;
    uint8_t spare = 0;
    // An empty block still has to be a complete stream: it inflates into a one-byte scratch.
    const bool ok = uncompress(stated > 0 ? block : &spare, stated > 0 ? static_cast<uint32_t>(stated) : 1, data + 4,
                               static_cast<uint32_t>(packed), written);
    if (!ok || written != static_cast<uint32_t>(stated)) {
        delete[] block;
        return nullptr;
    }
    length = stated;
    return block;
}

} // namespace kiln::lua
