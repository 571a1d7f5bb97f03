// Loaders on small files written by the tests themselves: every format, the variants that
// matter, and damaged headers that must give no image (and a log line) rather than a crash.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "video/CImage.h"
#include "video/CImageLoaders.h"
#include "VideoTestSupport.h"

using namespace videotest;
using brindle::video::CImage;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds tiny image files in memory (BMP, TGA, PCX, PSD, JPEG through libjpeg, PNG through
// libpng), nearly all of the 3 x 2 kPicture, and loads them through a null driver, which picks a
// loader by extension first and then by content. The little- and big-endian writers put header
// fields into a byte vector, the make functions assemble headers and pixel data, and expectPicture
// compares every decoded pixel with kPicture. The damaged cases patch or truncate these same
// buffers at known header offsets and expect no image, plus a log line where a message is given.
// The last test covers CImage conversions between colour formats.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Little-endian as two 16-bit halves, low half first: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Big-endian writers, used only by the PSD builder.
void put16be(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put32be(Bytes& b, uint32_t v) {
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

// A 3x2 picture used by most formats: row 0 red, green, blue; row 1 white, black, grey.
const uint32_t kPicture[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFFFFFFFF, 0xFF000000, 0xFF808080}};

// BMP with bpp 24 or 8 (palette of the six colours), bottom-up.
Bytes makeBmp(int bpp, uint32_t compression = 0, uint32_t colorsUsed = 0) {
    const int w = 3, h = 2;
    // BMP rows are padded to a multiple of 4 bytes: at 24 bpp, 3 x 24 = 72 bits, (72 + 31) / 32 =
    // 3 words, 12 bytes (9 of pixels, 3 of padding); at 8 and at 4 bpp the row is 4 bytes.
    const int rowBytes = ((w * bpp + 31) / 32) * 4;
    // Both indexed depths, 8 and 4 bpp, share the six-entry palette.
    const int paletteEntries = bpp <= 8 ? 6 : 0;
    // File header (14) plus info header (40) plus 4 bytes per palette entry: 54 + 24 = 78 at 8
    // bpp, 54 at 24 bpp.
    const uint32_t offset = 14 + 40 + paletteEntries * 4;
    Bytes b = {'B', 'M'};
    put32(b, offset + rowBytes * h);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, w);
    put32(b, h);
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    put32(b, rowBytes * h);
    put32(b, 2835);
    put32(b, 2835);
    // A nonzero colorsUsed overrides the real entry count, which lets the damaged-file test claim
    // a palette larger than 8 bits can index.
    put32(b, colorsUsed ? colorsUsed : paletteEntries);
    put32(b, 0);
    for (int i = 0; i < paletteEntries; ++i) {
        // Entry i is kPicture[i / 3][i % 3], stored blue, green, red, then a zero byte.
        const uint32_t c = kPicture[i / 3][i % 3];
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
    }
    // Bottom-up: the file starts with the picture's last row.
    for (int y = h - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = kPicture[y][x];
            if (bpp == 24) {
                row.push_back(uint8_t(c));
                row.push_back(uint8_t(c >> 8));
                row.push_back(uint8_t(c >> 16));
            } else if (bpp == 8) {
                // The index y * 3 + x matches the palette order written above.
                row.push_back(uint8_t(y * 3 + x));
            } else if (bpp == 4) {
                // At 4 bpp an even x opens a byte in its high nibble and the next odd x fills the
                // low one, so x = 0 and 1 share a byte and x = 2 leaves its low nibble zero.
                if (x % 2 == 0)
                    row.push_back(uint8_t((y * 3 + x) << 4));
                else
                    row.back() |= uint8_t(y * 3 + x);
            }
        }
        row.resize(size_t(rowBytes), 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// TGA of the picture: type 2 or 10, depth 16, 24 or 32, with an identification field.
Bytes makeTga(int type, int depth, bool topDown = false) {
    // The first byte is the identification field's length, 4 for the "test" bytes written after
    // the header; the colour map type is 0.
    Bytes b = {4, 0, uint8_t(type)};
    put16(b, 0);
    put16(b, 0);
    b.push_back(0);
    put32(b, 0);
    // Width 3, height 2.
    put16(b, 3);
    put16(b, 2);
    b.push_back(uint8_t(depth));
    // Bit 0x20 marks a top-down origin; the low bits give the attribute (alpha) bits: 8 for depth
    // 32, 1 for depth 16.
    b.push_back(uint8_t((topDown ? 0x20 : 0) | (depth == 32 ? 8 : depth == 16 ? 1 : 0)));
    b.insert(b.end(), {'t', 'e', 's', 't'});
    auto pixel = [&](Bytes& out, uint32_t c) {
        if (depth == 16) {
            // Depth 16 keeps only 5 bits per channel, so this case is checked with exact set to
            // false.
            put16(out, ArgbColor(c).toA1R5G5B5());
        } else {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            if (depth == 32)
                out.push_back(uint8_t(c >> 24));
        }
    };
    for (int r = 0; r < 2; ++r) {
        // Bottom-up unless topDown: with r = 0 the picture's row 1 is written first.
        const int y = topDown ? r : 1 - r;
        for (int x = 0; x < 3; ++x) {
            if (type == 10)
                b.push_back(0); // a raw packet of one pixel
            pixel(b, kPicture[y][x]);
        }
    }
    return b;
}

// 8-bit PCX with the picture's six colours in the palette, or 24-bit with three planes.
Bytes makePcx(int planes, uint8_t marker = 12) {
    Bytes b = {10, 5, 1, 8};
    // The window is given by inclusive bounds: xmax 2 and ymax 1 make 3 x 2.
    put16(b, 0);
    put16(b, 0);
    put16(b, 2);
    put16(b, 1);
    put16(b, 72);
    put16(b, 72);
    // The 48-byte header palette stays zero; the 8-bit palette is appended after the pixels.
    b.resize(b.size() + 48, 0);
    b.push_back(0);
    b.push_back(uint8_t(planes));
    put16(b, 4); // bytes per line: even, one byte of padding
    put16(b, 1);
    // The pixel data starts after a header of exactly 128 bytes.
    b.resize(128, 0);
    auto emit = [&](uint8_t v) {
        // A byte with both top bits set would be read as a run count, so it is written as a run of
        // one (0xC1) and then the value: white 0xFF becomes C1 FF.
        if ((v & 0xC0) == 0xC0)
            b.push_back(0xC1);
        b.push_back(v);
    };
    // Each row holds one 4-byte line per plane; the fourth byte is the padding announced in the
    // header.
    for (int y = 0; y < 2; ++y) {
        for (int p = 0; p < planes; ++p) {
            for (int x = 0; x < 4; ++x) {
                const uint32_t c = x < 3 ? kPicture[y][x] : 0;
                if (planes == 1)
                    emit(uint8_t(x < 3 ? y * 3 + x : 0));
                else
                    emit(uint8_t(c >> (16 - 8 * p)));
            }
        }
    }
    // The 8-bit palette follows the pixels as a marker byte and 256 RGB triplets; the marker
    // parameter lets the damaged-file test write a wrong indicator.
    if (planes == 1) {
        b.push_back(marker);
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = i < 6 ? kPicture[i / 3][i % 3] : 0;
            b.push_back(uint8_t(c >> 16));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c));
        }
    }
    return b;
}

