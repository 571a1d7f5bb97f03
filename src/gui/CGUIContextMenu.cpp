/*
 * Implements the command menu. Each item keeps its text, reported number and enabled flag. Every
 * addItem or font change recomputes the size from the fonts. getItemRect lays out the rows from
 * the absolute rect, the title height and the item height, and both hit testing and drawing use
 * it. Events go to the event target when one is set, otherwise to the parent. close runs only
 * once, guarded by m_closed, and it holds a reference to itself across raising and removal.
 */
#include "gui/CGUIContextMenu.h"

#include <algorithm>

#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t ITEM_PADDING = 6;
}

CGUIContextMenu::CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                                 const stringw& title)
    : IGUIElement(environment, parent, id, rect), m_minWidth(rect.getWidth()) {
    m_text = title;
    fitSize();
    // The menu takes the focus, so the focus moving elsewhere later closes it.
    if (environment)
        environment->setFocus(this);
}

void CGUIContextMenu::setFonts(IGUIFont* titleFont, IGUIFont* itemFont) {
    m_titleFont = titleFont;
    m_itemFont = itemFont;
    fitSize();
}

// For a 14-pixel line height, an item is 20 pixels tall. The title row is 22, or 0 when there is
// no title.
int32_t CGUIContextMenu::itemHeight() const { return lineHeight(fontOf(m_environment, m_itemFont)) + ITEM_PADDING; }

int32_t CGUIContextMenu::titleHeight() const {
    return m_text.empty() ? 0 : lineHeight(fontOf(m_environment, m_titleFont)) + ITEM_PADDING + 2;
}

void CGUIContextMenu::fitSize() {
    // As wide as the title and the widest item with their margins (items are drawn 10 pixels
    // in, the title 8), never narrower than the width it was made with.
    int32_t w = m_minWidth;
    if (!m_text.empty())
        if (IGUIFont* font = fontOf(m_environment, m_titleFont))
            w = std::max(w, font->getDimension(m_text.c_str()).width + 16);
    if (IGUIFont* font = fontOf(m_environment, m_itemFont))
        for (const SItem& item : m_items)
            w = std::max(w, font->getDimension(item.text.c_str()).width + 20);
    // Example: a title with 14-pixel lines and 3 items gives 22 + 3*20 + 4 = 86. Title width 60
    // gives 76, item width 90 gives 110, and a minimum of 100 gives a width of 110. The upper-left
    // corner is kept.
    const int32_t h = titleHeight() + int32_t(m_items.size()) * itemHeight() + 4;
    setRelativePosition(Rect2i(m_relativeRect.upperLeft, Size2i(w, h)));
}

int32_t CGUIContextMenu::addItem(const stringw& text, int32_t number, bool enabled) {
    m_items.push_back({text, number, enabled});
    fitSize();
    return int32_t(m_items.size()) - 1;
}

const stringw* CGUIContextMenu::getItemText(int32_t index) const {
    return index >= 0 && index < int32_t(m_items.size()) ? &m_items[size_t(index)].text : nullptr;
}

int32_t CGUIContextMenu::getItemNumber(int32_t index) const {
    return index >= 0 && index < int32_t(m_items.size()) ? m_items[size_t(index)].number : -1;
}

Rect2i CGUIContextMenu::getItemRect(int32_t index) const {
    // The index is not range-checked, so -1 gives the band just above the first row. Rows are
    // inset 2 pixels inside the border. With the top at 100, a 22-pixel title and 20-pixel items,
    // row 1 spans y 144 to 164.
    const int32_t y = m_absoluteRect.upperLeft.y + 2 + titleHeight() + index * itemHeight();
    return Rect2i(m_absoluteRect.upperLeft.x + 2, y, m_absoluteRect.lowerRight.x - 2, y + itemHeight());
}

bool CGUIContextMenu::raise(int32_t kind, int32_t extra) {
    if (m_target)
        return m_target->OnEvent(makeGUIEvent(this, kind, extra));
    return raiseToParent(kind, extra);
}

