#pragma once
#include "core/IUnknown.h"
#include "core/Math2D.h"

namespace kiln {

// The mouse cursor of the device's window: visibility, position in client pixels, and the
// button states the message pump records.
class ICursorControl : public IUnknown {
public:
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setPosition(const Pos2i& position) = 0;
    // Window-relative units: (x * width, y * height), truncated.
    virtual void setPosition(float x, float y) = 0;
    virtual void setPosition(const Pos2f& position) = 0;
    virtual Pos2i getPosition() = 0;
    // Position times the reciprocal window size.
    virtual Pos2f getRelativePosition() = 0;
    // 0 left, 1 right, 2 middle.
    virtual bool isButtonDown(int button) const = 0;
};

} // namespace kiln
