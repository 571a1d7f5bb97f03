// The bit stream reader on anything: the first byte says how many of the following bytes are
// read operations (each picks a value kind and, for quantised floats, a range); the rest is
// the stream. Every read must stay inside the stream and fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/udp/CBitStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t ops = data[0];
    if (ops > size - 1)
        ops = size - 1;
    const uint8_t* op = data + 1;
    kiln::net::CBitStream s(data + 1 + ops, size - 1 - ops);
    size_t sink = 0;
    for (size_t i = 0; i < ops; ++i) {
        const size_t before = s.getReadOffset();
        bool ok = false;
        switch (op[i] % 12) {
        case 0: { bool v; ok = s.readBit(v); sink += v; break; }
        case 1: { uint8_t v; ok = s.readUInt8(v); sink += v; break; }
        case 2: { uint16_t v; ok = s.readUInt16(v); sink += v; break; }
        case 3: { uint32_t v; ok = s.readUInt32(v); sink += v; break; }
        case 4: { uint64_t v; ok = s.readUInt64(v); sink += v; break; }
        case 5: { float v; ok = s.readFloat(v); sink += v == v; break; }
        case 6: { float v; ok = s.readFloat16(v, -static_cast<float>(op[i] >> 4), static_cast<float>(op[i] & 7)); sink += v == v; break; }
        case 7: { std::string v; ok = s.readString(v); sink += v.size(); break; }
        case 8: { std::u16string v; ok = s.readWideString(v); sink += v.size(); break; }
        case 9: { kiln::net::SSystemAddress a; ok = s.readSystemAddress(a); sink += a.port; break; }
        case 10: { uint64_t v; ok = s.readBits(v, op[i] >> 2); sink += v; break; }
        default: s.alignReadToByteBoundary(); ok = true; break;
        }
        if (s.getReadOffset() > s.getNumberOfBitsUsed())
            __builtin_trap();
        // A failed read of a whole value leaves the position alone (the IPv6 and unknown
        // address families consume what they announce).
        if (!ok && op[i] % 12 != 9 && s.getReadOffset() != before)
            __builtin_trap();
    }
    return static_cast<int>(sink & 0);
}
