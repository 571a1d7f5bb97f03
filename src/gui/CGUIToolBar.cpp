/*
 * Places a bar of fixed height across its parent's bar area, stacked under earlier full-width
 * fixed children, and lines buttons up in it from the left. updateAbsolutePosition recomputes the
 * bar's rectangle from the parent each time, so the constructor's rectangle only supplies the
 * height. addButton advances m_buttonX by each button's width plus a gap.
 */
#include "gui/CGUIToolBar.h"

#include <algorithm>

#include "gui/CGUIButton.h"
#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;

namespace {
constexpr int32_t BAR_HEIGHT = 34;
constexpr int32_t GAP = 4;

// Below the parent's menu bars and tool bars that came first: fixed children that stretch
// across the bar area, each starting where the previous one ends.
int32_t topFor(IGUIElement* parent, const IGUIElement* self) {
    const Rect2i area = barArea(parent);
    int32_t y = area.upperLeft.y;
    // Without a parent the top is 0, and barArea has already returned an empty rectangle.
    if (!parent)
        return 0;
    for (IGUIElement* child : parent->getChildren()) {
        // Only children before this bar in the parent's list are counted, so later bars never push
        // it down.
        if (child == self)
            break;
        const Rect2i& r = child->getRelativePosition();
        // A child counts only if it is fixed, starts exactly where the stack has reached, and
        // spans the area's full width. For example, a menu bar at 0 to 20 moves y to 20, and a
        // tool bar at 20 to 54 then moves it to 54.
        if (child->isFixed() && r.upperLeft.y == y && r.upperLeft.x == area.upperLeft.x && r.getWidth() == area.getWidth())
            y = r.lowerRight.y;
    }
    return y;
}
} // namespace

CGUIToolBar::CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, int32_t id)
    : IGUIElement(environment, parent, id, Rect2i(0, 0, 0, BAR_HEIGHT)) {
    setFixed(true);
    updateAbsolutePosition();
}

void CGUIToolBar::updateAbsolutePosition() {
    if (m_parent) {
        // Before this bar is in the list, every earlier fixed bar counts.
        const int32_t y = topFor(m_parent, this);
        const Rect2i area = barArea(m_parent);
        m_relativeRect = Rect2i(area.upperLeft.x, y, area.lowerRight.x, y + BAR_HEIGHT);
    }
    IGUIElement::updateAbsolutePosition();
}

IGUIElement* CGUIToolBar::addButton(int32_t id, const stringw& text, const stringw& toolTip) {
    IGUIFont* font = fontOf(m_environment, nullptr);
    // Each button is at least 26 wide, the bar height minus two gaps, or its caption plus 16 if
    // that is wider. It spans y 4 to 30 within the bar.
    const int32_t w = std::max(BAR_HEIGHT - 2 * GAP, textSize(font, text).width + 16);
    auto* button = new CGUIButton(m_environment, this, id, Rect2i(m_buttonX, GAP, m_buttonX + w, BAR_HEIGHT - GAP));
    button->setText(text);
    button->drop();
    if (!toolTip.empty() && m_environment)
        m_environment->addToolTip(button, toolTip);
    // The next button starts 4 pixels after this one, so buttons are never moved back or packed
    // when others go away.
    m_buttonX += w + GAP;
    return button;
}

void CGUIToolBar::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    if (video::IVideoDriver* driver = driverOf(m_environment)) {
        driver->draw2DRectangle(skinColor(m_environment, 15, 0xFFE6E6E6), m_absoluteRect, &m_clipRect);
        const Rect2i& r = m_absoluteRect;
        // Draws a one-pixel line along the bottom edge in skin colour 1.
        driver->draw2DRectangle(skinColor(m_environment, 1, 0xFF828282), Rect2i(r.upperLeft.x, r.lowerRight.y - 1, r.lowerRight.x, r.lowerRight.y), &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
