#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "video/VideoTypes.h"

namespace kiln::video {

class ITexture;

// Corner order of the quad operations: upper-left, upper-right, lower-left, lower-right.
// A colour grid is 3 x 3 colours in row-major order (upper-left first).
class ISpriteAnimationImage : public IUnknown {
public:
    // Hands this reference back to the package that made the image.
    virtual void release() = 0;
    // 1:1 blit at position + offset, cut by clip (may be null).
    virtual void draw(const Pos2i& position, const Rect2i* clip, ArgbColor color) = 0;
    // Four quarter quads with the nine grid colours.
    virtual void drawGradient(const Pos2f corners[4], const ArgbColor colors[9]) = 0;
    // One quad with the grid's four corner colours.
    virtual void drawQuadGrid(const Pos2f corners[4], const ArgbColor colors[9]) = 0;
    virtual void drawScaled(const Pos2f& position, float scale, ArgbColor color) = 0;
    // Turns around the position (the hotspot), clockwise on screen for positive radians.
    virtual void drawRotated(const Pos2f& position, float angle, float scale, ArgbColor color) = 0;
    // Flipped left to right around the position.
    virtual void drawMirrored(const Pos2f& position, float scale, ArgbColor color) = 0;
    virtual void drawFreeShape(const Pos2f& upperLeft, const Pos2f& upperRight, const Pos2f& lowerLeft,
                               const Pos2f& lowerRight, ArgbColor color) = 0;
    // A textured quad in the plane z = position.z of the 3D scene (y grows upwards).
    virtual void draw3d(const Vec3f& position, float angle, float scale, bool mirror, ArgbColor color) = 0;
    virtual Pos2i getOffset() const = 0;
    virtual Pos2i getBaseOffset() const = 0;
    virtual Size2i getSize() const = 0;
    virtual Size2i getFullSize() const = 0;
    virtual ITexture* getTexture() const = 0;
    virtual Rect2i getSourceRect() const = 0;
    virtual int32_t getId() const = 0;
};

} // namespace kiln::video
