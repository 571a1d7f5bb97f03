#pragma once
#include "gui/IGUILayout.h"

namespace kiln::gui {

// An invisible layout that reports every mouse button press and release inside it.
class IGUIClickArea : public IGUILayout {
public:
    using IGUILayout::IGUILayout;
};

} // namespace kiln::gui
