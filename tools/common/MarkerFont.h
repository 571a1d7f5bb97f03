#pragma once
// Image fonts in the engine's marker format: every glyph is a rectangle whose upper-left texel
// has the upper-left marker colour and whose lower-right corner (exclusive) is marked by a
// texel of the lower-right colour; texels 0, 1, 2 of row 0 show the upper-left marker, the
// lower-right marker and the background. Glyph i is code point 32 + i.
#include <cstdint>
#include <string>
#include <vector>

#include "SpritePackageWriter.h"

namespace marrow::tools {

struct SMarkerColors {
    uint32_t upperLeft = 0xFFFF0000;
    uint32_t lowerRight = 0xFFFFFF00;
    uint32_t background = 0xFF000000;
};

// Lays the cells (all as high as the first) out row by row on a width x height image: glyphs
// side by side, one free row under each row of glyphs for the lower-right markers. A texel of
// a cell with alpha 0 becomes background, any other takes the cell's colour, made opaque. The
// first cell must be at least 3 texels wide (it holds the colour texels of row 0).
bool layoutMarkerFont(const std::vector<SImage>& cells, int32_t width, int32_t height, const SMarkerColors& colors,
                      SImage& out, std::string& error);

// Uncompressed BMP files: 24 bits per pixel, or 4 bits with a palette of the image's colours
// (at most 16, fails otherwise).
std::vector<uint8_t> encodeBmp24(const SImage& image);
bool encodeBmp4(const SImage& image, std::vector<uint8_t>& out, std::string& error);

} // namespace marrow::tools
