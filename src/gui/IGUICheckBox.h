#pragma once
#include "gui/IGUIElement.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIFont;

// A box that toggles its checked state when clicked, with a caption beside it.
class IGUICheckBox : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
    // No event.
    virtual void setChecked(bool checked) = 0;
    virtual bool isChecked() const = 0;
    virtual void setFont(IGUIFont* font) = 0;
    virtual void setOverrideColor(video::ArgbColor color) = 0;
    virtual void setAnimations(video::ISpritePackage* package, const stringc& prefix) = 0;
};

} // namespace kiln::gui
