/*
 * Implements a drop-down field. The item strings live in m_items, and the selected index is copied
 * into the shown text. Clicking the field or its arrow button opens a list box inside a popup
 * element parented to the root, and that popup forwards its events back to OnEvent. Choosing a row
 * closes the popup and raises a combo-changed event to the parent. Closing is two-phase: the popup
 * is hidden and parked in m_closed. It leaves the tree on the next non-GUI event, the next draw,
 * the next close, or destruction, because the list may still be dispatching when it is closed.
 */
#include "gui/CGUIComboBox.h"

#include <algorithm>

#include "gui/CGUIButton.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIScrollBar.h"
#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// Part indices into m_states. Their order must match the name list given to m_states in the
// constructor: Background, Left, Right.
enum EComboParts : size_t { ECBP_BACKGROUND, ECBP_LEFT, ECBP_RIGHT };
constexpr int32_t TEXT_PADDING = 6;
} // namespace

CGUIComboBox::CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect)
    : IGUIComboBox(environment, parent, id, rect, EGUIET_COMBO_BOX),
      m_states("Combobox", {"Background", "Left", "Right"}) {
    // The 1x1 rect is a placeholder. The updateAbsolutePosition call below puts the button in its
    // real place. After drop the pointer is kept without a reference of its own.
    m_button = new CGUIButton(environment, this, -1, Rect2i(0, 0, 1, 1), "ComboboxButton");
    m_button->drop();
    updateAbsolutePosition();
}

CGUIComboBox::~CGUIComboBox() {
    // The popup is a child of the root rather than of this field, so it is parked and then removed
    // explicitly. Otherwise it would stay in the tree after the field is gone.
    closeList();
    dropClosedList();
}

void CGUIComboBox::updateAbsolutePosition() {
    if (m_button) {
        const int32_t w = m_relativeRect.getWidth(), h = m_relativeRect.getHeight();
        // The arrow is a square as tall as the field, at its right end, narrowed to the width if
        // the field is narrower. For 120x24 the side is 24 and the rect is (96,0,120,24). For
        // 10x24 it fills (0,0,10,24).
        const int32_t b = std::min(h, w);
        const Rect2i r(w - b, 0, w, h);
        // The button is repositioned only when its rect differs, so an unchanged layout does not
        // set the position again.
        if (!(m_button->getRelativePosition() == r))
            m_button->setRelativePosition(r);
    }
    IGUIComboBox::updateAbsolutePosition();
}

int32_t CGUIComboBox::addItem(const stringw& text) {
    m_items.push_back(text);
    // When nothing is selected yet, the new item becomes the selection. For example, the first
    // item after construction or clear becomes index 0 and its text is shown.
    if (m_selected < 0)
        setSelected(0);
    return int32_t(m_items.size()) - 1;
}

const stringw* CGUIComboBox::getItem(int32_t index) const {
    // Negative or too-large indices give null, never a clamped item.
    return index >= 0 && index < int32_t(m_items.size()) ? &m_items[size_t(index)] : nullptr;
}

void CGUIComboBox::clear() {
    closeList();
    m_items.clear();
    // Resetting to -1 lets the next addItem select index 0 again.
    m_selected = -1;
    m_text.clear();
}

void CGUIComboBox::setSelected(int32_t index) {
    // An out-of-range index leaves both the selection and the text as they were, so -1 cannot be
    // used here to clear the selection.
    if (index < 0 || index >= int32_t(m_items.size()))
        return;
    m_selected = index;
    m_text = m_items[size_t(index)];
}

void CGUIComboBox::openList() {
    // Opening twice is a no-op, so at most one popup exists.
    if (m_popup || !m_environment)
        return;
    IGUIFont* font = fontOf(m_environment, nullptr);
    // Between 1 and 8 rows are shown. Row height is at least 1, and 6 pixels are added for the
    // frame. With 20 items and a line height of 14, rows is 8 and h is 118.
    const int32_t rows = std::min<int32_t>(8, std::max<int32_t>(1, int32_t(m_items.size())));
    const int32_t row = std::max(1, lineHeight(font));
    int32_t h = rows * row + 6;
    IGUIElement* root = m_environment->getRootGUIElement();
    // The list drops below the field; when it does not fit there it opens on the side with more
    // room, cut to that room (it scrolls), but never shorter than one row.
    const Rect2i& screen = root->getAbsolutePosition();
    const int32_t below = screen.lowerRight.y - m_absoluteRect.lowerRight.y;
    const int32_t above = m_absoluteRect.upperLeft.y - screen.upperLeft.y;
    const bool up = h > below && above > below;
    // Example: h is 118, with 50 below and 300 above. The list opens upward at full height. If
    // instead above is 40, it stays below and h is 50. If below is only 5, h becomes 20, one row
    // plus frame.
    h = std::max(std::min(h, up ? above : below), row + 6);
    const int32_t top = up ? m_absoluteRect.upperLeft.y - h : m_absoluteRect.lowerRight.y;
    const Rect2i r(m_absoluteRect.upperLeft.x, top, m_absoluteRect.lowerRight.x, top + h);
    m_popup = new IGUIElement(m_environment, root, -1, r);
    m_popup->setEventForwarder(this);
    m_popup->drop();
    m_list = new CGUIListBox(m_environment, m_popup, -1, Rect2i(0, 0, r.getWidth(), h), true);
    m_list->drop();
    for (const stringw& item : m_items)
        m_list->addTextItem(item);
    // m_selected may be -1 when there are no items. The list then opens scrolled to the top
    // whatever row is selected.
    m_list->setSelected(m_selected);
    m_list->getScrollBar()->setPos(0);
    m_list->updateAbsolutePosition();
}

