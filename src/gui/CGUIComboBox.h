/*
 * Declares the drop-down field implemented in CGUIComboBox.cpp. The item strings and selected
 * index are owned here. The arrow button, popup and list box are elements reached through plain
 * pointers. openList sets m_popup and m_list together and closeList clears them together, so
 * isListOpen and getList agree.
 */
#pragma once
#include <vector>

#include "gui/CGUISkinStates.h"
#include "gui/IGUIComboBox.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIButton;
class CGUIListBox;

class CGUIComboBox : public IGUIComboBox {
public:
    CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect);
    ~CGUIComboBox() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;

    int32_t addItem(const kiln::stringw& text) override;
    int32_t getItemCount() const override { return int32_t(m_items.size()); }
    const kiln::stringw* getItem(int32_t index) const override;
    void clear() override;
    int32_t getSelected() const override { return m_selected; }
    void setSelected(int32_t index) override;
    bool isListOpen() const override { return m_popup != nullptr; }
    // Null whenever the list is closed.
    CGUIListBox* getList() const { return m_list; }

private:
    void openList();
    void closeList();
    void dropClosedList();

    std::vector<kiln::stringw> m_items;
    // Stays -1 until an item is added, and returns to -1 after clear.
    int32_t m_selected = -1;
    CGUIButton* m_button = nullptr;
    IGUIElement* m_popup = nullptr; // root child holding the open list; forwards its events here
    CGUIListBox* m_list = nullptr;
    IGUIElement* m_closed = nullptr; // a closed list waiting to leave the tree
    CGUISkinStates m_states;
};

} // namespace brindle::gui
