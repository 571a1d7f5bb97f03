#pragma once
#include "gui/IGUIElement.h"

namespace kiln::gui {

// A horizontal or vertical bar with a thumb for a position from 0 to a maximum.
class IGUIScrollBar : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // Negative counts as 0; sets the small step to max(1, max / 50) and the large one to max / 5.
    virtual void setMax(int32_t max) = 0;
    virtual int32_t getMax() const = 0;
    // Limited to 0..max.
    virtual void setPos(int32_t pos) = 0;
    virtual int32_t getPos() const = 0;
    virtual void setSmallStep(int32_t step) = 0;
    virtual int32_t getSmallStep() const = 0;
    virtual void setLargeStep(int32_t step) = 0;
    virtual int32_t getLargeStep() const = 0;
    virtual bool isHorizontal() const = 0;
};

} // namespace kiln::gui
