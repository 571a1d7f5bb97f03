/*
 * Implements a scrolling list whose items are static texts inside an inner layout, with a vertical
 * scroll bar along the right edge. restack stacks the items top to bottom, offset by the scroll
 * position, and sets the bar's range from their total height. m_selected and m_previous are
 * indices into m_items, and removeItem keeps them in step. A left press inside the list starts a
 * drag, moves update the selection silently, and the release commits it, raising a change or, on
 * the previously chosen item, a repeat. Keys raise the same events, and draw paints the background
 * and a framed highlight.
 */
#include "gui/CGUIListBox.h"

#include <algorithm>

#include "gui/CGUIScrollBar.h"
#include "gui/CGUIStaticText.h"
#include "gui/GUIElementUtil.h"
#include "gui/IGUILayout.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t BORDER = 2;
constexpr int32_t ITEM_PADDING = 4;
} // namespace

CGUIListBox::CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                         bool drawBackground)
    : IGUIListBox(environment, parent, id, rect, EGUIET_LIST_BOX), m_background(drawBackground),
      m_states("ListBox", {"Background"}) {
    m_drawsBody = drawBackground;
    // The bar is full height at the right edge, with a width from skinSize. It is made before the
    // inner layout because innerRect reads its width.
    const int32_t bar = skinSize(environment, 0, 14);
    const int32_t w = rect.getWidth(), h = rect.getHeight();
    m_scrollBar = new CGUIScrollBar(environment, this, -1, Rect2i(w - bar, 0, w, h), false);
    m_scrollBar->drop();
    m_inner = new IGUILayout(environment, this, -1, innerRect());
    m_inner->drop();
    restack();
}

CGUIListBox::~CGUIListBox() { setHeldFont(m_font, nullptr); }

void CGUIListBox::setFont(IGUIFont* font) {
    setHeldFont(m_font, font);
    for (CGUIStaticText* item : m_items)
        item->setFont(font);
    restack();
}

Rect2i CGUIListBox::innerRect() const {
    const int32_t bar = m_scrollBar ? m_scrollBar->getRelativePosition().getWidth() : 0;
    // A 200x100 list with a 14-wide bar gives (2,2)-(184,98). The max keeps a tiny list's
    // rectangle from inverting.
    return Rect2i(BORDER, BORDER, std::max(BORDER, m_relativeRect.getWidth() - bar - BORDER),
                  std::max(BORDER, m_relativeRect.getHeight() - BORDER));
}

void CGUIListBox::updateAbsolutePosition() {
    if (m_scrollBar && m_inner) {
        const int32_t bar = m_scrollBar->getRelativePosition().getWidth();
        const int32_t w = m_relativeRect.getWidth(), h = m_relativeRect.getHeight();
        const Rect2i barRect(w - bar, 0, w, h);
        // Children are moved only when their rectangle differs, as after the list is resized.
        if (!(m_scrollBar->getRelativePosition() == barRect))
            m_scrollBar->setRelativePosition(barRect);
        if (!(m_inner->getRelativePosition() == innerRect()))
            m_inner->setRelativePosition(innerRect());
    }
    IGUIListBox::updateAbsolutePosition();
}

void CGUIListBox::addTextItem(const stringw& text) {
    IGUIFont* font = fontOf(m_environment, m_font);
    const int32_t width = std::max(1, m_relativeRect.getWidth() - 8);
    // Items are 8 pixels narrower than the list (at least 1), carry the list's own id and start
    // one line tall.
    auto* item = new CGUIStaticText(m_environment, m_inner, m_id, Rect2i(0, 0, width, std::max(1, lineHeight(font))),
                                    text, false, m_wordWrap);
    item->setFont(m_font);
    if (m_wordWrap)
        item->setRelativePosition(Rect2i(0, 0, width, std::max(1, item->getTextHeight())));
    item->drop();
    m_items.push_back(item);
    // The first restack updates the range so the bar's maximum includes the new item; the second
    // moves the items to the new scroll position.
    restack();
    // Scrolled to show the new item.
    m_scrollBar->setPos(m_scrollBar->getMax());
    restack();
}

