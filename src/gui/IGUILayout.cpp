/*
 * Arranges a layout's non-fixed children into a flow, a column or a row and grows the layout to
 * fit them. Each sort places children from the client origin, then applyClientOffset shifts them
 * by the client rectangle's corner, then grow enlarges only the lower-right corner, never
 * shrinking. Fixed children are left in place and clipped to the full clipping rectangle instead
 * of the client area.
 */
#include "gui/IGUILayout.h"

#include <algorithm>

namespace kiln::gui {

Rect2i IGUILayout::getChildClippingRect(bool fixedChild) const {
    if (m_noClip && m_parent)
        return m_parent->getChildClippingRect(fixedChild);
    if (fixedChild)
        return m_clipRect;
    // Non-fixed children are clipped to the client rectangle in screen coordinates, intersected
    // with the parent's clip.
    const Rect2i client = getClientRect();
    const Pos2i at = m_absoluteRect.upperLeft;
    Rect2i r(client.upperLeft + at, client.lowerRight + at);
    if (m_parent && !m_unclipped)
        r = clipRect(r, m_parent->getChildClippingRect(m_fixed));
    return r;
}

std::vector<IGUIElement*> IGUILayout::arrangedChildren() const {
    std::vector<IGUIElement*> out;
    for (IGUIElement* child : m_children)
        if (!child->isFixed())
            out.push_back(child);
    return out;
}

void IGUILayout::grow(int32_t dx, int32_t dy) {
    // Negative amounts count as zero: grow(-5,12) adds 12 to the height only. Goes through
    // setRelativePosition, so the resized flag is set.
    if (dx <= 0 && dy <= 0)
        return;
    Rect2i r = m_relativeRect;
    r.lowerRight.x += std::max(dx, 0);
    r.lowerRight.y += std::max(dy, 0);
    setRelativePosition(r);
}

void IGUILayout::applyClientOffset() {
    const Pos2i offset = getClientRect().upperLeft;
    if (offset.x == 0 && offset.y == 0)
        return;
    for (IGUIElement* child : arrangedChildren())
        child->move(offset.x, offset.y);
}

void IGUILayout::sortFlow(int32_t hgap, int32_t vgap, bool rightToLeft, bool growWidth) {
    const int32_t clientW = getClientRect().getWidth();
    const int32_t clientH = getClientRect().getHeight();
    int32_t rowY = vgap, rowTallest = 0, widest = 0;
    int32_t x = rightToLeft ? clientW - hgap : hgap;
    bool first = true;
    for (IGUIElement* child : arrangedChildren()) {
        const int32_t w = child->getRelativePosition().getWidth();
        const int32_t h = child->getRelativePosition().getHeight();
        // Width 100, hgap 5, widths 40, 40, 10: x 5 then 50 fit (90 < 95); at x 95 the third
        // wraps.
        const bool wrap = rightToLeft ? (x - w < hgap) : (x + w >= clientW - hgap);
        // The first child never wraps, so an over-wide child still gets a row.
        if (wrap && !first) {
            widest = std::max(widest, rightToLeft ? clientW - x : x);
            rowY += vgap + rowTallest;
            rowTallest = 0;
            x = rightToLeft ? clientW - hgap : hgap;
        }
        if (rightToLeft) {
            child->setRelativePosition(Rect2i(x - w, rowY, x, rowY + h));
            x -= w + hgap;
        } else {
            child->setRelativePosition(Rect2i(x, rowY, x + w, rowY + h));
            x += w + hgap;
        }
        rowTallest = std::max(rowTallest, h);
        first = false;
    }
    widest = std::max(widest, rightToLeft ? clientW - x : x);
    applyClientOffset();
    // Leaves vgap below the last row.
    const int32_t needH = vgap + rowY + rowTallest - clientH;
    // Width grows only when growWidth is set.
    const int32_t needW = growWidth ? widest - clientW : 0;
    grow(needW, needH);
}

void IGUILayout::sortVertically(int32_t gap, bool center) {
    const int32_t clientW = getClientRect().getWidth();
    int32_t y = gap, bottom = 0;
    for (IGUIElement* child : arrangedChildren()) {
        const int32_t w = child->getRelativePosition().getWidth();
        const int32_t h = child->getRelativePosition().getHeight();
        // Without center children sit at x 0, with no side gap.
        const int32_t x = center ? (clientW - w) / 2 : 0;
        child->setRelativePosition(Rect2i(x, y, x + w, y + h));
        bottom = y + h;
        y = bottom + gap;
    }
    applyClientOffset();
    // Keeps gap below the last child; with no children the request is gap minus the client height,
    // usually nothing.
    grow(0, bottom + gap - getClientRect().getHeight());
}

void IGUILayout::sortHorizontally(int32_t gap) {
    const int32_t clientH = getClientRect().getHeight();
    int32_t x = gap, right = 0;
    for (IGUIElement* child : arrangedChildren()) {
        const int32_t w = child->getRelativePosition().getWidth();
        const int32_t h = child->getRelativePosition().getHeight();
        // Centred in the client height; a taller child gets a negative y.
        const int32_t y = (clientH - h) / 2;
        child->setRelativePosition(Rect2i(x, y, x + w, y + h));
        right = x + w;
        x = right + gap;
    }
    applyClientOffset();
    grow(right + gap - getClientRect().getWidth(), 0);
}

} // namespace kiln::gui
