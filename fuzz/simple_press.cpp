// SimplePress on its own. Decoding: any bytes, in two calls that share the guess table, into
// the unpack buffer's capacity (never written past, -1 when it would not fit). Encoding: the
// input compressed and decoded again by a fresh pair of objects must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/CSimplePress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    constexpr int kCapacity = 32768;
    static uint8_t out[kCapacity];
    kiln::algo::CSimplePress press;
    const int half = static_cast<int>(size / 2);
    for (const auto& [from, length] : {std::pair<const uint8_t*, int>{data, half},
                                       std::pair<const uint8_t*, int>{data + half, static_cast<int>(size) - half}}) {
        const int expected = kiln::algo::CSimplePress::decodedLength(from, length);
        const int got = press.decompress(out, from, length, kCapacity);
        if (got != (expected > kCapacity ? -1 : expected))
            std::abort();
    }

    kiln::algo::CSimplePress sender, receiver;
    std::vector<uint8_t> packed;
    sender.compress(packed, data, static_cast<int>(size));
    std::vector<uint8_t> unpacked(size + 1);
    const int n = receiver.decompress(unpacked.data(), packed.data(), static_cast<int>(packed.size()),
                                      static_cast<int>(unpacked.size()));
    if (n != static_cast<int>(size) || std::memcmp(unpacked.data(), data, size) != 0)
        std::abort();
    if (std::memcmp(sender.getTable(), receiver.getTable(), kiln::algo::CSimplePress::TABLE_SIZE) != 0)
        std::abort();
    return 0;
}
