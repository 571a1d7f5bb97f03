/*
 * Declares the radio list. Buttons are stored as plain pointers to children with no reference of
 * their own, so they stay valid only while they are children, which is why removeChild is
 * overridden to erase them from the vector.
 */
#pragma once
#include <vector>

#include "gui/IGUIRadioList.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUICheckBox;

class CGUIRadioList : public IGUIRadioList {
public:
    CGUIRadioList(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect)
        : IGUIRadioList(environment, parent, id, rect, EGUIET_RADIO_LIST) {}

    bool OnEvent(const kiln::event::SEvent& event) override;
    void removeChild(IGUIElement* child) override;
    void addRadioButton(const kiln::stringw& caption) override;
    void setSelection(int32_t index) override;
    int32_t getSelection() const override { return m_selected; }
    int32_t getItemCount() const override { return int32_t(m_buttons.size()); }
    void setOverrideColor(kiln::video::ArgbColor color) override;

private:
    std::vector<CGUICheckBox*> m_buttons; // children, no extra reference
    // -1 means no option is chosen.
    int32_t m_selected = -1;
};

} // namespace brindle::gui
