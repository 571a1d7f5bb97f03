#pragma once
#include "gui/IGUILayout.h"

namespace kiln::video {
class ISpritePackage;
}

namespace kiln::gui {

class IGUIButton;

// A framed container; a window has a title bar with a caption and a close button, a frame has
// neither. Children are clipped to the client area inside the borders.
class IGUIWindow : public IGUILayout {
public:
    using IGUILayout::IGUILayout;
    // Parts prefix + TopLeft, Top, ... of package (null: the skin's).
    virtual void setAnimations(video::ISpritePackage* package, const stringc& prefix) = 0;
    virtual bool isFrame() const = 0;
    // Null for frames.
    virtual IGUIButton* getCloseButton() const = 0;
};

} // namespace kiln::gui
