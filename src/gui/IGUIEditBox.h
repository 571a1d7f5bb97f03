#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

// Single-line text input.
class IGUIEditBox : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    virtual void setFont(IGUIFont* font) = 0;
    // Also enables the override colour.
    virtual void setOverrideColor(video::ArgbColor color) = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    // 0 (also for negative values) means no limit; a shorter limit cuts the text.
    virtual void setMaxLength(int32_t length) = 0;
    virtual int32_t getMaxLength() const = 0;
    virtual void setPasswordBox(bool on) = 0;
    virtual bool isPasswordBox() const = 0;
    // Focuses the box, selects the whole text and puts the caret at the end.
    virtual void setFocus() = 0;
    // The id of the button Enter clicks; -1 for none.
    virtual void setAssociatedButton(int32_t id) = 0;
    virtual int32_t getAssociatedButton() const = 0;
    virtual void setAnimations(video::ISpritePackage* package, const stringc& prefix) = 0;
    virtual int32_t getCaret() const = 0;
    virtual int32_t getSelectionStart() const = 0;
    virtual int32_t getSelectionEnd() const = 0;
    virtual int32_t getFirstVisibleChar() const = 0;
};

} // namespace kiln::gui
