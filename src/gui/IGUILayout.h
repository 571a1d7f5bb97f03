#pragma once
#include "gui/IGUIElement.h"

namespace kiln::gui {

// A container that can arrange its children (those not fixed) in four ways. Ordinary children
// are clipped to the client rectangle, fixed ones to the whole layout.
class IGUILayout : public IGUIElement {
public:
    IGUILayout(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rectangle,
               int32_t type = EGUIET_LAYOUT)
        : IGUIElement(environment, parent, id, rectangle, type) {}

    Rect2i getChildClippingRect(bool fixedChild) const override;

    // Rows from the top, wrapping at the client width.
    virtual void sortFlow(int32_t hgap, int32_t vgap, bool rightToLeft, bool growWidth);
    virtual void sortVertically(int32_t gap, bool center);
    virtual void sortHorizontally(int32_t gap);
    // Rows and tab stops from the children's river keywords.
    virtual void sortRiver(bool resizeToFit, int32_t hgap, int32_t vgap, bool unmarkedAsTab);
    // In the layout's own coordinates.
    virtual Rect2i getClientRect() const { return Rect2i(0, 0, m_relativeRect.getWidth(), m_relativeRect.getHeight()); }
    // Shifts every arranged child by the client rectangle's top-left corner.
    virtual void applyClientOffset();

protected:
    // The children that take part in arrangements.
    std::vector<IGUIElement*> arrangedChildren() const;
    // Grows the layout by dx, dy (no change for values <= 0).
    void grow(int32_t dx, int32_t dy);
};

} // namespace kiln::gui
