#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "video/VideoTypes.h"

namespace kiln::video {

// A texture made by a driver from an image, empty, or as a render target. Its size is the
// image size rounded up to powers of two; the image occupies the upper-left corner.
class ITexture : public IUnknown {
public:
    // Texels of the top level (getPitch() bytes per row, getSize() rows), or null. Changes are
    // uploaded by unlock().
    virtual void* lock() = 0;
    virtual void unlock() = 0;
    // The size of the image the texture was made from.
    virtual Size2i getImageSize() const = 0;
    // The size of the texture itself (powers of two).
    virtual Size2i getSize() const = 0;
    // The type number of the driver that made it (0 null, 4 OpenGL).
    virtual int getDriverType() const = 0;
    virtual ColorFormat getColorFormat() const = 0;
    // Bytes per texel row.
    virtual int32_t getPitch() const = 0;
};

} // namespace kiln::video
