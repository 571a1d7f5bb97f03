/*
 * Decodes Windows and OS/2 bitmap files into CImage objects. loadImage reads the whole file into
 * memory and parses the file and info headers with ByteReader. It rejects compressed files and
 * unlisted depths, reads the palette for indexed images, then converts each stored row into the
 * locked image buffer, flipping bottom-up files. Indexed and 24-bit pixels become R8G8B8 and
 * 32-bit pixels become A8R8G8B8; each failure is logged and returns null.
 */
#include <cstring>

#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "video/CImage.h"
#include "video/CImageLoaders.h"

namespace brindle::video {
namespace {

using detail::ByteReader;
using detail::fail;

// Windows bitmaps: uncompressed 1, 4, 8 (palette, expanded) and 24 bits; 32-bit BI_RGB files
// (the alpha byte is unused in them) load as opaque. Rows are padded to 4 bytes and stored
// bottom-up unless the height is negative.
class CImageLoaderBMP : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override { return std::strstr(name, ".bmp") != nullptr; }

    bool isALoadableFileFormat(io::IReadFile* file) const override {
        uint8_t id[2] = {};
        if (file->read(id, 2) != 2)
            return false;
        // Accepts the two id bytes in either order, the same two values loadImage tests as a
        // little-endian word.
        return (id[0] == 'B' && id[1] == 'M') || (id[0] == 'M' && id[1] == 'B');
    }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data))
            return fail(file, "Could not read BMP file");
        ByteReader r(data.data(), data.size());
        const uint16_t id = r.u16le();
        if (id != 0x4D42 && id != 0x424D)
            return fail(file, "Not a BMP file");
        r.skip(8); // file size, reserved
        const uint32_t dataOffset = r.u32le();
        const uint32_t headerSize = r.u32le();
        int32_t width, height;
        uint16_t bpp;
        uint32_t compression = 0, colorsUsed = 0;
        size_t paletteEntryBytes = 4;
        // The 12-byte core header stores width and height as signed 16-bit values and uses 3-byte
        // palette entries; headers of 40 bytes or more use 32-bit fields and 4-byte entries.
        if (headerSize == 12) { // OS/2 core header
            width = int16_t(r.u16le());
            height = int16_t(r.u16le());
            r.u16le();
            bpp = r.u16le();
            paletteEntryBytes = 3;
        } else if (headerSize >= 40) {
            width = int32_t(r.u32le());
            height = int32_t(r.u32le());
            r.u16le(); // planes
            bpp = r.u16le();
            compression = r.u32le();
            r.skip(12); // image size, resolution
            colorsUsed = r.u32le();
        } else {
            return fail(file, "Unsupported BMP header");
        }
        if (!r.ok())
            return fail(file, "Truncated BMP header");
        if (compression != 0) {
            logText("Compressed BMPs are currently not supported.", ELL_ERROR);
            return nullptr;
        }
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
            return fail(file, "Unsupported BMP bits per pixel");
        const bool topDown = height < 0;
        // INT32_MIN has no positive counterpart, so negating it would overflow; it is rejected
        // before the sign is flipped.
        if (height == INT32_MIN)
            return fail(file, "Bad BMP size");
        if (topDown)
            height = -height;
        if (!CImage::sizeAllowed(Size2i(width, height)))
            return fail(file, "Bad BMP size");

        // Palette between the headers and the pixels.
        uint8_t palette[256][3] = {};
        if (bpp <= 8) {
            // At 4 bits this gives 16 entries; a colorsUsed of zero means the full count.
            const uint32_t maxColors = 1u << bpp;
            if (colorsUsed == 0)
                colorsUsed = maxColors;
            if (colorsUsed > maxColors)
                return fail(file, "BMP palette count too large");
            // The palette starts after the 14-byte file header plus the info header, whatever size
            // headerSize gives.
            if (!r.seek(14 + size_t(headerSize)))
                return fail(file, "Truncated BMP palette");
            const uint8_t* pal = r.take(colorsUsed * paletteEntryBytes);
            if (!pal)
                return fail(file, "Truncated BMP palette");
            // Entries are stored blue, green, red and are swapped so one can be copied straight
            // into an R8G8B8 pixel.
            for (uint32_t i = 0; i < colorsUsed; ++i) {
                palette[i][0] = pal[i * paletteEntryBytes + 2];
                palette[i][1] = pal[i * paletteEntryBytes + 1];
                palette[i][2] = pal[i * paletteEntryBytes + 0];
            }
        }

        // Rows are padded to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
        // bytes, and width 5 at 1 bit gives 4 bytes.
        const size_t rowBytes = ((size_t(width) * bpp + 31) / 32) * 4;
        // Testing dataOffset first keeps the subtraction from wrapping, so each row read below
        // stays inside data.
        if (dataOffset > data.size() || rowBytes * size_t(height) > data.size() - dataOffset)
            return fail(file, "Truncated BMP pixel data");

        CImage* image = new CImage(bpp == 32 ? ECF_A8R8G8B8 : ECF_R8G8B8, Size2i(width, height));
        if (!image->isValid()) {
            image->drop();
            return nullptr;
        }
        uint8_t* out = static_cast<uint8_t*>(image->lock());
        const int32_t pitch = image->getPitch();
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = data.data() + dataOffset + rowBytes * size_t(y);
            // File row y lands on output row y for top-down files and on height - 1 - y otherwise.
            uint8_t* dst = out + size_t(topDown ? y : height - 1 - y) * pitch;
            for (int32_t x = 0; x < width; ++x) {
                switch (bpp) {
                case 24:
                    dst[x * 3 + 0] = src[x * 3 + 2];
                    dst[x * 3 + 1] = src[x * 3 + 1];
                    dst[x * 3 + 2] = src[x * 3 + 0];
                    break;
                case 32: {
                    // Builds an opaque ARGB word from the blue, green, red bytes and stores it in
                    // host byte order.
                    const uint32_t c = 0xFF000000u | uint32_t(src[x * 4 + 2]) << 16 | uint32_t(src[x * 4 + 1]) << 8 |
                                       src[x * 4 + 0];
                    std::memcpy(dst + x * 4, &c, 4);
                    break;
                }
                default: {
                    // Indices are taken from the high bits down: at 4 bits, x = 2 reads byte 1
                    // with shift 8 - 4 - 0 = 4, the high nibble, and x = 3 shifts by 0 for the low
                    // nibble.
                    const int32_t bit = x * bpp;
                    const uint8_t byte = src[bit / 8];
                    const int idx = (byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                    std::memcpy(dst + x * 3, palette[idx], 3);
                    break;
                }
                }
            }
        }
        image->unlock();
        return image;
    }
};

} // namespace

// Each call allocates a separate loader with new.
IImageLoader* createImageLoaderBMP() { return new CImageLoaderBMP(); }

} // namespace brindle::video