// PSD of the picture, RGB plus alpha, raw (0) or PackBits (1).
Bytes makePsd(int compression) {
    // Byte offsets used by the patches below: version at 4, height at 14, width at 18, depth at
    // 22, colour mode at 24, compression at 42.
    Bytes b = {'8', 'B', 'P', 'S'};
    put16be(b, 1);
    b.resize(b.size() + 6, 0);
    // Four channels, then height 2 before width 3, depth 8 and colour mode 3.
    put16be(b, 4);
    put32be(b, 2);
    put32be(b, 3);
    put16be(b, 8);
    put16be(b, 3);
    // Empty colour mode data, an image resource section of 4 arbitrary bytes, and an empty layer
    // section.
    put32be(b, 0);
    put32be(b, 4);
    b.insert(b.end(), {1, 2, 3, 4});
    put32be(b, 0);
    put16be(b, uint16_t(compression));
    // Channels 0 to 2 take red, green and blue from kPicture; channel 3 is alpha 0x40 + x, which
    // expectPicture rebuilds when alphaOf is set.
    auto channel = [](int c, int y, int x) -> uint8_t {
        const uint32_t px = kPicture[y][x];
        return c == 3 ? uint8_t(0x40 + x) : uint8_t(px >> (16 - 8 * c));
    };
    // Raw data is planar: each channel's whole image before the next channel.
    if (compression == 0) {
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    b.push_back(channel(c, y, x));
    } else {
        // Each row as one literal run of 3 bytes (4 bytes per row).
        for (int i = 0; i < 8; ++i)
            put16be(b, 4);
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < 2; ++y) {
                // A PackBits header n below 128 means n + 1 literal bytes, so 2 announces the
                // row's three bytes.
                b.push_back(2);
                for (int x = 0; x < 3; ++x)
                    b.push_back(channel(c, y, x));
            }
    }
    return b;
}

