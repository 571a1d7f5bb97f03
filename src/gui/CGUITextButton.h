#pragma once
#include "gui/CGUIButton.h"

namespace brindle::gui {

// A button that clicks on every release over it (no press needed first), drawn from the
// "TextButton" pictures.
class CGUITextButton : public CGUIButton {
public:
    CGUITextButton(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect)
        : CGUIButton(environment, parent, id, rect, "TextButton", EGUIET_TEXT_BUTTON) {}

    bool OnEvent(const kiln::event::SEvent& event) override;
};

} // namespace brindle::gui