void CGUIComboBox::closeList() {
    if (!m_popup)
        return;
    // The list may be in the middle of raising the event that closes it: it is hidden now and
    // taken out of the tree later, when nothing of it runs any more.
    m_popup->setVisible(false);
    // m_closed holds only one popup, so any earlier parked one is removed before this one is
    // parked.
    dropClosedList();
    m_closed = m_popup;
    m_popup = nullptr;
    m_list = nullptr;
}

void CGUIComboBox::dropClosedList() {
    if (!m_closed)
        return;
    IGUIElement* closed = m_closed;
    // m_closed is cleared before remove so that a re-entrant call finds nothing to remove a second
    // time.
    m_closed = nullptr;
    closed->remove();
}

bool CGUIComboBox::OnEvent(const SEvent& event) {
    if (!isEnabled())
        return IGUIComboBox::OnEvent(event);
    if (event.type != EET_GUI)
        dropClosedList();
    if (event.type == EET_GUI) {
        if (event.gui.kind == EGET_CLICKED && event.gui.caller == static_cast<IGUIElement*>(m_button)) {
            if (m_popup)
                closeList();
            else
                openList();
            return true;
        }
        if (m_list && event.gui.caller == static_cast<IGUIElement*>(m_list)) {
            if (event.gui.kind == EGET_LISTBOX_CHANGED) {
                // The index is read before closeList, because closeList clears m_list.
                const int32_t index = m_list->getSelected();
                closeList();
                if (index >= 0 && index < int32_t(m_items.size())) {
                    setSelected(index);
                    raiseToParent(EGET_COMBO_CHANGED);
                }
                return true;
            }
            if (event.gui.kind == EGET_REPEAT) {
                // A repeat event from the list closes it without changing the selection.
                closeList();
                return true;
            }
        }
        // Other GUI events go up to the parent, except those this field raised itself, which go to
        // the base class.
        return m_parent && event.gui.caller != this ? m_parent->OnEvent(event) : IGUIComboBox::OnEvent(event);
    }
    if (event.type == EET_MOUSE) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        const bool inList = m_popup && m_popup->getAbsolutePosition().isPointInside(at);
        const bool inSelf = m_absoluteRect.isPointInside(at);
        switch (event.mouse.kind) {
        case EMK_LEFT_PRESSED:
            // Presses inside the open popup are left unhandled so they reach the list.
            if (inList)
                return false; // the environment hands it on to the list under the pointer
            if (!inSelf) {
                m_environment->removeFocus(this);
                closeList();
                return false;
            }
            // The arrow is a button of its own: its press must reach it (through the hover)
            // even while the field holds the focus, or its click never comes.
            if (m_button->getAbsolutePosition().isPointInside(at))
                return false;
            // Focus is taken only when opening, so a press that closes the list does not grab the
            // focus.
            if (!m_popup)
                m_environment->setFocus(this);
            if (m_popup)
                closeList();
            else
                openList();
            return true;
        case EMK_LEFT_RELEASED:
            if (inList)
                return false;
            // Releasing outside both the arrow and the field closes the list. Releasing outside
            // the field drops the focus.
            if (!m_button->getAbsolutePosition().isPointInside(at) && !inSelf)
                closeList();
            if (!inSelf)
                m_environment->removeFocus(this);
            return true;
        default:
            break;
        }
    }
    return IGUIComboBox::OnEvent(event);
}

void CGUIComboBox::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    // The draw pass also flushes a parked popup, so it does not linger while no other events
    // arrive.
    dropClosedList();
    m_states.update(skinOf(m_environment));
    video::IVideoDriver* driver = driverOf(m_environment);
    const Rect2i& r = m_absoluteRect;
    // The left and right caps take their widths from the skin, and the background stretches
    // between them.
    const int32_t left = m_states.size(ECBP_LEFT).width, right = m_states.size(ECBP_RIGHT).width;
    drawSliced(driver, m_states.get(ECBP_LEFT), Rect2i(r.upperLeft.x, r.upperLeft.y, r.upperLeft.x + left, r.lowerRight.y), &m_clipRect, 0);
    drawSliced(driver, m_states.get(ECBP_BACKGROUND), Rect2i(r.upperLeft.x + left, r.upperLeft.y, r.lowerRight.x - right, r.lowerRight.y), &m_clipRect, 0);
    drawSliced(driver, m_states.get(ECBP_RIGHT), Rect2i(r.lowerRight.x - right, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y), &m_clipRect, 0);
    if (IGUIFont* font = fontOf(m_environment, nullptr))
        font->draw(m_text.c_str(), Rect2i(r.upperLeft.x + TEXT_PADDING, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y),
                   skinColor(m_environment, 8), 0, EGUIA_CENTER, &m_clipRect);
    // Children, including the arrow button, draw after the body and so appear on top of it.
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
