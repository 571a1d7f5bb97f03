/*
 * Declares a scrollable list of text items, each held as a static-text element stacked inside an
 * inner element and shifted by an owned scroll bar. Item count, selection, selectability and the
 * double-click flag are read straight from fields by the inline getters. Adding, removing and
 * scrolling items rely on restack to lay the items out again; itemAt maps a screen point back to
 * an index.
 */
#pragma once
#include <vector>

#include "gui/CGUISkinStates.h"
#include "gui/IGUIListBox.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIScrollBar;
class CGUIStaticText;

class CGUIListBox : public IGUIListBox {
public:
    CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                bool drawBackground = false);
    ~CGUIListBox() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;

    void addTextItem(const kiln::stringw& text) override;
    int32_t getItemCount() const override { return int32_t(m_items.size()); }
    const kiln::stringw* getTextItem(int32_t index) const override;
    void removeItem(int32_t index) override;
    void clear() override;
    int32_t getSelected() const override { return m_selected; }
    void setSelected(int32_t index) override;
    void setSelectable(bool selectable) override;
    bool isSelectable() const override { return m_selectable; }
    bool wasDoubleClick() const override { return m_doubleClick; }
    void setWordWrap(bool wrap) override { m_wordWrap = wrap; }
    void setFont(IGUIFont* font) override;
    CGUIScrollBar* getScrollBar() const { return m_scrollBar; }
    // The item under a screen point, or -1.
    int32_t itemAt(const kiln::Pos2i& point) const;

private:
    // Places the items below each other, shifted by the scroll position, and sets the bar up.
    void restack();
    kiln::Rect2i innerRect() const;

    std::vector<CGUIStaticText*> m_items; // children of m_inner
    IGUIElement* m_inner = nullptr;
    CGUIScrollBar* m_scrollBar = nullptr;
    // Starts at -1, which getSelected reports until an item is chosen.
    int32_t m_selected = -1;
    int32_t m_previous = -1;
    bool m_selectable = true;
    // Read back through wasDoubleClick, so callers check it while handling the selection they were
    // told about.
    bool m_doubleClick = false;
    bool m_dragging = false;
    bool m_wordWrap = false;
    bool m_background = false;
    IGUIFont* m_font = nullptr;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
