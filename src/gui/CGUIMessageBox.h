#pragma once
#include "gui/CGUIWindow.h"

namespace brindle::gui {

// A window with a text and up to four answer buttons (flags of EMessageBoxFlag). An answer
// raises 15 (OK), 16 (No), 17 (Yes) or 18 (Cancel) with the box as caller and closes it, along
// with the modal screen made for it. Enter and Escape answer it even without the focus.
class CGUIMessageBox : public CGUIWindow {
public:
    CGUIMessageBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                   const kiln::stringw& caption, const kiln::stringw& text, int32_t flags);

    bool OnEvent(const kiln::event::SEvent& event) override;
    bool offerUnfocusedKey(const kiln::event::SEvent& event) override;
    // Closing also removes this element (a modal screen made for the box).
    void setCloseTarget(IGUIElement* target) { m_closeTarget = target; }

private:
    void answer(int32_t kind);

    int32_t m_flags;
    IGUIElement* m_buttons[4] = {}; // OK, Cancel, Yes, No
    IGUIElement* m_closeTarget = nullptr;
    bool m_closed = false;
};

} // namespace brindle::gui
