#pragma once
#include "gui/IGUIElement.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIButton;

// A strip across the top of its parent (below a menu bar there) holding buttons from the left.
class CGUIToolBar : public IGUIElement {
public:
    CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, int32_t id);

    void draw() override;
    void updateAbsolutePosition() override;
    // A button with a caption and an optional tooltip, after the ones added before.
    IGUIElement* addButton(int32_t id, const kiln::stringw& text, const kiln::stringw& toolTip = u"");

private:
    int32_t m_buttonX = 4;
};

} // namespace brindle::gui
