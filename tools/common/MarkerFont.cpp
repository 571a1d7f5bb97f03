/*
 * Lays out glyph cells in the engine's marker-font image format and encodes images as uncompressed
 * BMP files. Both BMP writers share one header writer and emit rows bottom-up, padded to whole
 * 32-bit words, with values stored little-endian.
 */
#include "MarkerFont.h"

#include <algorithm>

namespace marrow::tools {

bool layoutMarkerFont(const std::vector<SImage>& cells, int32_t width, int32_t height, const SMarkerColors& colors,
                      SImage& out, std::string& error) {
    // The first glyph sits at (0,0), and texels 1 and 2 of row 0 are overwritten with colour
    // texels at the end, so it needs those three columns.
    if (cells.empty() || cells[0].width < 3) {
        error = "the first glyph must be at least 3 pixels wide";
        return false;
    }
    const int32_t h = cells[0].height;
    out = SImage(width, height, colors.background);
    int32_t x = 0, y = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const SImage& c = cells[i];
        if (c.height != h) {
            error = "glyphs differ in height";
            return false;
        }
        // A glyph at x needs column x + width free for its lower-right marker; the next row of
        // glyphs starts h + 1 lower, e.g. with h = 10 rows begin at y = 0, 11, 22.
        if (x + c.width >= width) { // the lower-right marker must still be on the image
            x = 0;
            y += h + 1;
        }
        // Still failing after the wrap means the glyph is wider than the image, or the rows ran
        // out; y + h must also stay inside for the marker row.
        if (y + h >= height || x + c.width >= width) {
            error = "glyph " + std::to_string(i) + " does not fit";
            return false;
        }
        for (int32_t j = 0; j < h; ++j)
            for (int32_t q = 0; q < c.width; ++q) {
                const uint32_t p = c.at(q, j);
                // Any nonzero alpha counts as ink and is forced opaque; alpha 0 becomes the
                // background colour.
                out.at(x + q, y + j) = (p >> 24) ? (p | 0xFF000000u) : colors.background;
            }
        out.at(x, y) = colors.upperLeft;
        // This lands on the free row under the glyph and one column right of it, the exclusive
        // corner.
        out.at(x + c.width, y + h) = colors.lowerRight;
        // Glyphs touch side by side: the next upper-left marker sits at this column on row y,
        // while this glyph's lower-right marker is on row y + h, so they never collide.
        x += c.width;
    }
    // Row 0 shows the colours: the first glyph's marker, then lower-right, then background.
    out.at(1, 0) = colors.lowerRight;
    out.at(2, 0) = colors.background;
    return true;
}

namespace {
// Little-endian, as the BMP format stores its integers.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}
// The 14-byte file header and the 40-byte info header are followed by colors palette entries of 4
// bytes, so pixel data starts at offBits; 2835 pixels per metre is about 72 dpi.
void header(std::vector<uint8_t>& b, const SImage& img, uint32_t bpp, uint32_t colors, uint32_t rowBytes) {
    const uint32_t offBits = 14 + 40 + colors * 4;
    const uint32_t imageSize = rowBytes * uint32_t(img.height);
    b.push_back('B');
    b.push_back('M');
    put32(b, offBits + imageSize);
    put32(b, 0);
    put32(b, offBits);
    put32(b, 40);
    put32(b, uint32_t(img.width));
    put32(b, uint32_t(img.height)); // bottom-up
    put16(b, 1);
    put16(b, bpp);
    put32(b, 0); // no compression
    put32(b, imageSize);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colors);
    put32(b, 0);
}
} // namespace

std::vector<uint8_t> encodeBmp24(const SImage& img) {
    std::vector<uint8_t> b;
    // Rows are padded to a multiple of 4 bytes, e.g. width 5 gives 15 bytes, padded to 16.
    const uint32_t rowBytes = (uint32_t(img.width) * 3 + 3) & ~3u;
    header(b, img, 24, 0, rowBytes);
    // Rows go bottom-up to match the positive height in the header; each pixel is written blue,
    // green, red, and alpha is dropped.
    for (int32_t y = img.height - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int32_t x = 0; x < img.width; ++x) {
            const uint32_t p = img.at(x, y);
            b.push_back(uint8_t(p));
            b.push_back(uint8_t(p >> 8));
            b.push_back(uint8_t(p >> 16));
        }
        b.resize(start + rowBytes, 0);
    }
    return b;
}

bool encodeBmp4(const SImage& img, std::vector<uint8_t>& b, std::string& error) {
    // Colours are collected in first-seen order with alpha ignored, and the scan stops at the 17th
    // distinct one; on that failure out is left untouched.
    std::vector<uint32_t> palette;
    for (uint32_t p : img.pixels) {
        p &= 0x00FFFFFF;
        if (std::find(palette.begin(), palette.end(), p) == palette.end())
            palette.push_back(p);
        if (palette.size() > 16) {
            error = "more than 16 colours";
            return false;
        }
    }
    // Unused palette slots are filled with black.
    palette.resize(16, 0);
    b.clear();
    // 4 bits per pixel rounded up to whole 32-bit words, e.g. width 5 gives 20 bits, so 4 bytes
    // per row.
    const uint32_t rowBytes = ((uint32_t(img.width) * 4 + 31) / 32) * 4;
    header(b, img, 4, 16, rowBytes);
    for (uint32_t c : palette)
        put32(b, c); // blue, green, red, 0
    for (int32_t y = img.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t x = 0; x < img.width; ++x) {
            const auto idx = uint8_t(std::find(palette.begin(), palette.end(), img.at(x, y) & 0x00FFFFFF) - palette.begin());
            // Even columns fill the high nibble and odd columns the low one, e.g. x = 3 goes to
            // the low nibble of byte 1.
            row[size_t(x / 2)] |= (x % 2) ? idx : uint8_t(idx << 4);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return true;
}

} // namespace marrow::tools
