/*
 * Declares the tab control and its page type. CGUITab is a child element that knows only its
 * position number, and CGUITabControl rewrites that number through setNumber when pages are
 * removed. The control keeps its pages in m_tabs in header order, shows only the page at m_active,
 * and draws its frame and headers from skin states named TabControl.
 */
#pragma once
#include <vector>

#include "gui/CGUISkinStates.h"
#include "gui/IGUITabControl.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUITab : public IGUITab {
public:
    CGUITab(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect, int32_t number)
        : IGUITab(environment, parent, id, rect), m_number(number) {}
    int32_t getNumber() const override { return m_number; }
    void setNumber(int32_t n) { m_number = n; }

private:
    // Zero-based header position, which removeChild keeps equal to the page's index in m_tabs.
    int32_t m_number;
};

class CGUITabControl : public IGUITabControl {
public:
    CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                   bool fillBackground = true, bool border = true);

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void removeChild(IGUIElement* child) override;

    IGUITab* addTab(const kiln::stringw& caption, int32_t id) override;
    int32_t getTabCount() const override { return int32_t(m_tabs.size()); }
    IGUITab* getTab(int32_t index) const override;
    bool setActiveTab(int32_t index) override;
    int32_t getActiveTab() const override { return m_active; }
    kiln::Rect2i getTabHeaderRect(int32_t index) const;

private:
    int32_t headerHeight() const;
    kiln::Rect2i pageRect() const;

    std::vector<CGUITab*> m_tabs; // children, no extra reference
    int32_t m_active = -1;
    bool m_background;
    bool m_border;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