const stringw* CGUIListBox::getTextItem(int32_t index) const {
    if (index < 0 || index >= int32_t(m_items.size()))
        return nullptr;
    return &m_items[size_t(index)]->getText();
}

void CGUIListBox::removeItem(int32_t index) {
    if (index < 0 || index >= int32_t(m_items.size()))
        return;
    CGUIStaticText* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    item->remove();
    // Selection indices after the removed item shift down: removing 2 turns 5 into 4, while an
    // index equal to 2 becomes -1.
    for (int32_t* sel : {&m_selected, &m_previous}) {
        if (*sel == index)
            *sel = -1;
        else if (*sel > index)
            --*sel;
    }
    restack();
}

void CGUIListBox::clear() {
    while (!m_items.empty())
        removeItem(int32_t(m_items.size()) - 1);
    m_selected = m_previous = -1;
    m_scrollBar->setPos(0);
    restack();
}

void CGUIListBox::setSelected(int32_t index) {
    m_selected = (m_selectable && index >= 0 && index < int32_t(m_items.size())) ? index : -1;
}

void CGUIListBox::setSelectable(bool selectable) {
    m_selectable = selectable;
    // Turning selection on selects the first item when none is selected.
    if (!selectable)
        m_selected = -1;
    else if (m_selected < 0 && !m_items.empty())
        m_selected = 0;
}

void CGUIListBox::restack() {
    const int32_t visible = m_inner->getRelativePosition().getHeight();
    int32_t content = 0;
    for (CGUIStaticText* item : m_items)
        content += item->getRelativePosition().getHeight();
    // Ten 20-pixel items in a 96-pixel inner area give a maximum of 106, a small step of 9 and a
    // large step of 45.
    m_scrollBar->setMax(std::max(0, content - visible + 2));
    if (!m_items.empty()) {
        const int32_t small = std::max(1, visible / int32_t(m_items.size()));
        m_scrollBar->setSmallStep(small);
        m_scrollBar->setLargeStep(small * 5);
    }
    // Items above the scroll offset get a negative y and lie above the inner area.
    int32_t y = -m_scrollBar->getPos();
    for (CGUIStaticText* item : m_items) {
        const Size2i s = item->getRelativePosition().getSize();
        item->setRelativePosition(Rect2i(ITEM_PADDING, y, ITEM_PADDING + s.width, y + s.height));
        y += s.height;
    }
}

int32_t CGUIListBox::itemAt(const Pos2i& point) const {
    // Only the row's y range is tested, so any x inside the inner area hits the row.
    if (!m_inner->getAbsoluteClippingRect().isPointInside(point))
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Rect2i& r = m_items[i]->getAbsolutePosition();
        if (point.y >= r.upperLeft.y && point.y < r.lowerRight.y)
            return int32_t(i);
    }
    return -1;
}