void CGUIContextMenu::close() {
    if (m_closed)
        return;
    m_closed = true;
    // The self-reference keeps the menu alive across raise, remove and the final drop.
    grab();
    raise(EGET_POPUP_CLOSED);
    remove();
    drop();
}

bool CGUIContextMenu::OnEvent(const SEvent& event) {
    // Focus-lost events the menu raised itself are ignored, so only losing the focus to something
    // else closes it.
    if (event.type == EET_GUI && event.gui.kind == EGET_FOCUS_LOST && event.gui.caller != this) {
        close();
        return true;
    }
    if (event.type == EET_MOUSE && !m_closed) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        int32_t under = -1;
        // A point over no row leaves under at -1, which clears the hover highlight on a move.
        for (int32_t i = 0; i < int32_t(m_items.size()); ++i)
            if (getItemRect(i).isPointInside(at))
                under = i;
        switch (event.mouse.kind) {
        case EMK_MOVED:
            m_hovered = under;
            return true;
        case EMK_LEFT_PRESSED:
            if (!m_absoluteRect.isPointInside(at)) {
                close();
                // A press outside the menu closes it and is reported as unhandled.
                return false;
            }
            return true;
        case EMK_LEFT_RELEASED:
            if (under >= 0 && m_items[size_t(under)].enabled) {
                m_chosen = under;
                // This grab keeps the menu alive through raise, the focus change and close.
                // removeFocus already closes the menu, so the close below then returns at once
                // because of m_closed.
                grab();
                raise(EGET_POPUP_ITEM_CLICKED, m_items[size_t(under)].number);
                if (m_environment)
                    m_environment->removeFocus(this); // closes the menu
                close();
                drop();
            }
            // A release over a disabled row or outside all rows is consumed without choosing
            // anything.
            return true;
        default:
            return true;
        }
    }
    return IGUIElement::OnEvent(event);
}

void CGUIContextMenu::draw() {
    if (!m_visible)
        return;
    video::IVideoDriver* driver = driverOf(m_environment);
    if (driver) {
        // The outer rect is drawn as the border, then the inset rect fills the inside.
        driver->draw2DRectangle(skinColor(m_environment, 1, 0xFF828282), m_absoluteRect, &m_clipRect);
        const Rect2i inner(m_absoluteRect.upperLeft.x + 1, m_absoluteRect.upperLeft.y + 1,
                           m_absoluteRect.lowerRight.x - 1, m_absoluteRect.lowerRight.y - 1);
        driver->draw2DRectangle(skinColor(m_environment, 16, 0xFFFFFFFF), inner, &m_clipRect);
        if (m_hovered >= 0)
            driver->draw2DRectangle(skinColor(m_environment, 18, 0x308080FF), getItemRect(m_hovered), &m_clipRect);
    }
    if (!m_text.empty())
        if (IGUIFont* font = fontOf(m_environment, m_titleFont)) {
            // The title is drawn 8 pixels in. Items use the row rect plus 8, which is 10 from the
            // edge, matching the margins fitSize allows for.
            const Rect2i title(m_absoluteRect.upperLeft.x + 8, m_absoluteRect.upperLeft.y + 2,
                               m_absoluteRect.lowerRight.x, m_absoluteRect.upperLeft.y + 2 + titleHeight());
            font->draw(m_text.c_str(), title, skinColor(m_environment, 7, 0xFF646464), 0, EGUIA_CENTER, &m_clipRect);
        }
    if (IGUIFont* font = fontOf(m_environment, m_itemFont))
        for (int32_t i = 0; i < int32_t(m_items.size()); ++i) {
            Rect2i r = getItemRect(i);
            r.upperLeft.x += 8;
            font->draw(m_items[size_t(i)].text.c_str(), r,
                       skinColor(m_environment, m_items[size_t(i)].enabled ? 8 : 12), 0, EGUIA_CENTER, &m_clipRect);
        }
    drawChildren();
}

} // namespace brindle::gui
