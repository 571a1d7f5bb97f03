#pragma once
#include <vector>

#include "gui/IGUIElement.h"

namespace brindle::gui {

using namespace kiln::gui;

// A list of commands that opens at a point, takes the focus and closes when an item is chosen
// (raising 28 with the item's number as extra) or when the focus goes elsewhere (raising 27).
// A popup menu is one with a title row.
class CGUIContextMenu : public IGUIElement {
public:
    CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                    const kiln::stringw& title = u"");

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;

    // Returns the item's index. The number is reported when the item is chosen.
    int32_t addItem(const kiln::stringw& text, int32_t number = -1, bool enabled = true);
    int32_t getItemCount() const { return int32_t(m_items.size()); }
    const kiln::stringw* getItemText(int32_t index) const;
    int32_t getItemNumber(int32_t index) const;
    // The item chosen last (-1 before one is).
    int32_t getSelectedItem() const { return m_chosen; }
    void setFonts(IGUIFont* titleFont, IGUIFont* itemFont);
    // Closes: removes itself from the tree after raising 27.
    void close();
    kiln::Rect2i getItemRect(int32_t index) const;
    // Where the menu's own events (27, 28) go instead of its parent; not held. The target
    // clears it before it goes away.
    void setEventTarget(IGUIElement* target) { m_target = target; }

private:
    struct SItem {
        kiln::stringw text;
        int32_t number;
        bool enabled;
    };
    int32_t itemHeight() const;
    int32_t titleHeight() const;
    void fitSize();

    std::vector<SItem> m_items;
    int32_t m_hovered = -1;
    int32_t m_chosen = -1;
    bool m_closed = false;
    IGUIElement* m_target = nullptr;
    bool raise(int32_t kind, int32_t extra = 0);
    IGUIFont* m_titleFont = nullptr;
    IGUIFont* m_itemFont = nullptr;
    int32_t m_minWidth;
};

} // namespace brindle::gui
