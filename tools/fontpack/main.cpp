// marrow-fontpack: a TrueType font into a .fnt sprite package (one state per code point).
//   marrow-fontpack <font.ttf> <pixel size> <ranges> <output.fnt> [--pagesize N] [--pagetype N] [--version N]
// ranges: "32-126,0xA0-0xFF" (decimal or hexadecimal, inclusive).
#include <cstdio>
#include <cstring>
#include <string>

#include "FontRasterizer.h"
#include "WholeNumber.h"

using namespace marrow::tools;

// Turns a font file into a sprite package. It checks for the four positional arguments, reads the
// optional page options, parses the code point ranges and pixel size, and rasterizes the font into
// an SRasterFont. It then builds a package description from that font, serializes it and writes
// it. Exit code 2 marks bad arguments, and 1 a failure to rasterize, serialize or write.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <font.ttf> <pixel size> <ranges> <output.fnt> [--pagesize N] [--pagetype N] "
                     "[--version N]\n",
                     argv[0]);
        return 2;
    }
    int32_t pageSize = 256, pageType = 2, version = 3;
    // Options are name-value pairs after the four positional words; a repeated option keeps its
    // last value.
    for (int i = 5; i + 1 < argc; i += 2) {
        int32_t* target = !std::strcmp(argv[i], "--pagesize")   ? &pageSize
                          : !std::strcmp(argv[i], "--pagetype") ? &pageType
                          : !std::strcmp(argv[i], "--version")  ? &version
                                                                : nullptr;
        if (!target) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        if (!optionInt32(argv[i], argv[i + 1], *target))
            return 2;
    }
    std::string error;
    CodePointRanges ranges;
    if (!parseRanges(argv[3], ranges, error)) {
        // An empty error message falls back to "no ranges".
        std::fprintf(stderr, "%s\n", error.empty() ? "no ranges" : error.c_str());
        return 2;
    }
    int32_t pixelSize = 0;
    if (!optionInt32("pixel size", argv[2], pixelSize))
        return 2;
    SRasterFont font;
    if (!rasterizeFont(argv[1], pixelSize, ranges, font, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    // The file is written only when serialization succeeds; both steps report through the same
    // error string.
    if (!writeSpritePackage(fontPackageDesc(font, pageSize, pageType, version), bytes, error) ||
        !writeFile(argv[4], bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs, line height %d, %zu bytes\n", argv[4], font.glyphs.size(), font.lineHeight,
                bytes.size());
    return 0;
}
