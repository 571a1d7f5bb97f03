// Compressed script files (ReadFile mode "z"): any bytes either decode to exactly the stated
// length or are rejected, without reading or allocating beyond what the input justifies.
#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "script/ScriptFileCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t length = 0;
    uint8_t* block = kiln::lua::decodeCompressedFile(
        data, static_cast<int64_t>(size), length,
        [](void* dest, uint32_t capacity, const void* source, uint32_t sourceLength, uint32_t& written) {
            uLongf out = capacity;
            if (uncompress(static_cast<Bytef*>(dest), &out, static_cast<const Bytef*>(source), sourceLength) != Z_OK)
                return false;
            written = static_cast<uint32_t>(out);
            return true;
        });
    if (block) {
        volatile uint8_t sink = 0;
        for (int32_t i = 0; i < length; ++i)
            sink = sink ^ block[i];
        delete[] block;
    }
    return 0;
}
