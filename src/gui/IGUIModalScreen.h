#pragma once
#include "gui/IGUILayout.h"

namespace kiln::gui {

// Covers its parent, darkens it and swallows all mouse and key input behind it.
class IGUIModalScreen : public IGUILayout {
public:
    using IGUILayout::IGUILayout;
    // The last mouse or key event that reached the screen.
    virtual const event::SEvent& getLastEvent() const = 0;
};

} // namespace kiln::gui
