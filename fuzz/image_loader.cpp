// One image loader on arbitrary bytes: fuzz_image_<format> is built from this file with
// IMAGE_LOADER set to the loader's factory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/IReadFile.h"
#include "video/CImageLoaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kiln::video::IImageLoader* loader = brindle::video::IMAGE_LOADER();
    auto* copy = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, int32_t(size), "fuzz", true);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    if (kiln::video::IImage* image = loader->loadImage(file)) {
        // Touch every pixel so a wrong size shows up under the sanitizer.
        volatile uint32_t sum = 0;
        const kiln::Size2i s = image->getDimension();
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                sum += image->getPixel(x, y).color;
        image->drop();
    }
    file->drop();
    return 0;
}
