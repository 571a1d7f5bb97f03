#pragma once
#include <cstdint>

#include "core/Math2D.h"

namespace kiln::video {

class ITexture;

// Screen-sized surfaces that the back buffer is captured into and drawn back from with a
// material (full-screen effects).
class IPostProcessingServices {
public:
    virtual ~IPostProcessingServices() = default;
    // At most 8 surfaces; more logs a warning and allocates 8.
    virtual void allocateSurfaces(int32_t count) = 0;
    virtual void releaseSurfaces() = 0;
    // Copies that area of the back buffer (render-screen units) into the same area of the surface.
    virtual void captureScreenBuffer(int32_t surfaceIndex, const Rect2i& rect) = 0;
    virtual void captureScreenBuffer(int32_t surfaceIndex) = 0;
    virtual ITexture* getSurface(int32_t index) = 0;
    virtual void renderSurface(int32_t materialType, const Rect2i& destRect, const Rect2i* sourceRect,
                               const Rect2i* secondRect, int32_t inputIndex) = 0;
    virtual void renderSurface(int32_t materialType) = 0;
    // Stage 0 or 1; a null texture selects the surface of that index.
    virtual void setInputTexture(int32_t stage, ITexture* texture) = 0;
};

} // namespace kiln::video
