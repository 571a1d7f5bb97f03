/*
 * Draws a skinned button and turns mouse and key input into click events for its parent. OnEvent
 * routes input to onMouse and onKey, which move m_state between Normal, Highlighted and Pressed.
 * draw reads that state through getButtonState to pick the skin image and to nudge the caption. A
 * push button toggles between Pressed and Highlighted on each click instead of springing back.
 */
#include "gui/CGUIButton.h"

#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

// draw indexes these images by getButtonState(), so the names follow the state order.
CGUIButton::CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                       const stringc& prefix, int32_t type)
    : IGUIButton(environment, parent, id, rect, type),
      m_states(prefix, {"Normal", "Highlighted", "Pressed", "Disabled"}) {}

CGUIButton::~CGUIButton() { setHeldFont(m_font, nullptr); }

void CGUIButton::setFont(IGUIFont* font) { setHeldFont(m_font, font); }

void CGUIButton::setAnimations(video::ISpritePackage* package, const stringc& prefix, bool takeSize) {
    m_states.setAnimations(package, prefix);
    m_states.update(skinOf(m_environment));
    // The normal image gives the size; a zero size (no image) leaves the rectangle as it was, and
    // the upper-left corner is always kept.
    const Size2i size = m_states.size(EBS_NORMAL);
    if (takeSize && size.width > 0 && size.height > 0)
        setRelativePosition(Rect2i(m_relativeRect.upperLeft, size));
}

Size2i CGUIButton::getPreferredSize() const {
    IGUIFont* font = fontOf(m_environment, m_font);
    if (!font || m_text.empty())
        return m_relativeRect.getSize();
    const Size2i t = textSize(font, m_text);
    // Text 50x14 in a 40x20 rectangle gives 66x22, with 16 and 8 pixels of padding, and the result
    // is never smaller than the current size.
    return Size2i(std::max(m_relativeRect.getWidth(), t.width + 16), std::max(m_relativeRect.getHeight(), t.height + 8));
}

bool CGUIButton::OnEvent(const SEvent& event) {
    if (!isEnabled()) {
        m_state = EBS_DISABLED;
        // A disabled button records Disabled and lets its parent handle the event instead.
        return m_parent ? m_parent->OnEvent(event) : false;
    }
    if (m_state == EBS_DISABLED)
        m_state = EBS_NORMAL;
    if (event.type == EET_GUI && event.gui.caller == this) {
        if (event.gui.kind == EGET_LEFT || event.gui.kind == EGET_HOVERED) {
            // Hover changes leave a held-down push button pressed.
            if (!(m_push && m_state == EBS_PRESSED))
                m_state = event.gui.kind == EGET_LEFT ? EBS_NORMAL : EBS_HIGHLIGHTED;
            return true;
        }
    }
    if (event.type == EET_MOUSE && onMouse(event))
        return true;
    if (event.type == EET_KEY && onKey(event))
        return true;
    return IGUIElement::OnEvent(event);
}

bool CGUIButton::onMouse(const SEvent& event) {
    const SEvent::Mouse& m = event.mouse;
    const Pos2i at(m.x, m.y);
    switch (m.kind) {
    case EMK_LEFT_PRESSED:
    case EMK_RIGHT_PRESSED:
        // While focused, the button sees presses anywhere; a press outside drops the focus and is
        // left unconsumed.
        if (m_environment->hasFocus(this) && !m_absoluteRect.isPointInside(at)) {
            m_environment->removeFocus(this);
            return false;
        }
        if (!m_push)
            m_state = EBS_PRESSED;
        m_environment->setFocus(this);
        return true;
    case EMK_LEFT_RELEASED:
    case EMK_RIGHT_RELEASED: {
        const int32_t before = m_state;
        m_environment->removeFocus(this);
        if (m_push) {
            if (m_absoluteRect.isPointInside(at))
                m_state = m_state == EBS_PRESSED ? EBS_HIGHLIGHTED : EBS_PRESSED;
        } else {
            m_state = EBS_HIGHLIGHTED;
        }
        // A push button clicks when the release changed its state; a normal one clicks only when
        // it was pressed, so a release without a press raises nothing.
        const bool raise = m_push ? before != m_state : before == EBS_PRESSED;
        if (raise)
            raiseToParent(m.kind == EMK_LEFT_RELEASED ? EGET_CLICKED : EGET_RIGHT_CLICKED);
        return true;
    }
    default:
        return false;
    }
}

bool CGUIButton::onKey(const SEvent& event) {
    const SEvent::Key& k = event.key;
    if (k.keyCode != 13 && k.keyCode != 32)
        return false;
    if (k.kind == EKK_PRESSED) {
        // The keys are Return and Space. A pressed push button is released by the key; any other
        // button goes down.
        m_state = (m_push && m_state == EBS_PRESSED) ? EBS_HIGHLIGHTED : EBS_PRESSED;
        return true;
    }
    if (k.kind == EKK_RELEASED && m_state == EBS_PRESSED) {
        m_environment->removeFocus(this);
        if (!m_push)
            m_state = EBS_HIGHLIGHTED;
        raiseToParent(EGET_CLICKED);
        return true;
    }
    return false;
}

void CGUIButton::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    IGUISkin* skin = skinOf(m_environment);
    m_states.update(skin);
    const int32_t state = getButtonState();
    drawSliced(driverOf(m_environment), m_states.get(size_t(state)), m_absoluteRect, &m_clipRect, 6);
    if (IGUIFont* font = fontOf(skin, m_font); font && !m_text.empty()) {
        const video::ArgbColor color = m_useOverride ? m_overrideColor : skinColor(skin, state == EBS_DISABLED ? 12 : 11);
        Rect2i r = m_absoluteRect;
        // The caption moves one pixel right and down while the button is pressed.
        if (state == EBS_PRESSED)
            r = Rect2i(r.upperLeft.x + 1, r.upperLeft.y + 1, r.lowerRight.x + 1, r.lowerRight.y + 1);
        font->draw(m_text.c_str(), r, color, EGUIA_CENTER, EGUIA_CENTER, &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
