/*
 * Draws a shade over the whole parent and swallows every mouse and key event that reaches it. Each
 * swallowed event is stored and replaced by a modal-input notice sent to the forwarder and the
 * parent, which can read the original through getLastEvent.
 */
#include "gui/CGUIModalScreen.h"

#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

CGUIModalScreen::CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, int32_t id)
    : IGUIModalScreen(environment, parent, id, Rect2i(0, 0, 0, 0)) {
    updateAbsolutePosition();
}

void CGUIModalScreen::updateAbsolutePosition() {
    if (m_parent) {
        const Rect2i& p = m_parent->getRelativePosition();
        // Placed at 0,0 with the parent's size, so it covers the parent's whole area.
        m_relativeRect = Rect2i(0, 0, p.getWidth(), p.getHeight());
    }
    IGUIModalScreen::updateAbsolutePosition();
}

void CGUIModalScreen::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    if (m_parent)
        if (video::IVideoDriver* driver = driverOf(m_environment))
            driver->draw2DRectangle(skinColor(m_environment, 17, 0x40000000), m_parent->getAbsolutePosition());
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

bool CGUIModalScreen::OnEvent(const SEvent& event) {
    if (event.type == EET_MOUSE || event.type == EET_KEY) {
        // Stored before the notices go out, so their handlers see this event.
        m_lastEvent = event;
        const SEvent note = makeGUIEvent(this, EGET_MODAL_INPUT);
        if (m_forwarder)
            m_forwarder->OnEvent(note);
        if (m_parent)
            m_parent->OnEvent(note);
        // The input is consumed even when nobody handles the notice.
        return true;
    }
    return IGUIModalScreen::OnEvent(event);
}

} // namespace brindle::gui
