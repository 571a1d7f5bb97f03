/*
 * Declares a row of captioned tab buttons. The tabs are kept as a vector of STab records, each
 * with an optional close button and a highlight flag. The row also keeps the active index and the
 * index of a hovered close button. Colour and font settings are stored as plain fields.
 * setAnimations passes a sprite package and prefix to the CGUISkinStates member, which holds the
 * row's pictures.
 */
#pragma once
#include <vector>

#include "gui/CGUISkinStates.h"
#include "gui/IGUITabButtonRow.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUITabButtonRow : public IGUITabButtonRow {
public:
    CGUITabButtonRow(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect);
    ~CGUITabButtonRow() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;

    int32_t addTab(const kiln::stringw& caption, bool closeButton) override;
    int32_t getTabCount() const override { return int32_t(m_tabs.size()); }
    kiln::stringw getTabCaption(int32_t index) const override;
    void setActiveTab(int32_t index) override;
    int32_t getActiveTab() const override { return m_active; }
    void highlightTab(int32_t index, bool on) override;
    bool isTabHighlighted(int32_t index) const override;
    void setHighlightColor(kiln::video::ArgbColor color) override { m_highlightColor = color; }
    void setFont(IGUIFont* font) override;
    // Once an override colour is set, m_useTextColor stays true, since no member shown here clears
    // it.
    void setOverrideColor(kiln::video::ArgbColor color) override {
        m_textColor = color;
        m_useTextColor = true;
    }
    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix) override {
        m_states.setAnimations(package, prefix);
    }
    kiln::Rect2i getTabRect(int32_t index) const override;
    kiln::Rect2i getCloseRect(int32_t index) const;

private:
    // One record per tab, kept in header order, so a tab's index in m_tabs is its position in the
    // row.
    struct STab {
        kiln::stringw caption;
        bool closeButton;
        bool highlighted;
    };
    int32_t tabWidth() const;

    std::vector<STab> m_tabs;
    // Holds -1 while no tab is active, and getActiveTab returns it unchanged.
    int32_t m_active = -1;
    // Holds -1 while no close button is under the mouse.
    int32_t m_hoveredClose = -1;
    kiln::video::ArgbColor m_highlightColor = 0xFFFFB020;
    kiln::video::ArgbColor m_textColor = 0xFF000000;
    bool m_useTextColor = false;
    IGUIFont* m_font = nullptr;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
