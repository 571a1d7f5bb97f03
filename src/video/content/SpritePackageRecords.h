#pragma once
// The records of a sprite package file as the loader keeps them in memory.
#include <cstdint>
#include <vector>

#include "core/Math2D.h"
#include "core/Strings.h"

namespace brindle::video {

// Ids from this value up name piece images; below it, frames.
inline constexpr int32_t PIECE_IMAGE_ID_BASE = 100000;
// How long a step with a negative duration lasts: two days, in effect for ever.
inline constexpr float FOREVER_SECONDS = 172800.f;
// Bytes of the file header: version, page size, page type and four counts.
inline constexpr int32_t SPRITE_PACKAGE_HEADER_SIZE = 28;

struct SSpriteFrame {
    int32_t id = 0;
    kiln::Pos2i offset;     // with the adjust pair added (version 2 and later)
    kiln::Pos2i baseOffset; // as drawn by the artist, without the adjust pair
    int32_t page = 0;
    kiln::Rect2i source;
    kiln::Size2i fullSize; // untrimmed artwork size; the frame size before version 3
};

struct SSpritePieceImage {
    int32_t id = 0;
    kiln::Pos2i offset;
    kiln::Pos2i baseOffset;
    int32_t columns = 0;
    std::vector<SSpriteFrame> pieces; // row-major grid order
};

struct SSpriteStateRecord {
    kiln::stringc name;
    int32_t number = 0; // the name read as a decimal number (0 when it has no leading digits)
    std::vector<int32_t> imageIds;
    std::vector<int32_t> stepOffsets;
    std::vector<float> durations; // seconds; FOREVER_SECONDS for negative file values
};

} // namespace brindle::video
