#pragma once
#include <vector>

#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

// Text with optional word wrap, alignment, a paragraph icon and a typewriter-like reveal.
class IGUIStaticText : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    virtual void setFont(IGUIFont* font) = 0;
    virtual IGUIFont* getActiveFont() const = 0;
    // Also enables the override colour.
    virtual void setOverrideColor(video::ArgbColor color) = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    virtual video::ArgbColor getOverrideColor() const = 0;
    virtual void setWordWrap(bool wrap) = 0;
    virtual bool isWordWrapEnabled() const = 0;
    // Horizontal and vertical alignment: 0 upper/left, 1 centre, 2 lower/right.
    virtual void setTextAlignment(int32_t horizontal, int32_t vertical) = 0;
    // Wrapped line count times the line height (one line without word wrap).
    virtual int32_t getTextHeight() const = 0;
    // name may end in "|right" to put the icon at the right; null package clears the icon.
    virtual void setParagraphIcon(video::ISpritePackage* package, const stringc& name, bool resize) = 0;
    virtual void activateProgressiveReveal(bool on) = 0;
    // Milliseconds the reveal takes for the whole text.
    virtual int32_t getTotalProgressiveTime() const = 0;
    // Keeps the top-left corner and takes the size of the text.
    virtual void packSize() = 0;
    // Scrolls the lines up so that the last one stays visible.
    virtual void activateOffsetScrollingToEnsureVisibleText(bool on = true) = 0;
    virtual const std::vector<stringw>& getLines() const = 0;
    virtual void setDrawBorder(bool border) = 0;
    virtual void setDrawBackground(bool background) = 0;
};

} // namespace kiln::gui
