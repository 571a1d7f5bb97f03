#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "video/VideoTypes.h"

namespace kiln::io {
class IReadFile;
class IWriteFile;
} // namespace kiln::io

namespace kiln::video {

class ITexture;

// Flag bits of a playing state.
enum SpriteStateFlag : uint32_t {
    ESSF_PAUSED = 1,
};

// A playing instance of a package's state: the images of its steps, the current step and
// the time left on it. Draw operations go to the current step's image (nothing when the
// state has no image).
class ISpriteAnimationState : public IUnknown {
public:
    // Returns the images, then hands the state's reference back to its package.
    virtual void release() = 0;
    // Step 0 with its full duration.
    virtual void reset() = 0;
    // At most one step per call; true when the state wrapped to step 0.
    virtual bool update(float seconds) = 0;
    virtual void draw(const Pos2i& position, const Rect2i* clip, ArgbColor color) = 0;
    virtual void drawGradient(const Pos2f corners[4], const ArgbColor colors[9]) = 0;
    virtual void drawQuadGrid(const Pos2f corners[4], const ArgbColor colors[9]) = 0;
    virtual void drawScaled(const Pos2f& position, float scale, ArgbColor color) = 0;
    virtual void drawRotated(const Pos2f& position, float angle, float scale, ArgbColor color) = 0;
    virtual void drawMirrored(const Pos2f& position, float scale, ArgbColor color) = 0;
    virtual void drawFreeShape(const Pos2f& upperLeft, const Pos2f& upperRight, const Pos2f& lowerLeft,
                               const Pos2f& lowerRight, ArgbColor color) = 0;
    virtual void draw3d(const Vec3f& position, float angle, float scale, bool mirror, ArgbColor color) = 0;
    // Getters of one image of the state; defaults for an index out of range.
    virtual Pos2i getOffset(int32_t image = 0) const = 0;       // (0, 0)
    virtual Pos2i getBaseOffset(int32_t image = 0) const = 0;   // (0, 0)
    virtual Size2i getSize(int32_t image = 0) const = 0;        // (1, 1)
    virtual Size2i getFullSize(int32_t image = 0) const = 0;    // (1, 1)
    virtual ITexture* getTexture(int32_t image = 0) const = 0;  // null
    virtual Rect2i getSourceRect(int32_t image = 0) const = 0;  // (0, 0, 0, 0)
    virtual void setFlag(uint32_t bits, bool on) = 0;
    virtual bool hasFlags(uint32_t bits) const = 0;
    // Flags (int32), step index (int32), time left (float32), little-endian.
    virtual bool load(io::IReadFile* file) = 0;
    virtual bool save(io::IWriteFile* file) const = 0;
};

} // namespace kiln::video
