/*
 * Decodes the merged image of Photoshop files into A8R8G8B8 CImage objects. loadImage checks the
 * big-endian header and skips the three length-prefixed sections before the image data. It then
 * reads the colour channels and an optional alpha channel as separate planes, copied raw or
 * unpacked row by row with unpackRow. Finally it combines the planes into one ARGB word per pixel.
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

// Photoshop documents, version 1, 8 bits per channel, RGB or greyscale, raw or PackBits
// compressed merged image data; a fourth RGB channel (second grey channel) is the alpha.
class CImageLoaderPSD : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override { return std::strstr(name, ".psd") != nullptr; }
    bool isALoadableFileFormat(io::IReadFile*) const override { return false; }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data))
            return fail(file, "Could not read PSD file");
        ByteReader r(data.data(), data.size());
        const uint32_t signature = r.u32be();
        const uint16_t version = r.u16be();
        r.skip(6);
        const uint16_t channels = r.u16be();
        const uint32_t height = r.u32be();
        const uint32_t width = r.u32be();
        const uint16_t depth = r.u16be();
        const uint16_t mode = r.u16be();
        if (!r.ok() || signature != 0x38425053 || version != 1) {
            logText("Unsupported PSD file version", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (depth != 8 || (mode != 3 && mode != 1) || channels == 0 || channels > 56) {
            logText("Unsupported PSD color mode or depth.\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        // Mode 3 is read as three colour channels and mode 1 as one grey channel.
        const int colorChannels = mode == 3 ? 3 : 1;
        if (channels < colorChannels) {
            logText("Unsupported PSD color mode or depth.\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        // Colour mode data, image resources, layer and mask sections: each a length and a body.
        static const char* const sectionErrors[3] = {"Error seeking file pos to image resources.\n",
                                                     "Error seeking file pos to layer and mask.\n",
                                                     "Error seeking file pos to image data section.\n"};
        // Each section is skipped by its 32-bit length; the loop variable only picks the message
        // logged when that section runs past the data.
        for (const char* err : sectionErrors) {
            const uint32_t len = r.u32be();
            if (!r.ok() || !r.skip(len)) {
                logText(err, file->getFileName(), ELL_ERROR);
                return nullptr;
            }
        }
        const uint16_t compression = r.u16be();
        if (!r.ok() || compression > 1) {
            logText("Unsupported psd compression mode.\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (width > uint32_t(CImage::kMaxDimension) || height > uint32_t(CImage::kMaxDimension) ||
            !CImage::sizeAllowed(Size2i(int32_t(width), int32_t(height))))
            return fail(file, "Bad PSD size");

        // Only the colour channels and one alpha channel are kept: RGB with 5 channels uses 4, and
        // grey with 1 channel uses 1.
        const int used = std::min<int>(channels, colorChannels + 1);
        const size_t plane = size_t(width) * height;
        // Raw planes must be in the file; PackBits needs at least 2 bytes per 128 bytes of plane.
        if (compression == 0 ? plane * used > r.remaining() : plane / 128 * 2 * used > r.remaining()) {
            logText("Error reading color channel\n", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        std::vector<uint8_t> planes(plane * used);
        if (compression == 0) {
            for (int c = 0; c < used; ++c)
                std::memcpy(planes.data() + plane * c, r.take(plane), plane);
        } else {
            // Row byte counts of every channel (all channels, also those we do not use).
            const size_t rows = size_t(height) * channels;
            // The table holds one 16-bit count per row of every channel, channel c's row y at
            // index c * height + y.
            if (rows * 2 > r.remaining()) {
                logText("Error reading rle rows\n", file->getFileName(), ELL_ERROR);
                return nullptr;
            }
            std::vector<uint16_t> rowBytes(rows);
            for (auto& b : rowBytes)
                b = r.u16be();
            for (int c = 0; c < used; ++c) {
                for (uint32_t y = 0; y < height; ++y) {
                    // Rows are consumed in file order, so r stays aligned as each channel's rows
                    // follow the previous channel's; a missing or malformed row stops the load.
                    const uint8_t* src = r.take(rowBytes[size_t(c) * height + y]);
                    if (!src || !unpackRow(src, rowBytes[size_t(c) * height + y],
                                           planes.data() + plane * c + size_t(y) * width, width)) {
                        logText("Error reading rle rows\n", file->getFileName(), ELL_ERROR);
                        return nullptr;
                    }
                }
            }
        }

        CImage* image = new CImage(ECF_A8R8G8B8, Size2i(int32_t(width), int32_t(height)));
        if (!image->isValid()) {
            image->drop();
            return nullptr;
        }
        uint32_t* out = static_cast<uint32_t*>(image->lock());
        const bool hasAlpha = used > colorChannels;
        for (size_t i = 0; i < plane; ++i) {
            const uint32_t red = planes[i];
            // Grey images copy the single plane into red, green and blue; without an alpha plane
            // every pixel is opaque.
            const uint32_t green = colorChannels == 3 ? planes[plane + i] : red;
            const uint32_t blue = colorChannels == 3 ? planes[plane * 2 + i] : red;
            const uint32_t alpha = hasAlpha ? planes[plane * colorChannels + i] : 0xFF;
            out[i] = alpha << 24 | red << 16 | green << 8 | blue;
        }
        image->unlock();
        return image;
    }

private:
    // PackBits: n < 128 copies n + 1 bytes, n > 128 repeats the next byte 257 - n times, 128 is
    // a no-op. The row must come out exactly width bytes long.
    static bool unpackRow(const uint8_t* src, size_t size, uint8_t* dst, uint32_t width) {
        // in walks the packed bytes and out the unpacked ones; each branch checks both limits
        // before writing, so neither buffer is overrun. Example: n = 2 copies the next 3 bytes, n
        // = 254 repeats the next byte 3 times.
        size_t in = 0, out = 0;
        while (in < size && out < width) {
            const uint8_t n = src[in++];
            if (n < 128) {
                const size_t count = size_t(n) + 1;
                if (count > size - in || count > width - out)
                    return false;
                std::memcpy(dst + out, src + in, count);
                in += count;
                out += count;
            } else if (n > 128) {
                const size_t count = 257 - size_t(n);
                if (in >= size || count > width - out)
                    return false;
                std::memset(dst + out, src[in++], count);
                out += count;
            }
        }
        // Input left over once the row is full is ignored; input that runs out before width bytes
        // gives false.
        return out == width;
    }
};

} // namespace

// Each call allocates a separate loader with new.
IImageLoader* createImageLoaderPSD() { return new CImageLoaderPSD(); }

} // namespace brindle::video
