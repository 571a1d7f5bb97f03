#pragma once
#include <cstdint>
#include <vector>

#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln::video {

class ITexture;
class ISpriteAnimationImage;
class ISpriteAnimationState;

// Option of IVideoDriver::getSpritePackage (any non-zero value): the package keeps every state
// it creates in a list, so updateStates advances them and the package's destruction ends them.
inline constexpr int ESPO_TRACK_STATES = 1;

// A loaded sprite package: square texture pages (made on first use), frames and piece images
// cut from them, and named animation states. Cached and owned by the video driver.
class ISpritePackage : public IUnknown {
public:
    // Advances every tracked state by seconds.
    virtual void updateStates(float seconds) = 0;
    // Page texture names: "<page index>#<package file name>".
    virtual const std::vector<stringc>& getPageNames() const = 0;
    // State names in file order.
    virtual const std::vector<stringc>& getStateNames() const = 0;
    virtual ITexture* getTextureByName(const stringc& name) = 0;
    // The page's texture, created from the file on first request; null when the page does
    // not exist or cannot be read. The driver's texture cache owns it.
    virtual ITexture* getPageTexture(int32_t page) = 0;
    // A new playing state for the first state whose name reads as that number, or null. The
    // caller gets the state's one reference; with tracking the package shares it.
    virtual ISpriteAnimationState* createStateByNumber(int32_t number) = 0;
    // As createStateByNumber for the first state named exactly so.
    virtual ISpriteAnimationState* createStateByName(const stringc& name) = 0;
    // Takes a state out of the tracked list and drops it (also when it is not tracked).
    virtual void removeState(ISpriteAnimationState* state) = 0;
    // A shared image for a frame id (below 100000) or a piece-image id (100000 and above),
    // with one new reference for the caller; null when no such id exists.
    virtual ISpriteAnimationImage* getImage(int32_t id) = 0;
    // Drops one reference of an image this package handed out.
    virtual void releaseImage(ISpriteAnimationImage* image) = 0;
    virtual bool hasState(const stringc& name) const = 0;
};

} // namespace kiln::video
