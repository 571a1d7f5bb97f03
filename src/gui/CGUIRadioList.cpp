/*
 * Turns a column of check-box children into radio buttons, with at most one checked. m_buttons
 * holds them in order, so an index means a row, and m_selected is that row or -1. OnEvent enforces
 * the single choice when a box changes and raises a radio-changed event. removeChild and
 * setSelection keep the index and the check marks in step.
 */
#include "gui/CGUIRadioList.h"

#include <algorithm>

#include "gui/CGUICheckBox.h"
#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t ROW_GAP = 4;
}

void CGUIRadioList::addRadioButton(const stringw& caption) {
    IGUIFont* font = fontOf(m_environment, nullptr);
    const int32_t box = skinSize(m_environment, 3, 18);
    const int32_t h = std::max(box, lineHeight(font));
    // Each row has the same height, so with 18 px rows and a 4 px gap the third button lands at y
    // = 2 * 22 = 44.
    const int32_t y = int32_t(m_buttons.size()) * (h + ROW_GAP);
    auto* button = new CGUICheckBox(m_environment, this, -m_id, Rect2i(0, y, m_relativeRect.getWidth(), y + h), false,
                                    "Radiobutton");
    button->setText(caption);
    button->drop();
    m_buttons.push_back(button);
    // The list grows to hold its buttons.
    if (y + h > m_relativeRect.getHeight())
        setRelativePosition(Rect2i(m_relativeRect.upperLeft, Size2i(m_relativeRect.getWidth(), y + h)));
}

void CGUIRadioList::removeChild(IGUIElement* child) {
    auto it = std::find(m_buttons.begin(), m_buttons.end(), child);
    if (it != m_buttons.end()) {
        const int32_t index = int32_t(it - m_buttons.begin());
        m_buttons.erase(it);
        // Later buttons shift down one place, so with the third button chosen (index 2), removing
        // the first leaves index 1.
        if (m_selected == index)
            m_selected = -1;
        else if (m_selected > index)
            --m_selected;
    }
    IGUIRadioList::removeChild(child);
}

void CGUIRadioList::setSelection(int32_t index) {
    // An out-of-range index clears the selection and unchecks every button.
    if (index < 0 || index >= int32_t(m_buttons.size()))
        index = -1;
    m_selected = index;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(int32_t(i) == index);
}

void CGUIRadioList::setOverrideColor(video::ArgbColor color) {
    for (CGUICheckBox* b : m_buttons)
        b->setOverrideColor(color);
}

bool CGUIRadioList::OnEvent(const SEvent& event) {
    if (event.type == EET_GUI && event.gui.kind == EGET_CHECKBOX_CHANGED) {
        auto it = std::find(m_buttons.begin(), m_buttons.end(), static_cast<IGUIElement*>(event.gui.caller));
        if (it != m_buttons.end()) {
            const int32_t index = int32_t(it - m_buttons.begin());
            if (index == m_selected && !(*it)->isChecked()) {
                (*it)->setChecked(true); // a chosen option cannot be switched off
                return true;
            }
            // The old choice is unchecked before the new one is recorded.
            if (m_selected >= 0 && m_selected < int32_t(m_buttons.size()))
                m_buttons[size_t(m_selected)]->setChecked(false);
            m_selected = (*it)->isChecked() ? index : -1;
            return raiseToParent(EGET_RADIO_CHANGED);
        }
    }
    return IGUIRadioList::OnEvent(event);
}

} // namespace brindle::gui
