#pragma once
// Glyph cells rendered from a TrueType font through FreeType, for the font tools.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SpritePackageWriter.h"

namespace marrow::tools {

struct SGlyphCell {
    uint32_t codePoint = 0;
    // advance x line height; white, alpha = coverage; the baseline at the font's ascent
    SImage image;
};

struct SRasterFont {
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    std::vector<SGlyphCell> glyphs; // in code-point order, code points the font lacks left out
};

using CodePointRanges = std::vector<std::pair<uint32_t, uint32_t>>; // inclusive

bool rasterizeFont(const std::string& fontFile, int32_t pixelSize, const CodePointRanges& ranges, SRasterFont& out,
                   std::string& error);

// "32-126,0x400-0x4FF,8364" into ranges.
bool parseRanges(const std::string& text, CodePointRanges& ranges, std::string& error);

// A .fnt sprite package: one frame per glyph and one state per glyph, named by its decimal code
// point, with a single step that lasts for ever.
SPackageDesc fontPackageDesc(const SRasterFont& font, int32_t pageSize, int32_t pageType, int32_t version);

} // namespace marrow::tools
