/*
 * Decodes Targa images into CImage objects whose format follows the pixel depth: A1R5G5B5, R8G8B8
 * or A8R8G8B8. loadImage parses the 18-byte header and skips the ID field and colour map. It
 * expands raw or run-length pixel data into a packed buffer in file order, then converts each row
 * into the locked image, flipping it unless the descriptor marks it top-down.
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

// Truevision targa: types 2 (raw) and 10 (run-length) at 16, 24 and 32 bits.
class CImageLoaderTGA : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override { return std::strstr(name, ".tga") != nullptr; }
    // Targa files carry no magic number at their start.
    bool isALoadableFileFormat(io::IReadFile*) const override { return false; }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data))
            return fail(file, "Could not read TGA file");
        ByteReader r(data.data(), data.size());
        const uint8_t idLength = r.u8();
        const uint8_t colorMapType = r.u8();
        const uint8_t imageType = r.u8();
        r.u16le(); // first colour map entry
        const uint16_t colorMapLength = r.u16le();
        const uint8_t colorMapEntrySize = r.u8();
        r.skip(4); // origin
        const int32_t width = r.u16le();
        const int32_t height = r.u16le();
        const uint8_t pixelDepth = r.u8();
        const uint8_t descriptor = r.u8();
        if (!r.ok())
            return fail(file, "Truncated TGA header");
        if (imageType != 2 && imageType != 10) {
            logText("Unsupported TGA file type", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (pixelDepth == 8) {
            logText("Unsupported TGA format, 8 bit", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (pixelDepth != 16 && pixelDepth != 24 && pixelDepth != 32)
            return fail(file, "Unsupported TGA pixel depth");
        // The identification field and any colour map are skipped.
        size_t skip = idLength;
        if (colorMapType)
            skip += (size_t(colorMapLength) * colorMapEntrySize + 7) / 8;
        if (!r.skip(skip))
            return fail(file, "Truncated TGA file");
        if (!CImage::sizeAllowed(Size2i(width, height)))
            return fail(file, "Bad TGA size");

        const size_t bpp = pixelDepth / 8;
        const size_t pixels = size_t(width) * height;
        // A raw image must be in the file; a run-length one needs at least 2 bytes per 128 pixels.
        if (imageType == 2 ? pixels * bpp > r.remaining() : pixels / 128 * (bpp + 1) > r.remaining())
            return fail(file, "Truncated TGA pixel data");

        std::vector<uint8_t> raw(pixels * bpp);
        if (imageType == 2) {
            std::memcpy(raw.data(), r.take(raw.size()), raw.size());
        } else {
            size_t done = 0;
            while (done < pixels) {
                const uint8_t chunk = r.u8();
                if (!r.ok())
                    return fail(file, "Truncated TGA run-length data");
                // The low seven bits give the pixel count less one: 0x05 is a literal of 6 pixels,
                // and 0x85 repeats one pixel 6 times.
                const size_t count = chunk < 0x80 ? size_t(chunk) + 1 : size_t(chunk) - 127;
                // No packet may overrun the image, so the loop ends with exactly pixels filled.
                if (count > pixels - done)
                    return fail(file, "TGA run-length data runs past the image");
                if (chunk < 0x80) {
                    const uint8_t* p = r.take(count * bpp);
                    if (!p)
                        return fail(file, "Truncated TGA run-length data");
                    std::memcpy(raw.data() + done * bpp, p, count * bpp);
                } else {
                    const uint8_t* p = r.take(bpp);
                    if (!p)
                        return fail(file, "Truncated TGA run-length data");
                    for (size_t i = 0; i < count; ++i)
                        std::memcpy(raw.data() + (done + i) * bpp, p, bpp);
                }
                done += count;
            }
        }

        const ColorFormat format = pixelDepth == 16 ? ECF_A1R5G5B5 : pixelDepth == 24 ? ECF_R8G8B8 : ECF_A8R8G8B8;
        CImage* image = new CImage(format, Size2i(width, height));
        if (!image->isValid()) {
            image->drop();
            return nullptr;
        }
        uint8_t* out = static_cast<uint8_t*>(image->lock());
        // Bit 0x20 marks rows stored top first; otherwise file row y goes to output row height - 1
        // - y.
        const bool topDown = (descriptor & 0x20) != 0;
        // 16-bit files without attribute bits have no meaningful alpha bit: make them opaque.
        const bool forceOpaque16 = pixelDepth == 16 && (descriptor & 0x0F) == 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = raw.data() + size_t(y) * width * bpp;
            uint8_t* dst = out + size_t(topDown ? y : height - 1 - y) * image->getPitch();
            for (int32_t x = 0; x < width; ++x, src += bpp) {
                if (pixelDepth == 16) {
                    // 16-bit pixels are little-endian words; bit 15 is the A1R5G5B5 alpha bit.
                    uint16_t v = uint16_t(src[0] | src[1] << 8);
                    if (forceOpaque16)
                        v |= 0x8000;
                    std::memcpy(dst + x * 2, &v, 2);
                } else if (pixelDepth == 24) {
                    dst[x * 3 + 0] = src[2];
                    dst[x * 3 + 1] = src[1];
                    dst[x * 3 + 2] = src[0];
                } else {
                    // File bytes are blue, green, red, alpha; they are assembled into one ARGB
                    // word stored in host byte order.
                    const uint32_t v = uint32_t(src[3]) << 24 | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
                    std::memcpy(dst + x * 4, &v, 4);
                }
            }
        }
        image->unlock();
        return image;
    }
};

} // namespace

// Each call allocates a separate loader with new.
IImageLoader* createImageLoaderTGA() { return new CImageLoaderTGA(); }

} // namespace brindle::video
