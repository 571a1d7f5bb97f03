/*
 * Renders glyphs of a font file with FreeType into fixed-height cells, parses code-point range
 * lists, and turns the rendered font into a sprite package description. rasterizeFont starts its
 * own FreeType library and face on each call and frees both before returning, on success and on
 * failure alike. Its cells share one height, lineHeight, with the baseline at ascent, which is the
 * form fontPackageDesc expects.
 */
#include "FontRasterizer.h"

#include <algorithm>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace marrow::tools {

bool rasterizeFont(const std::string& fontFile, int32_t pixelSize, const CodePointRanges& ranges, SRasterFont& out,
                   std::string& error) {
    // Rejected before FreeType is started, so nothing needs freeing on this path.
    if (pixelSize <= 0 || pixelSize > 512) {
        error = "size must be 1 to 512 pixels";
        return false;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontFile.c_str(), 0, &face)) {
        // Only the library exists at this point; the face failed to open and is not freed.
        FT_Done_FreeType(lib);
        error = "cannot open font " + fontFile;
        return false;
    }
    bool ok = true;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
        error = "font has no size " + std::to_string(pixelSize);
        ok = false;
    }
    // The output is reset even when the size failed, so a failed call never leaves stale glyphs
    // behind.
    out = SRasterFont{};
    if (ok) {
        // FreeType metrics are 26.6 fixed point; adding 63 before shifting rounds up, e.g. an
        // ascender of 1000 (15.625 px) gives 1063 >> 6 = 16.
        out.ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
        // The descender is negative below the baseline, so it is negated before the same rounding
        // up.
        const int32_t descent = int32_t((-face->size->metrics.descender + 63) >> 6);
        out.lineHeight = out.ascent + descent;
        for (const auto& [first, last] : ranges) {
            for (uint32_t cp = first; cp <= last && ok; ++cp) {
                const FT_UInt index = FT_Get_Char_Index(face, cp);
                // Index 0 means the font lacks the code point; such points are skipped, except
                // space, which still gets a blank cell of its advance.
                if (index == 0 && cp != 32)
                    continue;
                if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) {
                    error = "cannot render code point " + std::to_string(cp);
                    ok = false;
                    break;
                }
                const FT_GlyphSlot g = face->glyph;
                // The advance is rounded to the nearest pixel, e.g. 300 units gives 332 >> 6 = 5,
                // and is at least 1 so no cell has zero width.
                const int32_t advance = std::max<int32_t>(int32_t((g->advance.x + 32) >> 6), 1);
                SGlyphCell cell;
                cell.codePoint = cp;
                // Cells start as white with alpha 0, so only coverage written below shows.
                cell.image = SImage(advance, out.lineHeight, 0x00FFFFFF);
                const FT_Bitmap& bm = g->bitmap;
                for (int32_t y = 0; y < int32_t(bm.rows); ++y)
                    for (int32_t x = 0; x < int32_t(bm.width); ++x) {
                        // bitmap_top is the height of the bitmap's top row above the baseline, so
                        // row y lands at ascent - bitmap_top + y; pixels falling outside the cell
                        // are dropped.
                        const int32_t px = g->bitmap_left + x, py = out.ascent - g->bitmap_top + y;
                        if (px < 0 || py < 0 || px >= advance || py >= out.lineHeight)
                            continue;
                        const uint8_t cover = bm.buffer[y * bm.pitch + x];
                        uint32_t& d = cell.image.at(px, py);
                        // Alpha becomes the larger of what the texel holds and the coverage, while
                        // the colour bits stay white.
                        d = std::max(d >> 24, uint32_t(cover)) << 24 | 0x00FFFFFF;
                    }
                out.glyphs.push_back(std::move(cell));
                if (cp == last)
                    break; // last may be 0xFFFFFFFF
            }
        }
    }
    // Reached on every path after the face opened, whatever ok is.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

// Each comma-separated part is one number or first-last; base 0 lets stoul read "0x400" as hex,
// e.g. "32-126,8364" appends (32,126) and (8364,8364). Ranges are appended to what the caller
// passed in, not replacing it.
bool parseRanges(const std::string& text, CodePointRanges& ranges, std::string& error) {
    std::stringstream ss(text);
    for (std::string part; std::getline(ss, part, ',');) {
        try {
            // The search starts at position 1 so the first character of a part is never taken as
            // the separator.
            const size_t dash = part.find('-', 1);
            const unsigned long a = std::stoul(part.substr(0, dash), nullptr, 0);
            const unsigned long b = dash == std::string::npos ? a : std::stoul(part.substr(dash + 1), nullptr, 0);
            if (a > b || b > 0xFFFF) {
                error = "bad range " + part + " (code points 0 to 65535, first <= last)";
                return false;
            }
            ranges.emplace_back(uint32_t(a), uint32_t(b));
        } catch (...) {
            error = "bad range " + part;
            return false;
        }
    }
    // Text with no parts, such as an empty string, leaves the ranges empty and fails here.
    return !ranges.empty();
}

// Frame ids count from 0 in glyph order, and each state points at the frame of the same id with
// one step of duration -1.
SPackageDesc fontPackageDesc(const SRasterFont& font, int32_t pageSize, int32_t pageType, int32_t version) {
    SPackageDesc desc;
    desc.version = version;
    desc.pageSize = pageSize;
    desc.pageType = pageType;
    int32_t id = 0;
    for (const SGlyphCell& g : font.glyphs) {
        SFrameDesc f;
        f.id = id;
        f.name = "glyph" + std::to_string(g.codePoint);
        f.image = g.image;
        desc.frames.push_back(std::move(f));
        SStateDesc s;
        s.name = std::to_string(g.codePoint);
        s.imageIds = {id};
        s.stepOffsets = {0};
        s.durationsMs = {-1};
        desc.states.push_back(std::move(s));
        ++id;
    }
    return desc;
}

} // namespace marrow::tools
