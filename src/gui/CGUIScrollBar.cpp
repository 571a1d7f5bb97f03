/*
 * Implements a scroll bar with a step button at each end and a thumb on the track between them.
 * The position is kept in 0..m_max, and the thumb's geometry is worked out from the absolute rect
 * on every call, so nothing is cached after a resize. A press before or after the thumb moves a
 * large step, a press on the thumb starts a drag that maps the mouse to a position, the end
 * buttons move a small step and the wheel moves 10 per unit. Each of these raises scroll-changed
 * to the parent.
 */
#include "gui/CGUIScrollBar.h"

#include <algorithm>

#include "gui/CGUIButton.h"
#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// Indices into m_states, in the same order as the part names given in the constructor.
enum EScrollParts : size_t { ESP_BACKGROUND, ESP_THUMB_NORMAL, ESP_THUMB_HIGHLIGHTED, ESP_THUMB_PRESSED, ESP_THUMB_DISABLED };
}

CGUIScrollBar::CGUIScrollBar(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                             bool horizontal)
    : IGUIScrollBar(environment, parent, id, rect, EGUIET_SCROLL_BAR), m_horizontal(horizontal),
      m_states(horizontal ? "HorScroll" : "VerScroll",
               {"Background", "ThumbNormal", "ThumbHighlighted", "ThumbPressed", "ThumbDisabled"}) {
    const stringc prefix = horizontal ? "HorScroll" : "VerScroll";
    // The 1 px rects are placeholders; placeButtons sizes the buttons.
    m_up = new CGUIButton(environment, this, -1, Rect2i(0, 0, 1, 1), prefix + (horizontal ? "Left" : "Up"));
    m_down = new CGUIButton(environment, this, -1, Rect2i(0, 0, 1, 1), prefix + (horizontal ? "Right" : "Down"));
    // The buttons sit on the bar's ends, over the part that the bar's own client area keeps.
    m_up->setFixed(true);
    m_down->setFixed(true);
    m_up->drop();
    m_down->drop();
    // Must follow the creation of the buttons, because setMax enables them.
    setMax(100);
    placeButtons();
}

void CGUIScrollBar::placeButtons() {
    if (!m_up || !m_down)
        return;
    const int32_t w = m_relativeRect.getWidth(), h = m_relativeRect.getHeight();
    if (m_horizontal) {
        // Each button is square with the bar's thickness but at most half its length: a 30 by 16
        // bar gets 15 px buttons.
        const int32_t s = std::min(h, w / 2);
        m_up->setRelativePosition(Rect2i(0, 0, s, h));
        m_down->setRelativePosition(Rect2i(w - s, 0, w, h));
    } else {
        const int32_t s = std::min(w, h / 2);
        m_up->setRelativePosition(Rect2i(0, 0, w, s));
        m_down->setRelativePosition(Rect2i(0, h - s, w, h));
    }
}

void CGUIScrollBar::updateAbsolutePosition() {
    IGUIScrollBar::updateAbsolutePosition();
    placeButtons();
}

int32_t CGUIScrollBar::trackStart() const {
    const int32_t button = m_up ? (m_horizontal ? m_up->getRelativePosition().getWidth()
                                                : m_up->getRelativePosition().getHeight())
                                : 0;
    return along(m_absoluteRect.upperLeft) + button;
}

int32_t CGUIScrollBar::trackLength() const {
    const int32_t total = m_horizontal ? m_absoluteRect.getWidth() : m_absoluteRect.getHeight();
    // Subtracts the first button's length twice, once for each end.
    return std::max(0, total - 2 * (trackStart() - along(m_absoluteRect.upperLeft)));
}

int32_t CGUIScrollBar::thumbLength() const {
    const int32_t track = trackLength();
    const int32_t thickness = m_horizontal ? m_absoluteRect.getHeight() : m_absoluteRect.getWidth();
    if (track <= 0)
        return 0;
    // The thumb shrinks as max grows: a 100 px track with max 100 gives 100 * 100 / 200 = 50 px.
    // It is never shorter than the bar's thickness or longer than the track.
    const int64_t proportional = int64_t(track) * track / (int64_t(track) + std::max(m_max, 0));
    return std::min<int32_t>(track, std::max<int32_t>(int32_t(proportional), std::min(thickness, track)));
}

