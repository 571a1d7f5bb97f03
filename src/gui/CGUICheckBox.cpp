/*
 * Draws a check box with an optional caption and flips it on a completed left click or Space
 * press. OnEvent tracks m_hovered from GUI events and m_pressed from the press half of a click or
 * key stroke. The release half calls toggle, which flips m_checked and tells the parent. draw
 * combines enabled, hovered and checked into one of six skin images.
 */
#include "gui/CGUICheckBox.h"

#include <algorithm>

#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// The first three index the unchecked images, and adding ECP_CHECKED moves to the checked ones, so
// a checked, hovered box gives 1 + 3 = 4, CheckedHighlighted.
enum ECheckParts : size_t { ECP_NORMAL, ECP_HIGHLIGHTED, ECP_DISABLED, ECP_CHECKED };
constexpr int32_t CAPTION_GAP = 6;
constexpr int32_t KEY_SPACE = 32;
} // namespace

CGUICheckBox::CGUICheckBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                           bool checked, const stringc& prefix)
    : IGUICheckBox(environment, parent, id, rect, EGUIET_CHECK_BOX), m_checked(checked),
      m_states(prefix, {"Normal", "Highlighted", "Disabled", "CheckedNormal", "CheckedHighlighted", "CheckedDisabled"}) {}

CGUICheckBox::~CGUICheckBox() { setHeldFont(m_font, nullptr); }

void CGUICheckBox::setFont(IGUIFont* font) { setHeldFont(m_font, font); }

Size2i CGUICheckBox::getPreferredSize() const {
    const int32_t box = skinSize(m_environment, 3, 18);
    const Size2i t = textSize(fontOf(m_environment, m_font), m_text);
    // With a box of 18 and text of 40x14, the size is 18 + 6 + 40 = 64 wide and 18 high. Without
    // text, only the box counts.
    return Size2i(box + (m_text.empty() ? 0 : CAPTION_GAP + t.width), std::max(box, t.height));
}

bool CGUICheckBox::OnEvent(const SEvent& event) {
    if (isEnabled() && isVisible()) {
        if (event.type == EET_GUI) {
            if (event.gui.kind == EGET_HOVERED && event.gui.caller == this) {
                m_hovered = true;
                return true;
            }
            if (event.gui.kind == EGET_LEFT && event.gui.caller == this) {
                m_pressed = m_hovered = false;
                return true;
            }
            // Losing the focus cancels a half-finished click; the event still goes on to the base
            // class.
            if (event.gui.kind == EGET_FOCUS_LOST)
                m_pressed = m_hovered = false;
        } else if (event.type == EET_MOUSE) {
            if (event.mouse.kind == EMK_LEFT_PRESSED) {
                // Holding the focus, the box sees presses anywhere: one elsewhere is not its own.
                if (!m_absoluteRect.isPointInside(Pos2i(event.mouse.x, event.mouse.y))) {
                    m_environment->removeFocus(this);
                    return false;
                }
                m_pressed = true;
                m_environment->setFocus(this);
                return true;
            }
            if (event.mouse.kind == EMK_LEFT_RELEASED) {
                // The box keeps the focus (a release outside takes it away before it gets here),
                // so Space can toggle it afterwards.
                const bool wasPressed = m_pressed;
                m_pressed = false;
                // Only a release that follows a press on the box toggles it.
                if (wasPressed)
                    toggle();
                return true;
            }
        } else if (event.type == EET_KEY && event.key.keyCode == KEY_SPACE && m_environment->hasFocus(this)) {
            // Space counts only while the box has the focus, which a click on it gives.
            if (event.key.kind == EKK_PRESSED) {
                m_pressed = true;
                return true;
            }
            if (event.key.kind == EKK_RELEASED) {
                const bool wasPressed = m_pressed;
                m_pressed = false;
                if (wasPressed)
                    toggle();
                return true;
            }
        }
    }
    // Disabled or hidden boxes and all unhandled events end here.
    return IGUICheckBox::OnEvent(event);
}

void CGUICheckBox::toggle() {
    m_checked = !m_checked;
    // The parent learns of every flip, whether it came from the mouse or from Space.
    raiseToParent(EGET_CHECKBOX_CHANGED);
}

void CGUICheckBox::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    m_states.update(skinOf(m_environment));
    size_t part = !isEnabled() ? ECP_DISABLED : (m_hovered ? ECP_HIGHLIGHTED : ECP_NORMAL);
    if (m_checked)
        part += ECP_CHECKED;
    const int32_t box = skinSize(m_environment, 3, 18);
    const Rect2i& r = m_absoluteRect;
    // The box is centred vertically: a 30-high rectangle with a box of 18 puts it 6 pixels below
    // the top.
    const int32_t boxY = r.upperLeft.y + (r.getHeight() - box) / 2;
    drawState(m_states.get(part), Pos2i(r.upperLeft.x, boxY), &m_clipRect);
    if (IGUIFont* font = fontOf(m_environment, m_font); font && !m_text.empty()) {
        const video::ArgbColor color = m_useOverride  ? m_overrideColor
                                             : isEnabled() ? textColorOf(this, skinOf(m_environment))
                                                           : skinColor(m_environment, 12);
        // The caption starts CAPTION_GAP to the right of the box and is centred vertically.
        font->draw(m_text.c_str(), Rect2i(r.upperLeft.x + box + CAPTION_GAP, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y),
                   color, 0, EGUIA_CENTER, &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
