/*
 * Builds a window with a wrapped text label and one text button for each answer flag that is set,
 * placed in a centered row at the bottom of the client area. FLAGS, TEXTS and ANSWERS are read in
 * step with m_buttons, so their order decides which button maps to which answer. Button clicks,
 * the title-bar close button and the Enter and Escape keys all go through answer, which raises the
 * answer once and then removes the box or its close target.
 */
#include "gui/CGUIMessageBox.h"

#include <algorithm>

#include "gui/CGUIStaticText.h"
#include "gui/CGUITextButton.h"
#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// The four tables and m_buttons share the order OK, Cancel, Yes, No.
constexpr int32_t FLAGS[4] = {EMBF_OK, EMBF_CANCEL, EMBF_YES, EMBF_NO};
constexpr int32_t TEXTS[4] = {EGDT_MSG_BOX_OK, EGDT_MSG_BOX_CANCEL, EGDT_MSG_BOX_YES, EGDT_MSG_BOX_NO};
constexpr int32_t ANSWERS[4] = {EGET_MESSAGEBOX_OK, EGET_MESSAGEBOX_CANCEL, EGET_MESSAGEBOX_YES, EGET_MESSAGEBOX_NO};
constexpr int32_t MARGIN = 10;
} // namespace

CGUIMessageBox::CGUIMessageBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                               const stringw& caption, const stringw& text, int32_t flags)
    : CGUIWindow(environment, parent, id, rect, false), m_flags(flags ? flags : int32_t(EMBF_OK)) {
    m_text = caption;
    IGUISkin* skin = skinOf(environment);
    const Rect2i client = getClientRect();
    // Button sizes come from the skin but are capped at 100 by 36 px.
    const int32_t bw = std::min(skinSize(environment, EGDS_BUTTON_WIDTH, 80), 100);
    const int32_t bh = std::min(skinSize(environment, EGDS_BUTTON_HEIGHT, 30), 36);
    // The label fills the client area inside the margin, stopping above the button row.
    auto* label = new CGUIStaticText(environment, this, -1,
                                     Rect2i(client.upperLeft.x + MARGIN, client.upperLeft.y + MARGIN,
                                            client.lowerRight.x - MARGIN, client.lowerRight.y - bh - 2 * MARGIN),
                                     text, false, true);
    label->drop();
    int32_t count = 0;
    for (int32_t f : FLAGS)
        count += (m_flags & f) != 0;
    // Centers the row: a client area 300 px wide with two 80 px buttons starts at (300 - 160 - 10)
    // / 2 = 65 px in.
    int32_t x = client.upperLeft.x + (client.getWidth() - count * bw - (count - 1) * MARGIN) / 2;
    const int32_t y = client.lowerRight.y - bh - MARGIN;
    for (int32_t i = 0; i < 4; ++i) {
        if (!(m_flags & FLAGS[i]))
            continue;
        auto* button = new CGUITextButton(environment, this, -1, Rect2i(x, y, x + bw, y + bh));
        button->setText(skin ? skin->getDefaultText(TEXTS[i]) : stringw());
        button->drop();
        m_buttons[i] = button;
        x += bw + MARGIN;
    }
}

void CGUIMessageBox::answer(int32_t kind) {
    // m_closed ensures only the first answer counts, for example when a key and a click arrive
    // together.
    if (m_closed)
        return;
    m_closed = true;
    // The grab keeps the box alive through remove, since removing it or its modal screen can
    // release its last reference. The answer is raised before removal, while the box is still in
    // the tree.
    grab();
    raiseToParent(kind);
    IGUIElement* target = m_closeTarget ? m_closeTarget : this;
    target->remove();
    drop();
}

bool CGUIMessageBox::OnEvent(const SEvent& event) {
    if (event.type == EET_GUI && event.gui.kind == EGET_CLICKED && m_close &&
        event.gui.caller == static_cast<IGUIElement*>(m_close)) {
        // The title bar's close button: the same as cancelling.
        answer((m_flags & EMBF_CANCEL) ? EGET_MESSAGEBOX_CANCEL : EGET_MESSAGEBOX_OK);
        return true;
    }
    if (event.type == EET_GUI && event.gui.kind == EGET_CLICKED)
        for (int32_t i = 0; i < 4; ++i)
            if (m_buttons[i] && event.gui.caller == m_buttons[i]) {
                answer(ANSWERS[i]);
                return true;
            }
    return CGUIWindow::OnEvent(event);
}

bool CGUIMessageBox::offerUnfocusedKey(const SEvent& event) {
    if (!isVisible() || m_closed || event.type != EET_KEY || event.key.kind != EKK_PRESSED)
        return false;
    if (event.key.keyCode == 13) {
        // Enter picks OK if it is offered, then Yes, and OK otherwise.
        answer((m_flags & EMBF_OK) ? EGET_MESSAGEBOX_OK : (m_flags & EMBF_YES) ? EGET_MESSAGEBOX_YES : EGET_MESSAGEBOX_OK);
        return true;
    }
    if (event.key.keyCode == 27) {
        // Escape picks Cancel if it is offered, then No, and OK otherwise.
        answer((m_flags & EMBF_CANCEL) ? EGET_MESSAGEBOX_CANCEL : (m_flags & EMBF_NO) ? EGET_MESSAGEBOX_NO : EGET_MESSAGEBOX_OK);
        return true;
    }
    return false;
}

} // namespace brindle::gui