Rect2i CGUIScrollBar::getThumbRect() const {
    const int32_t free = trackLength() - thumbLength();
    // With 50 px of free track, position 50 and max 100, the thumb moves 25 px.
    const int32_t offset = m_max > 0 ? int32_t(int64_t(free) * m_pos / m_max) : 0;
    const int32_t start = trackStart() + offset;
    const Rect2i& r = m_absoluteRect;
    return m_horizontal ? Rect2i(start, r.upperLeft.y, start + thumbLength(), r.lowerRight.y)
                        : Rect2i(r.upperLeft.x, start, r.lowerRight.x, start + thumbLength());
}

void CGUIScrollBar::setMax(int32_t max) {
    m_max = std::max(0, max);
    // A max of 1000 gives steps of 20 and 200; a max below 5 gives a large step of 0.
    m_smallStep = std::max(1, m_max / 50);
    m_largeStep = m_max / 5;
    m_up->setEnabled(m_max > 0);
    m_down->setEnabled(m_max > 0);
    // Clamps the current position into the new range.
    setPos(m_pos);
}

void CGUIScrollBar::setPos(int32_t pos) { m_pos = std::clamp(pos, 0, m_max); }

// Raises only when the position actually moved, so paging at an end stays quiet.
void CGUIScrollBar::change(int32_t pos, bool raise) {
    const int32_t before = m_pos;
    setPos(pos);
    if (raise && m_pos != before)
        raiseToParent(EGET_SCROLL_CHANGED);
}

bool CGUIScrollBar::OnEvent(const SEvent& event) {
    if (!isEnabled())
        return IGUIScrollBar::OnEvent(event);
    if (event.type == EET_GUI) {
        if (event.gui.kind == EGET_CLICKED && (event.gui.caller == m_up || event.gui.caller == m_down)) {
            setPos(m_pos + (event.gui.caller == m_up ? -m_smallStep : m_smallStep));
            raiseToParent(EGET_SCROLL_CHANGED);
            return true;
        }
        if (event.gui.kind == EGET_FOCUS_LOST)
            m_dragging = false;
        return IGUIScrollBar::OnEvent(event);
    }
    if (event.type != EET_MOUSE)
        return IGUIScrollBar::OnEvent(event);
    const Pos2i at(event.mouse.x, event.mouse.y);
    switch (event.mouse.kind) {
    case EMK_LEFT_PRESSED: {
        m_environment->setFocus(this);
        const Rect2i thumb = getThumbRect();
        const int32_t p = along(at);
        if (p < along(thumb.upperLeft))
            change(m_pos - m_largeStep, true);
        else if (p >= along(thumb.lowerRight))
            change(m_pos + m_largeStep, true);
        else
            m_dragging = true;
        return true;
    }
    case EMK_MOVED:
        m_thumbHovered = getThumbRect().isPointInside(at);
        if (m_dragging) {
            const int32_t free = trackLength() - thumbLength();
            if (free > 0) {
                // Centers the thumb under the cursor: with the track starting at 16, a 50 px
                // thumb, 50 px free and max 100, the mouse at 66 gives offset 25 and position 50.
                const int32_t offset = along(at) - trackStart() - thumbLength() / 2;
                change(int32_t(int64_t(offset) * m_max / free), true);
            }
            return true;
        }
        return false;
    case EMK_LEFT_RELEASED:
        m_dragging = false;
        m_environment->removeFocus(this);
        return true;
    case EMK_WHEEL:
        // A positive wheel value moves toward 0; returning false lets the event go on to other
        // handlers.
        change(m_pos - 10 * int32_t(event.mouse.wheel), true);
        return false;
    default:
        return IGUIScrollBar::OnEvent(event);
    }
}

void CGUIScrollBar::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    m_states.update(skinOf(m_environment));
    video::IVideoDriver* driver = driverOf(m_environment);
    drawSliced(driver, m_states.get(ESP_BACKGROUND), m_absoluteRect, &m_clipRect, 4);
    // A disabled look wins over pressed, pressed over hovered, and hovered over normal.
    size_t thumb = ESP_THUMB_NORMAL;
    if (!isEnabled())
        thumb = ESP_THUMB_DISABLED;
    else if (m_dragging)
        thumb = ESP_THUMB_PRESSED;
    else if (m_thumbHovered)
        thumb = ESP_THUMB_HIGHLIGHTED;
    // No thumb is drawn when there is nothing to scroll.
    if (m_max > 0)
        drawSliced(driver, m_states.get(thumb), getThumbRect(), &m_clipRect, 4);
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
