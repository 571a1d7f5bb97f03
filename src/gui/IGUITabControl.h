#pragma once
#include "gui/IGUILayout.h"

namespace kiln::gui {

// A page of a tab control: a layout shown while its tab is active.
class IGUITab : public IGUILayout {
public:
    using IGUILayout::IGUILayout;
    virtual int32_t getNumber() const = 0;
};

// Pages with a row of tabs above them; only the active page is visible.
class IGUITabControl : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // A new page with the caption.
    virtual IGUITab* addTab(const stringw& caption, int32_t id = -1) = 0;
    virtual int32_t getTabCount() const = 0;
    virtual IGUITab* getTab(int32_t index) const = 0;
    // False for an index outside the pages; raises 21 when the active page changes.
    virtual bool setActiveTab(int32_t index) = 0;
    virtual int32_t getActiveTab() const = 0;
};

} // namespace kiln::gui
