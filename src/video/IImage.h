#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "video/VideoTypes.h"

namespace kiln::io {
class IReadFile;
}

namespace kiln::video {

// Pixels in memory in one of the four colour formats.
class IImage : public IUnknown {
public:
    virtual void* lock() = 0;
    virtual void unlock() = 0;
    virtual Size2i getDimension() const = 0;
    virtual int32_t getBitsPerPixel() const = 0;
    virtual int32_t getBytesPerPixel() const = 0;
    // Bytes of the whole pixel buffer (pitch times height).
    virtual int32_t getImageDataSizeInBytes() const = 0;
    virtual int32_t getImageDataSizeInPixels() const = 0;
    // The pixel at (x, y) as ArgbColor; 0 outside the image.
    virtual ArgbColor getPixel(int32_t x, int32_t y) const = 0;
    virtual void setPixel(int32_t x, int32_t y, ArgbColor color) = 0;
    virtual ColorFormat getColorFormat() const = 0;
    virtual uint32_t getRedMask() const = 0;
    virtual uint32_t getGreenMask() const = 0;
    virtual uint32_t getBlueMask() const = 0;
    virtual uint32_t getAlphaMask() const = 0;
    // Bytes per row.
    virtual int32_t getPitch() const = 0;
    virtual void fill(ArgbColor color) = 0;
    // Copies this image into target at pos, converting formats, cut to the target.
    virtual void copyTo(IImage* target, const Pos2i& pos = Pos2i(0, 0)) = 0;
};

// Turns files of one format into images. The driver keeps a list and asks each in turn.
class IImageLoader : public IUnknown {
public:
    // Whether the name looks like this loader's format (by extension).
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // Whether the content looks like this loader's format; the file position is left anywhere.
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;
    // A new image with one reference, or null (with a log line) when the file is unusable.
    virtual IImage* loadImage(io::IReadFile* file) const = 0;
};

} // namespace kiln::video