Bytes makeJpeg(int w, int h, uint32_t color) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps decoded channels within the tolerance of 3 checked in JpegDecodesToRgb.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[x * 3] = uint8_t(color >> 16);
        row[x * 3 + 1] = uint8_t(color >> 8);
        row[x * 3 + 2] = uint8_t(color);
    }
    // Every scanline is the same row, so the whole image is one colour.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer; its bytes are copied out before it is freed.
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

Bytes makePng(bool alpha) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The write callback appends to out through the io pointer, so no file is involved; no flush
    // callback is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, 3, 2, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < 2; ++y) {
        Bytes row;
        for (int x = 0; x < 3; ++x) {
            const uint32_t c = kPicture[y][x];
            row.push_back(uint8_t(c >> 16));
            row.push_back(uint8_t(c >> 8));
            row.push_back(uint8_t(c));
            if (alpha)
                row.push_back(uint8_t(0x40 + x));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Loads through a null driver, as the engine does: by extension first, then by content.
IImage* load(const Bytes& bytes, const std::string& name) {
    // A fresh 64 x 64 null driver per load; createImageFromFile picks the loader.
    CVideoNull driver(nullptr, Size2i(64, 64));
    io::IReadFile* file = memoryFile(bytes, name);
    IImage* image = driver.createImageFromFile(file);
    file->drop();
    return image;
}

void expectPicture(IImage* image, ColorFormat format, bool exact = true, uint32_t alphaOf = 0) {
    // ASSERT in a void helper returns from the helper only; the calling loop carries on with the
    // next case.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), format);
    ASSERT_EQ(image->getDimension(), Size2i(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint32_t want = kPicture[y][x];
            if (alphaOf)
                want = (want & 0xFFFFFF) | uint32_t(0x40 + x) << 24;
            // For the 16-bit TGA the expectation is sent through the same A1R5G5B5 round trip, so
            // the lost low bits match.
            if (!exact)
                want = ArgbColor::fromA1R5G5B5(ArgbColor(want).toA1R5G5B5()).color;
            EXPECT_EQ(image->getPixel(x, y).color, want) << x << "," << y;
        }
}

} // namespace

TEST(ImageLoaders, EachFormatAndVariant) {
    struct Case {
        const char* name;
        Bytes bytes;
        ColorFormat format;
        bool exact;
        bool alpha;
    } cases[] = {
        {"a.bmp", makeBmp(24), ECF_R8G8B8, true, false},
        {"a.bmp", makeBmp(8), ECF_R8G8B8, true, false},
        {"a.bmp", makeBmp(4), ECF_R8G8B8, true, false},
        {"raw24.tga", makeTga(2, 24), ECF_R8G8B8, true, false},
        {"raw24top.tga", makeTga(2, 24, true), ECF_R8G8B8, true, false},
        {"raw32.tga", makeTga(2, 32), ECF_A8R8G8B8, true, false},
        {"raw16.tga", makeTga(2, 16), ECF_A1R5G5B5, false, false},
        {"rle24.tga", makeTga(10, 24), ECF_R8G8B8, true, false},
        {"pal.pcx", makePcx(1), ECF_R8G8B8, true, false},
        {"rgb.PCX", makePcx(3), ECF_R8G8B8, true, false},
        {"raw.psd", makePsd(0), ECF_A8R8G8B8, true, true},
        {"rle.psd", makePsd(1), ECF_A8R8G8B8, true, true},
        {"rgb.png", makePng(false), ECF_R8G8B8, true, false},
        {"rgba.png", makePng(true), ECF_A8R8G8B8, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IImage* image = load(c.bytes, c.name);
        // The bool alpha converts to alphaOf 1, which only has to be nonzero.
        expectPicture(image, c.format, c.exact, c.alpha);
        if (image)
            image->drop();
    }
}

// "picture.dat" matches no loader's extension, so each buffer is accepted only if its content is
// recognised.
TEST(ImageLoaders, ContentDecidesWhenTheNameDoesNot) {
    // Wrong or missing extensions: BMP, JPEG (JFIF) and PNG are recognised by their bytes.
    for (auto [bytes, format] : {std::pair{makeBmp(24), ECF_R8G8B8}, std::pair{makeJpeg(8, 8, 0xFF2080C0), ECF_R8G8B8},
                                 std::pair{makePng(true), ECF_A8R8G8B8}}) {
        IImage* image = load(bytes, "picture.dat");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getColorFormat(), format);
        image->drop();
    }
}

TEST(ImageLoaders, JpegDecodesToRgb) {
    IImage* image = load(makeJpeg(16, 8, 0xFF2080C0), "photo.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), Size2i(16, 8));
    const ArgbColor c = image->getPixel(5, 5);
    EXPECT_NEAR(int(c.getRed()), 0x20, 3);
    EXPECT_NEAR(int(c.getGreen()), 0x80, 3);
    EXPECT_NEAR(int(c.getBlue()), 0xC0, 3);
    image->drop();
}

// Header: type 10, width 6, height 1, depth 24, descriptor 0x20 (top-down). 0x83 has the run bit
// and count 3 + 1 = 4; its pixel bytes 30 20 10 are blue, green, red, so 0xFF102030. 0x01 is a raw
// packet of 2: bytes 1, 2, 3 give 0xFF030201.
TEST(ImageLoaders, RunLengthHeaderRepeatsThePixel) {
    // 0x83 repeats the following pixel 4 times; then a raw packet of 2 pixels (header 0x01).
    Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 1, 0, 24, 0x20};
    b.insert(b.end(), {0x83, 0x30, 0x20, 0x10, 0x01, 1, 2, 3, 4, 5, 6});
    IImage* image = load(b, "run.tga");
    ASSERT_TRUE(image);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image->getPixel(x, 0).color, 0xFF102030u) << x;
    EXPECT_EQ(image->getPixel(4, 0).color, 0xFF030201u);
    EXPECT_EQ(image->getPixel(5, 0).color, 0xFF060504u);
    image->drop();
}

