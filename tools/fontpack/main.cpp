// marrow-fontpack: a TrueType font into a .fnt sprite package (one state per code point).
//   marrow-fontpack <font.ttf> <pixel size> <ranges> <output.fnt> [--pagesize N] [--pagetype N] [--version N]
// ranges: "32-126,0xA0-0xFF" (decimal or hexadecimal, inclusive).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FontRasterizer.h"

using namespace marrow::tools;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <font.ttf> <pixel size> <ranges> <output.fnt> [--pagesize N] [--pagetype N] "
                     "[--version N]\n",
                     argv[0]);
        return 2;
    }
    int32_t pageSize = 256, pageType = 2, version = 3;
    for (int i = 5; i + 1 < argc; i += 2) {
        const int v = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--pagesize"))
            pageSize = v;
        else if (!std::strcmp(argv[i], "--pagetype"))
            pageType = v;
        else if (!std::strcmp(argv[i], "--version"))
            version = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    CodePointRanges ranges;
    if (!parseRanges(argv[3], ranges, error)) {
        std::fprintf(stderr, "%s\n", error.empty() ? "no ranges" : error.c_str());
        return 2;
    }
    SRasterFont font;
    if (!rasterizeFont(argv[1], std::atoi(argv[2]), ranges, font, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!writeSpritePackage(fontPackageDesc(font, pageSize, pageType, version), bytes, error) ||
        !writeFile(argv[4], bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu glyphs, line height %d, %zu bytes\n", argv[4], font.glyphs.size(), font.lineHeight,
                bytes.size());
    return 0;
}
