/*
 * Decodes ZSoft PCX images into R8G8B8 CImage objects. loadImage reads the whole file and parses
 * the 128-byte header. For single-plane images it takes the 256-colour palette from the end of the
 * file. It run-length decodes all rows into a temporary buffer, then copies pixels row by row into
 * the locked image, either mapping indices through the palette or interleaving the three colour
 * planes. Failures log and return null.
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

// ZSoft PCX, run-length encoded: 8 bits with the 256-colour palette at the end of the file, and
// 24 bits as three 8-bit planes per row.
class CImageLoaderPCX : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override {
        return std::strstr(name, ".PCX") != nullptr || std::strstr(name, ".pcx") != nullptr;
    }
    // Reports no file as recognised by its content.
    bool isALoadableFileFormat(io::IReadFile*) const override { return false; }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data) || data.size() < 128)
            return fail(file, "Truncated PCX file");
        ByteReader r(data.data(), data.size());
        const uint8_t manufacturer = r.u8();
        r.u8(); // version
        const uint8_t encoding = r.u8();
        const uint8_t bitsPerPixel = r.u8();
        const int32_t xMin = r.u16le(), yMin = r.u16le(), xMax = r.u16le(), yMax = r.u16le();
        r.skip(4 + 48 + 1); // resolution, 16-colour palette, reserved
        const uint8_t planes = r.u8();
        const int32_t bytesPerLine = r.u16le();
        if (manufacturer != 10 && encoding != 1)
            return fail(file, "Not a PCX file");
        const int32_t bits = bitsPerPixel * planes;
        if (bitsPerPixel != 8 || (planes != 1 && planes != 3)) {
            logText("Unsupported bits per pixel in PCX file.", file->getFileName(), ELL_WARNING);
            return nullptr;
        }
        const int32_t width = xMax - xMin + 1, height = yMax - yMin + 1;
        // A bytesPerLine below width would make the pixel loop read into the next plane or row.
        if (!CImage::sizeAllowed(Size2i(width, height)) || bytesPerLine < width)
            return fail(file, "Bad PCX size");

        uint8_t palette[256][3] = {};
        size_t dataEnd = data.size();
        if (bits == 8) {
            // The palette is the last 768 bytes, preceded by a marker byte of 12; pixel data then
            // ends before that marker.
            if (data.size() < 128 + 769 || data[data.size() - 769] != 12) {
                logText("Unsupported pal indicator in PCX file.", file->getFileName(), ELL_WARNING);
                return nullptr;
            }
            std::memcpy(palette, data.data() + data.size() - 768, 768);
            dataEnd = data.size() - 769;
        }

        // Every byte of the decoded rows comes from at least one file byte per 63.
        const size_t lineBytes = size_t(bytesPerLine) * planes;
        const size_t total = lineBytes * height;
        // One run pair yields at most 63 bytes, so 6300 decoded bytes need at least 100 file bytes
        // after the header; oversized claims fail before raw is allocated.
        if (total / 63 > dataEnd - 128)
            return fail(file, "Truncated PCX pixel data");
        std::vector<uint8_t> raw(total);
        size_t pos = 128, done = 0;
        while (done < total) {
            if (pos >= dataEnd)
                return fail(file, "Truncated PCX pixel data");
            uint8_t b = data[pos++];
            size_t count = 1;
            // A byte with both top bits set holds a run count in its low six bits and is followed
            // by the value byte; any other byte is one literal. A count of 0 writes nothing.
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (pos >= dataEnd)
                    return fail(file, "Truncated PCX pixel data");
                b = data[pos++];
            }
            // Runs that reach past the image are cut: encoders pad the last row.
            count = std::min(count, total - done);
            std::memset(raw.data() + done, b, count);
            done += count;
        }

        CImage* image = new CImage(ECF_R8G8B8, Size2i(width, height));
        if (!image->isValid()) {
            image->drop();
            return nullptr;
        }
        uint8_t* out = static_cast<uint8_t*>(image->lock());
        for (int32_t y = 0; y < height; ++y) {
            // With three planes a row holds red, green and blue runs of bytesPerLine bytes each:
            // with bytesPerLine 4, x = 1 reads bytes 1, 5 and 9.
            const uint8_t* line = raw.data() + lineBytes * y;
            uint8_t* dst = out + size_t(y) * image->getPitch();
            for (int32_t x = 0; x < width; ++x) {
                if (planes == 1) {
                    std::memcpy(dst + x * 3, palette[line[x]], 3);
                } else {
                    dst[x * 3 + 0] = line[x];
                    dst[x * 3 + 1] = line[bytesPerLine + x];
                    dst[x * 3 + 2] = line[2 * bytesPerLine + x];
                }
            }
        }
        image->unlock();
        return image;
    }
};

} // namespace

// Each call allocates a separate loader with new.
IImageLoader* createImageLoaderPCX() { return new CImageLoaderPCX(); }

} // namespace brindle::video
