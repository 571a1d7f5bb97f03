/*
 * Implements one window template shared by plain windows and frames, instantiated for IGUIWindow
 * and IGUIDetachableFrame. Both draw twelve skin pictures: nine frame parts plus three inner
 * edges. The picture sizes also set the title height and the client rectangle. A window adds a
 * close button, a caption and dragging by the title bar, and a frame has none of these. Resizes
 * and picture changes re-place the close button, and a click on it hides the window and raises
 * EGET_HIDDEN.
 */
#include "gui/CGUIWindow.h"

#include <algorithm>

#include "gui/CGUIButton.h"
#include "gui/GUIElementUtil.h"
#include "video/content/ISpriteAnimationState.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
enum EWindowParts : size_t {
    EWP_TOP_LEFT, EWP_TOP_RIGHT, EWP_BOTTOM_LEFT, EWP_BOTTOM_RIGHT, EWP_TOP, EWP_LEFT, EWP_RIGHT, EWP_BOTTOM,
    EWP_BACKGROUND, EWP_TOP_INNER, EWP_LEFT_INNER, EWP_RIGHT_INNER,
};
constexpr int32_t DEFAULT_TITLE = 24;
constexpr int32_t DEFAULT_BORDER = 2;
constexpr int32_t CLOSE_MARGIN = 6;
} // namespace

template <class I>
TGUIWindow<I>::TGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                          bool frame, int32_t type)
    : I(environment, parent, id, rect, type), m_frame(frame),
      m_states(frame ? "Frame" : "Window", {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Top", "Left", "Right",
                                            "Bottom", "Background", "TopInner", "LeftInner", "RightInner"}) {
    this->m_drawsBody = true;
    m_states.update(skinOf(environment));
    if (!frame) {
        // The 16 by 16 close button is a fixed child. After drop, m_close keeps no reference of
        // its own.
        m_close = new CGUIButton(environment, this, -1, Rect2i(0, 0, 16, 16), "CloseBtn");
        m_close->setFixed(true);
        m_close->drop();
        placeCloseButton();
    }
}

template <class I>
IGUIButton* TGUIWindow<I>::getCloseButton() const { return m_close; }

template <class I>
void TGUIWindow<I>::setAnimations(video::ISpritePackage* package, const stringc& prefix) {
    m_states.setAnimations(package, prefix);
    updateAbsolutePosition();
}

template <class I>
int32_t TGUIWindow<I>::titleHeight() const {
    // A frame's title height may be 0, and the max with 0 keeps it from going negative. A window
    // falls back to 24 when its pictures give no height.
    if (m_frame)
        return std::max({m_states.size(EWP_TOP).height, m_states.size(EWP_TOP_LEFT).height, 0});
    const int32_t h = std::max(m_states.size(EWP_TOP).height, m_states.size(EWP_TOP_LEFT).height);
    return h > 0 ? h : DEFAULT_TITLE;
}

// Each border takes the wider of its outer and inner picture, or 2 when both are empty, and a
// frame without a title also gets 2 on top. The right and bottom edges are clamped so the
// rectangle is never inverted. For example, a 200 by 100 window with 4-pixel sides, a 24 title and
// a 4 bottom gives 4,24 to 196,96.
template <class I>
Rect2i TGUIWindow<I>::getClientRect() const {
    const int32_t w = m_relativeRect.getWidth(), h = m_relativeRect.getHeight();
    const auto width = [&](size_t a, size_t b) {
        const int32_t v = std::max(m_states.size(a).width, m_states.size(b).width);
        return v > 0 ? v : DEFAULT_BORDER;
    };
    const int32_t left = width(EWP_LEFT, EWP_LEFT_INNER), right = width(EWP_RIGHT, EWP_RIGHT_INNER);
    int32_t top = titleHeight();
    if (m_frame && top == 0)
        top = DEFAULT_BORDER;
    const int32_t bottomPart = std::max(m_states.size(EWP_BOTTOM).height, m_states.size(EWP_BOTTOM_LEFT).height);
    const int32_t bottom = bottomPart > 0 ? bottomPart : DEFAULT_BORDER;
    return Rect2i(left, top, std::max(left, w - right), std::max(top, h - bottom));
}

template <class I>
void TGUIWindow<I>::placeCloseButton() {
    if (!m_close)
        return;
    Size2i s = m_close->getRelativePosition().getSize();
    const int32_t title = titleHeight();
    // Right-aligned 6 pixels from the edge and centred in the title. For example, width 200, a 16
    // button and a 24 title give x 178 and y 4.
    const int32_t x = m_relativeRect.getWidth() - s.width - CLOSE_MARGIN, y = (title - s.height) / 2;
    const Rect2i r(x, y, x + s.width, y + s.height);
    if (!(m_close->getRelativePosition() == r))
        m_close->setRelativePosition(r);
}

