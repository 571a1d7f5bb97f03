#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

// Picture states of a button.
enum EButtonState : int32_t { EBS_NORMAL = 0, EBS_HIGHLIGHTED = 1, EBS_PRESSED = 2, EBS_DISABLED = 3 };

// A four-state picture button with a caption; optionally a push (toggle) button.
class IGUIButton : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // Null font: the skin's.
    virtual void setFont(IGUIFont* font) = 0;
    virtual void setOverrideColor(video::ArgbColor color) = 0;
    virtual void enableOverrideColor(bool enable) = 0;
    // States prefix + Normal/Highlighted/Pressed/Disabled of package (null: the skin's);
    // with takeSize the button takes the size of its normal picture.
    virtual void setAnimations(video::ISpritePackage* package, const stringc& prefix, bool takeSize) = 0;
    virtual void setIsPushButton(bool push) = 0;
    virtual bool isPushButton() const = 0;
    virtual void setPressed(bool pressed) = 0;
    virtual bool isPressed() const = 0;
    // Raises the click event as if the button were clicked.
    virtual void fakeButtonClick() = 0;
    virtual int32_t getButtonState() const = 0;
};

} // namespace kiln::gui
