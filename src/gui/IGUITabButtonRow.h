#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

// A row of tab buttons; choosing one raises 21, its close button raises 22 with its index.
class IGUITabButtonRow : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // Returns the new tab's index.
    virtual int32_t addTab(const stringw& caption, bool closeButton = true) = 0;
    virtual int32_t getTabCount() const = 0;
    // Empty for a bad index.
    virtual stringw getTabCaption(int32_t index) const = 0;
    virtual void setActiveTab(int32_t index) = 0;
    virtual int32_t getActiveTab() const = 0;
    virtual void highlightTab(int32_t index, bool on = true) = 0;
    virtual bool isTabHighlighted(int32_t index) const = 0;
    virtual void setHighlightColor(video::ArgbColor color) = 0;
    virtual void setFont(IGUIFont* font) = 0;
    virtual void setOverrideColor(video::ArgbColor color) = 0;
    virtual void setAnimations(video::ISpritePackage* package, const stringc& prefix) = 0;
    // Where tab index stands on screen (empty for a bad index).
    virtual Rect2i getTabRect(int32_t index) const = 0;
};

} // namespace kiln::gui
