/*
 * Decodes PNG files through libpng into CImage objects. loadImage reads the file into memory, and
 * decode feeds it to libpng through pngRead and a PngSource cursor. pngError logs and longjmps
 * back to the setjmp in decode, which frees the libpng structs, the row table and any image.
 * decode sets transforms so pixels come out as 8-bit RGB or BGRA, then reads the whole image into
 * the locked buffer through a table of row pointers.
 */
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "video/CImage.h"
#include "video/CImageLoaders.h"

namespace brindle::video {
namespace {

// Read cursor over the in-memory file; pos only grows and stays at most size.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // size - pos cannot wrap because pos never exceeds size; png_error does not return here, it
    // ends in pngError.
    if (count > src->size - src->pos)
        png_error(png, "Read past end of data");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void pngError(png_structp png, png_const_charp msg) {
    logText("PNG fatal error", msg, ELL_ERROR);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp msg) { logText("PNG warning", msg, ELL_WARNING); }

// PNG through libpng: images with alpha (or a transparent colour) become A8R8G8B8, others
// R8G8B8.
class CImageLoaderPNG : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override {
        return std::strstr(name, ".png") != nullptr || std::strstr(name, ".PNG") != nullptr;
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override {
        uint8_t sig[8] = {};
        return file->read(sig, 8) == 8 && png_sig_cmp(sig, 0, 8) == 0;
    }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data) || data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
            return nullptr;
        return decode(data, file->getFileName());
    }

private:
    static IImage* decode(const std::vector<uint8_t>& data, const char* name) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (!png)
            return nullptr;
        png_infop info = png_create_info_struct(png);
        if (!info) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            return nullptr;
        }
        PngSource src{data.data(), data.size(), 0};
        // Both are volatile so values stored after setjmp are still seen after the longjmp.
        CImage* volatile image = nullptr;
        png_bytep* volatile rows = nullptr;
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            delete[] rows;
            if (image)
                image->drop();
            return nullptr;
        }
        png_set_read_fn(png, &src, pngRead);
        png_read_info(png, info);
        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colorType = 0;
        png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
        // Deflate packs at most about 1032 bytes into one; larger claims are lies.
        const uint64_t rawBytes = uint64_t(width) * height * 4;
        // Dimensions are tested against kMaxDimension before the casts to int32_t, so large values
        // cannot turn negative. A 1000-byte file may claim at most 1,100,000 bytes plus 16 MiB of
        // decoded RGBA.
        if (width > uint32_t(CImage::kMaxDimension) || height > uint32_t(CImage::kMaxDimension) ||
            !CImage::sizeAllowed(Size2i(int32_t(width), int32_t(height))) ||
            rawBytes > uint64_t(data.size()) * 1100 + (16u << 20)) {
            logText("Unsupported PNG size", name, ELL_ERROR);
            png_destroy_read_struct(&png, &info, nullptr);
            return nullptr;
        }
        if (bitDepth == 16)
            png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // A tRNS chunk counts as alpha because png_set_tRNS_to_alpha turns it into a fourth
        // channel.
        const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        png_set_interlace_handling(png);
        if (alpha)
            png_set_bgr(png); // BGRA in memory is an ArgbColor word on little-endian machines
        png_read_update_info(png, info);
        // After the transforms each row must be exactly 3 or 4 bytes per pixel; anything else
        // takes the error path instead of overrunning the image rows.
        if (png_get_rowbytes(png, info) != size_t(width) * (alpha ? 4 : 3))
            png_error(png, "Unexpected row layout");
        image = new CImage(alpha ? ECF_A8R8G8B8 : ECF_R8G8B8, Size2i(int32_t(width), int32_t(height)));
        if (!image->isValid())
            png_error(png, "Image too large");
        uint8_t* out = static_cast<uint8_t*>(image->lock());
        rows = new png_bytep[height];
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = out + size_t(y) * image->getPitch();
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        return image;
    }
};

} // namespace

// Each call allocates a separate loader with new.
IImageLoader* createImageLoaderPNG() { return new CImageLoaderPNG(); }

} // namespace brindle::video