TEST(ImageLoaders, DamagedFilesGiveNoImageAndALogLine) {
    auto truncate = [](Bytes b, size_t keep) {
        b.resize(std::min(keep, b.size()));
        return b;
    };
    auto patch = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
        std::copy(v.begin(), v.end(), b.begin() + long(at));
        return b;
    };
    // A 2 x 1 RLE image whose first header 0x85 repeats one pixel 6 times, more than the image
    // holds.
    Bytes tgaRunPastEnd = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 0x85, 1, 2, 3};
    // The BMP width field sits at offset 18 (14-byte file header plus 4-byte info size).
    Bytes hugeBmp = patch(makeBmp(24), 18, {0xFF, 0xFF, 0, 0});            // width 65535, no pixels for it
    Bytes bmpPaletteLie = makeBmp(8, 0, 100000);                           // more colours than 8 bits hold
    // PSD height at offset 14, big-endian 0x00004000.
    Bytes psdHuge = patch(makePsd(0), 14, {0x00, 0x00, 0x40, 0x00});       // height 16384
    Bytes pcxBadMarker = makePcx(1, 0x0B);
    // PCX xmax at offset 8: 0x3FFF = 16383, an inclusive bound, so 16384 wide.
    Bytes pcxHuge = patch(makePcx(3), 8, {0xFF, 0x3F});                    // 16384 wide
    Bytes jpegTruncated = truncate(makeJpeg(64, 64, 0xFF123456), 200);
    Bytes pngTruncated = truncate(makePng(true), 40);
    Bytes pngHuge = makePng(false);
    // After the 8-byte signature, the chunk length and "IHDR", the width sits at 16 to 19,
    // big-endian: 0x00010000 = 65536; the chunk's CRC is left as written.
    pngHuge[16] = 0x00, pngHuge[17] = 0x01, pngHuge[18] = 0x00, pngHuge[19] = 0x00; // width 65536, bad CRC too
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"compressed.bmp", makeBmp(24, 1), "Compressed BMPs are currently not supported."},
        {"short.bmp", truncate(makeBmp(24), 60), ""},
        {"huge.bmp", hugeBmp, ""},
        {"palette.bmp", bmpPaletteLie, ""},
        {"header.tga", truncate(makeTga(2, 24), 10), ""},
        {"short.tga", truncate(makeTga(2, 24), 25), ""},
        {"runs.tga", tgaRunPastEnd, "runs past"},
        {"shortrle.tga", truncate(makeTga(10, 32), 30), ""},
        {"gray.tga", patch(makeTga(2, 24), 16, {8}), "Unsupported TGA format, 8 bit"},
        {"mapped.tga", patch(makeTga(2, 24), 2, {1}), "Unsupported TGA file type"},
        {"version.psd", patch(makePsd(0), 4, {0, 2}), "Unsupported PSD file version"},
        {"cmyk.psd", patch(makePsd(0), 24, {0, 4}), "Unsupported PSD color mode or depth."},
        {"zip.psd", patch(makePsd(0), 42, {0, 2}), "Unsupported psd compression mode."},
        {"huge.psd", psdHuge, "Error reading color channel"},
        {"rows.psd", truncate(makePsd(1), 50), "Error reading rle rows"},
        {"marker.pcx", pcxBadMarker, "Unsupported pal indicator in PCX file."},
        {"huge.pcx", pcxHuge, ""},
        {"short.jpg", jpegTruncated, ""},
        {"short.png", pngTruncated, ""},
        {"huge.png", pngHuge, ""},
        {"empty.bmp", Bytes{}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        IImage* image = load(c.bytes, c.name);
        EXPECT_EQ(image, nullptr);
        if (image)
            image->drop();
        // An empty message checks only that no image was returned.
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.message;
        }
    }
}

