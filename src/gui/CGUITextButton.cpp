/*
 * Makes a button click on a left or right mouse release, or on release of key code 13 or 32, with
 * no press needed first. Each such release drops focus, shows the highlighted picture and raises a
 * click or right-click to the parent.
 */
#include "gui/CGUITextButton.h"

#include "gui/IGUIEnvironment.h"

namespace brindle::gui {

using namespace kiln::event;

bool CGUITextButton::OnEvent(const SEvent& event) {
    // A disabled button leaves every event to the base class.
    if (!isEnabled())
        return CGUIButton::OnEvent(event);
    if (event.type == EET_MOUSE && (event.mouse.kind == EMK_LEFT_RELEASED || event.mouse.kind == EMK_RIGHT_RELEASED)) {
        m_environment->removeFocus(this);
        m_state = EBS_HIGHLIGHTED;
        raiseToParent(event.mouse.kind == EMK_LEFT_RELEASED ? EGET_CLICKED : EGET_RIGHT_CLICKED);
        return true;
    }
    if (event.type == EET_KEY && event.key.kind == EKK_RELEASED && (event.key.keyCode == 13 || event.key.keyCode == 32)) {
        m_environment->removeFocus(this);
        m_state = EBS_HIGHLIGHTED;
        raiseToParent(EGET_CLICKED);
        return true;
    }
    // Hover and press only change the picture.
    return CGUIButton::OnEvent(event);
}

} // namespace brindle::gui
