/*
 * Shared helpers for the image loaders: readWholeFile pulls a file into memory, and fail logs an
 * error and returns null so a loader can return it directly.
 */
#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "video/CImageLoaders.h"

namespace brindle::video::detail {

bool readWholeFile(kiln::io::IReadFile* file, std::vector<uint8_t>& out) {
    const int32_t size = file->getSize();
    if (size <= 0 || size > kMaxImageFileBytes) {
        if (size > kMaxImageFileBytes)
            kiln::logText("Image file too large", file->getFileName(), kiln::ELL_ERROR);
        return false;
    }
    if (!file->seek(0))
        return false;
    out.resize(size_t(size));
    int32_t got = 0;
    while (got < size) {
        const int32_t n = file->read(out.data() + got, size - got);
        // A short or failed read ends the loop; the buffer shrinks to the bytes received, and any
        // nonzero count is success, so a file shorter than getSize reported still loads.
        if (n <= 0)
            break;
        got += n;
    }
    out.resize(size_t(got));
    return got > 0;
}

kiln::video::IImage* fail(kiln::io::IReadFile* file, const char* why) {
    kiln::logText(why, file->getFileName(), kiln::ELL_ERROR);
    return nullptr;
}

} // namespace brindle::video::detail