bool CGUIListBox::OnEvent(const SEvent& event) {
    if (!isEnabled())
        return IGUIListBox::OnEvent(event);
    if (event.type == EET_GUI) {
        if (event.gui.kind == EGET_SCROLL_CHANGED && event.gui.caller == static_cast<IGUIElement*>(m_scrollBar)) {
            restack();
            return true;
        }
        // Losing focus ends a drag, so a later release does not commit.
        if (event.gui.kind == EGET_FOCUS_LOST)
            m_dragging = false;
        return IGUIListBox::OnEvent(event);
    }
    if (event.type == EET_KEY && event.key.kind == EKK_PRESSED && m_selectable && !m_items.empty() &&
        m_environment->hasFocus(this)) {
        // Up and Down move the selection (10), Enter picks it again (12).
        const int32_t count = int32_t(m_items.size());
        if (event.key.keyCode == 38 || event.key.keyCode == 40) {
            // The step is clamped to the list, so nothing is raised at either end. With no
            // selection, both keys select item 0.
            const int32_t next = std::clamp(m_selected + (event.key.keyCode == 38 ? -1 : 1), 0, count - 1);
            if (next != m_selected) {
                m_selected = m_previous = next;
                raiseToParent(EGET_LISTBOX_CHANGED);
            }
            return true;
        }
        if (event.key.keyCode == 13 && m_selected >= 0) {
            // Enter raises the repeat with m_doubleClick cleared.
            m_doubleClick = false;
            raiseToParent(EGET_REPEAT);
            return true;
        }
    }
    if (event.type != EET_MOUSE)
        return IGUIListBox::OnEvent(event);
    const Pos2i at(event.mouse.x, event.mouse.y);
    switch (event.mouse.kind) {
    case EMK_WHEEL:
        // Each wheel step moves the scroll position by 10 pixels, upwards for positive values.
        m_scrollBar->setPos(m_scrollBar->getPos() - 10 * int32_t(event.mouse.wheel));
        restack();
        return true;
    case EMK_LEFT_PRESSED:
        // Presses outside the list or on its scroll bar go to the base class.
        if (!m_absoluteRect.isPointInside(at) || m_scrollBar->getAbsolutePosition().isPointInside(at))
            return IGUIListBox::OnEvent(event);
        m_dragging = true;
        m_environment->setFocus(this);
        return true;
    case EMK_MOVED:
        if (m_dragging && m_selectable) {
            // While dragging, the selection follows the pointer without raising events.
            if (const int32_t i = itemAt(at); i >= 0)
                m_selected = i;
            return true;
        }
        return false;
    case EMK_LEFT_RELEASED: {
        const bool wasDragging = m_dragging;
        m_dragging = false;
        const int32_t i = itemAt(at);
        // A release with no drag started here, off any item, or in an unselectable list is
        // consumed without change.
        if (!wasDragging || i < 0 || !m_selectable)
            return true;
        m_selected = i;
        m_doubleClick = false;
        // Releasing on the item chosen last time raises a repeat, even after a single click.
        // m_doubleClick is set only when the event counts more than one click. Any other item
        // raises a change.
        if (i == m_previous) {
            m_doubleClick = event.mouse.clicks > 1;
            raiseToParent(EGET_REPEAT);
        } else {
            raiseToParent(EGET_LISTBOX_CHANGED);
        }
        m_previous = i;
        return true;
    }
    default:
        return IGUIListBox::OnEvent(event);
    }
}

void CGUIListBox::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    video::IVideoDriver* driver = driverOf(m_environment);
    m_states.update(skinOf(m_environment));
    if (m_background)
        drawSliced(driver, m_states.get(0), m_absoluteRect, &m_clipRect, 6);
    if (driver && m_selected >= 0 && m_selected < int32_t(m_items.size())) {
        const Rect2i clip = m_inner->getAbsoluteClippingRect();
        const Rect2i& item = m_items[size_t(m_selected)]->getAbsolutePosition();
        // The highlight spans the inner area's full width over the selected item's rows, clipped
        // to the inner area.
        const Rect2i r(m_inner->getAbsolutePosition().upperLeft.x, item.upperLeft.y,
                       m_inner->getAbsolutePosition().lowerRight.x, item.lowerRight.y);
        driver->draw2DRectangle(skinColor(m_environment, 18, 0x308080FF), r, &clip);
        const video::ArgbColor frame = skinColor(m_environment, 19, 0x80FFFFFF);
        const int32_t x1 = r.upperLeft.x, y1 = r.upperLeft.y, x2 = r.lowerRight.x, y2 = r.lowerRight.y;
        // The frame is 2 pixels thick: top and bottom span the width, and the sides sit between
        // them so the corners are not drawn twice.
        driver->draw2DRectangle(frame, Rect2i(x1, y1, x2, y1 + 2), &clip);
        driver->draw2DRectangle(frame, Rect2i(x1, y2 - 2, x2, y2), &clip);
        driver->draw2DRectangle(frame, Rect2i(x1, y1 + 2, x1 + 2, y2 - 2), &clip);
        driver->draw2DRectangle(frame, Rect2i(x2 - 2, y1 + 2, x2, y2 - 2), &clip);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