TEST(CImage, ConvertsBetweenFormats) {
    CImage argb(ECF_A8R8G8B8, Size2i(2, 1));
    // Converting 0x80FF8040 to A1R5G5B5: alpha 0x80 sets the one alpha bit (read back as 0xFF) and
    // red 0xFF keeps its top 5 bits, 0xF8. 0x00102030 survives 5 and 6 bits unchanged, since its
    // channels have zero low bits.
    argb.setPixel(0, 0, 0x80FF8040);
    argb.setPixel(1, 0, 0x00102030);
    struct Case {
        ColorFormat format;
        uint32_t first, second;
    } cases[] = {
        {ECF_A8R8G8B8, 0x80FF8040, 0x00102030},
        {ECF_R8G8B8, 0xFFFF8040, 0xFF102030},
        {ECF_A1R5G5B5, 0xFFF88040, 0x00102030},
        {ECF_R5G6B5, 0xFFF88040, 0xFF102030},
    };
    for (const auto& c : cases) {
        CImage copy(c.format, &argb);
        EXPECT_EQ(copy.getPixel(0, 0).color, c.first) << c.format;
        EXPECT_EQ(copy.getPixel(1, 0).color, c.second) << c.format;
        // A coordinate outside the 2 x 1 image reads as 0.
        EXPECT_EQ(copy.getPixel(2, 0).color, 0u); // outside
        // Rows carry no padding: the pitch is width times bytes per pixel.
        EXPECT_EQ(copy.getPitch(), 2 * copy.getBytesPerPixel());
    }
    EXPECT_EQ(CImage(ECF_A1R5G5B5, Size2i(1, 1)).getAlphaMask(), 0x8000u);
    EXPECT_EQ(CImage(ECF_R5G6B5, Size2i(1, 1)).getRedMask(), 0xF800u);
    LogCapture log;
    // A colour format value the constructor rejects: the image is invalid and an error line is
    // logged.
    CImage bad(ColorFormat(3), Size2i(2, 2));
    EXPECT_FALSE(bad.isValid());
    EXPECT_TRUE(log.contains("CImage: Unknown color format.", ELL_ERROR));
}
