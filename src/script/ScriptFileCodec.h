#pragma once
// The compressed form of script files (ReadFile/WriteFile mode "z"): the uncompressed length
// as 4 bytes little-endian, then a zlib stream of that data.
#include <cstdint>
#include <functional>

namespace kiln::lua {

// Whole-buffer zlib inflate: (dest, capacity, source, sourceLength, written) -> success.
using UncompressFn = std::function<bool(void*, uint32_t, const void*, uint32_t, uint32_t&)>;

// Decodes a compressed file's bytes into a block allocated with new[] (one byte even for an
// empty result), or returns null when the file is damaged: shorter than its header, a
// negative length, a length the data cannot possibly hold, a stream that does not inflate,
// or one that inflates to any other length than stated. Nothing larger than the input can
// justify is allocated.
uint8_t* decodeCompressedFile(const uint8_t* data, int64_t size, int32_t& length, const UncompressFn& uncompress);

} // namespace kiln::lua
