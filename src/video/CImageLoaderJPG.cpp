#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "video/CImage.h"
#include "video/CImageLoaders.h"

namespace brindle::video {
namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int warnings;
};

void jpegErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    logText("JPEG FATAL ERROR", text, ELL_ERROR);
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    logText("JPEG", text, ELL_WARNING);
}

// A file that ends early is reported as a warning by the library, which then fills the rest
// of the image with grey; such a file is treated as unusable. Other warnings (extraneous bytes
// and the like) are common in real files that decode fine.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            reinterpret_cast<JpegError*>(cinfo->err)->warnings++;
        (*cinfo->err->output_message)(cinfo);
    }
}

// JPEG/JFIF through libjpeg, decoded to R8G8B8.
class CImageLoaderJPG : public IImageLoader {
public:
    bool isALoadableFileExtension(const char* name) const override {
        return std::strstr(name, ".jpg") != nullptr || std::strstr(name, ".jpeg") != nullptr;
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override {
        uint8_t head[10] = {};
        if (file->read(head, 10) != 10)
            return false;
        return std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "FIFJ", 4) == 0;
    }

    IImage* loadImage(io::IReadFile* file) const override {
        std::vector<uint8_t> data;
        if (!detail::readWholeFile(file, data))
            return nullptr;
        return decode(data, file->getFileName());
    }

private:
    // No C++ objects with destructors may live between setjmp and longjmp here.
    static IImage* decode(const std::vector<uint8_t>& data, const char* name) {
        jpeg_decompress_struct cinfo;
        JpegError err;
        CImage* volatile image = nullptr;
        std::memset(&cinfo, 0, sizeof(cinfo));
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegErrorExit;
        err.mgr.output_message = jpegOutputMessage;
        err.mgr.emit_message = jpegEmitMessage;
        err.warnings = 0;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            if (image)
                image->drop();
            return nullptr;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        cinfo.out_color_components = 3;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_calc_output_dimensions(&cinfo);
        const Size2i size(int32_t(cinfo.output_width), int32_t(cinfo.output_height));
        // A flat JPEG packs a few hundred pixels into a byte at best; a header that claims far
        // more than that is lying about its size.
        const uint64_t rawBytes = uint64_t(cinfo.output_width) * cinfo.output_height * 3;
        if (!CImage::sizeAllowed(size) || rawBytes > uint64_t(data.size()) * 4096 + (16u << 20) ||
            (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
             cinfo.jpeg_color_space != JCS_RGB)) {
            logText("Unsupported JPEG size or colour space", name, ELL_ERROR);
            jpeg_destroy_decompress(&cinfo);
            return nullptr;
        }
        image = new CImage(ECF_R8G8B8, size);
        if (!image->isValid())
            longjmp(err.jump, 1);
        jpeg_start_decompress(&cinfo);
        uint8_t* out = static_cast<uint8_t*>(image->lock());
        while (cinfo.output_scanline < cinfo.output_height && err.warnings == 0) {
            JSAMPROW row = out + size_t(cinfo.output_scanline) * image->getPitch();
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                break;
        }
        if (err.warnings != 0 || cinfo.output_scanline < cinfo.output_height) {
            logText("Corrupt JPEG data", name, ELL_ERROR);
            longjmp(err.jump, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return image;
    }
};

} // namespace

IImageLoader* createImageLoaderJPG() { return new CImageLoaderJPG(); }

} // namespace brindle::video
