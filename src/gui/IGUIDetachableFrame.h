#pragma once
#include "gui/IGUIWindow.h"

namespace kiln::gui {

class IGUIFont;

// A frame that can be dragged, locked, resized with a grip, faded and hidden, with a menu
// button that opens a popup of options.
class IGUIDetachableFrame : public IGUIWindow {
public:
    using IGUIWindow::IGUIWindow;
    virtual void setPopupMenuTitleFont(IGUIFont* font) = 0;
    virtual void setPopupMenuItemsFont(IGUIFont* font) = 0;
    // Listed after the lock item; choosing it raises 28 with the number as extra.
    virtual void addMenuOption(const stringw& text, int32_t number) = 0;
    virtual void setResizable(bool resizable, int32_t minWidth = 20, int32_t minHeight = 20) = 0;
    // Only a lockable frame can be locked.
    virtual void setLocked(bool locked) = 0;
    virtual bool isLocked() const = 0;
    virtual void setFadeable(bool fadeable) = 0;
    // Sets lockable and locked together.
    virtual void setLockable(bool lockable) = 0;
    virtual bool isLockable() const = 0;
    // Shows or hides the close button.
    virtual void setHideable(bool hideable) = 0;
    virtual void setMenuVisible(bool visible) = 0;
    virtual void stopDragging() = 0;
    virtual bool isDragging() const = 0;
};

} // namespace kiln::gui