template <class I>
void TGUIWindow<I>::updateAbsolutePosition() {
    // The base runs first so that m_relativeRect already holds the new width when the button is
    // placed.
    I::updateAbsolutePosition();
    placeCloseButton();
}

template <class I>
bool TGUIWindow<I>::OnEvent(const SEvent& event) {
    // A close click is caught before the base class sees it. A hidden window reports EGET_HIDDEN
    // rather than being removed.
    if (event.type == EET_GUI && event.gui.kind == EGET_CLICKED && m_close &&
        event.gui.caller == static_cast<IGUIElement*>(m_close)) {
        setVisible(false);
        raiseToParent(EGET_HIDDEN);
        return true;
    }
    // Losing focus ends a drag, so a release that never arrives cannot leave the window following
    // the mouse.
    if (event.type == EET_GUI && event.gui.kind == EGET_FOCUS_LOST)
        m_dragging = false;
    if (event.type == EET_MOUSE && isEnabled() && this->isVisible()) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        switch (event.mouse.kind) {
        case EMK_LEFT_PRESSED:
            // A press climbing from a focused child may lie anywhere on the screen: only one
            // on the window is the window's.
            if (!m_absoluteRect.isPointInside(at))
                break;
            // Any press inside the window raises it and is consumed, even one below the title bar.
            if (m_parent)
                m_parent->bringToFront(this);
            // Windows drag by their title bar.
            if (!m_frame && at.y < m_absoluteRect.upperLeft.y + titleHeight()) {
                m_dragging = true;
                m_dragStart = at;
                m_environment->setFocus(this);
            }
            return true;
        case EMK_MOVED:
            if (m_dragging) {
                // Moves by the step since the last move event, then rebases, so the window follows
                // the mouse step by step.
                move(at.x - m_dragStart.x, at.y - m_dragStart.y);
                m_dragStart = at;
                return true;
            }
            break;
        case EMK_LEFT_RELEASED:
            if (m_dragging) {
                m_dragging = false;
                // Gives back the focus that was taken when the drag started.
                m_environment->removeFocus(this);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return I::OnEvent(event);
}

template <class I>
void TGUIWindow<I>::drawFrame() {
    IGUISkin* skin = skinOf(m_environment);
    m_states.update(skin);
    video::IVideoDriver* driver = driverOf(m_environment);
    video::ISpriteAnimationState* parts[9];
    // Only the nine outer parts and the background go to drawFramed. The inner edges are drawn
    // separately inside the client area.
    for (size_t i = 0; i < 9; ++i)
        parts[i] = m_states.get(i);
    drawFramed(driver, parts, m_absoluteRect, &m_clipRect);
    // Inner edges line the client area.
    const Rect2i c = getClientRect();
    const Pos2i at = m_absoluteRect.upperLeft;
    // getClientRect is relative to the window, so it is shifted by the window's absolute corner.
    const Rect2i client(c.upperLeft + at, c.lowerRight + at);
    const Size2i top = m_states.size(EWP_TOP_INNER), left = m_states.size(EWP_LEFT_INNER), right = m_states.size(EWP_RIGHT_INNER);
    drawSliced(driver, m_states.get(EWP_TOP_INNER),
               Rect2i(client.upperLeft.x, client.upperLeft.y, client.lowerRight.x, client.upperLeft.y + top.height), &m_clipRect, 0);
    drawSliced(driver, m_states.get(EWP_LEFT_INNER),
               Rect2i(client.upperLeft.x, client.upperLeft.y, client.upperLeft.x + left.width, client.lowerRight.y), &m_clipRect, 0);
    drawSliced(driver, m_states.get(EWP_RIGHT_INNER),
               Rect2i(client.lowerRight.x - right.width, client.upperLeft.y, client.lowerRight.x, client.lowerRight.y), &m_clipRect, 0);
    if (!m_frame && !m_text.empty())
        if (IGUIFont* font = fontOf(skin, nullptr)) {
            // The caption runs from 10 pixels inside the left edge to 30 short of the right,
            // keeping clear of the close button. It is drawn in skin colour 11, or white without a
            // skin.
            const Rect2i title(m_absoluteRect.upperLeft.x + 10, m_absoluteRect.upperLeft.y,
                               m_absoluteRect.lowerRight.x - 30, m_absoluteRect.upperLeft.y + titleHeight());
            font->draw(m_text.c_str(), title, skinColor(skin, 11, 0xFFFFFFFF), 0, EGUIA_CENTER,
                       &m_clipRect);
        }
}

template <class I>
void TGUIWindow<I>::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    drawFrame();
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

// These explicit instantiations are the definitions that the header's extern template declarations
// refer to.
template class TGUIWindow<IGUIWindow>;
template class TGUIWindow<IGUIDetachableFrame>;

} // namespace brindle::gui
