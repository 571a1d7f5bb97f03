/*
 * Implements a row of tabs drawn from the "TabRow" sprite states. Each tab keeps a caption, a
 * close-button flag and a highlight flag, and one index marks the active tab. getTabRect places
 * tabs at a fixed width, side by side or evenly overlapping when they do not fit, and both hit
 * testing and drawing go through it. A left release on a tab's close box raises a tab-closed
 * event; a release elsewhere on another tab makes it active and raises a tab-changed event.
 * Drawing paints the bar, then the inactive tabs, then the active tab on top.
 */
#include "gui/CGUITabButtonRow.h"

#include <algorithm>

#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
// Indexes into m_states, in the same order as the part names passed in the constructor; the two
// lists must stay in step.
enum ETabRowParts : size_t { ETRP_TOP, ETRP_TAB_NORMAL, ETRP_TAB_HIGHLIGHTED, ETRP_TOP_INNER, ETRP_CLOSE, ETRP_CLOSE_HIGHLIGHTED };
constexpr int32_t DEFAULT_TAB_WIDTH = 96;
constexpr int32_t CLOSE_SIZE = 12;
} // namespace

CGUITabButtonRow::CGUITabButtonRow(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect)
    : IGUITabButtonRow(environment, parent, id, rect, EGUIET_TAB_BUTTON_ROW),
      m_states("TabRow", {"Top", "TabNormal", "TabHighlighted", "TopInner", "TabCloseBtnNormal", "TabCloseBtnHiglighted"}) {}

CGUITabButtonRow::~CGUITabButtonRow() { setHeldFont(m_font, nullptr); }

void CGUITabButtonRow::setFont(IGUIFont* font) { setHeldFont(m_font, font); }

int32_t CGUITabButtonRow::addTab(const stringw& caption, bool closeButton) {
    m_tabs.push_back({caption, closeButton, false});
    // The first tab added becomes active; later additions leave the active tab alone.
    if (m_active < 0)
        m_active = 0;
    return int32_t(m_tabs.size()) - 1;
}

stringw CGUITabButtonRow::getTabCaption(int32_t index) const {
    return index >= 0 && index < int32_t(m_tabs.size()) ? m_tabs[size_t(index)].caption : stringw();
}

void CGUITabButtonRow::setActiveTab(int32_t index) {
    if (index >= 0 && index < int32_t(m_tabs.size()))
        m_active = index;
}

void CGUITabButtonRow::highlightTab(int32_t index, bool on) {
    if (index >= 0 && index < int32_t(m_tabs.size()))
        m_tabs[size_t(index)].highlighted = on;
}

bool CGUITabButtonRow::isTabHighlighted(int32_t index) const {
    return index >= 0 && index < int32_t(m_tabs.size()) && m_tabs[size_t(index)].highlighted;
}

int32_t CGUITabButtonRow::tabWidth() const {
    // Before the first draw creates the states, or when the skin lacks the part, the width is 0
    // and the default is used.
    const int32_t w = m_states.size(ETRP_TAB_NORMAL).width;
    return w > 0 ? w : DEFAULT_TAB_WIDTH;
}

Rect2i CGUITabButtonRow::getTabRect(int32_t index) const {
    const int32_t count = int32_t(m_tabs.size());
    if (index < 0 || index >= count)
        return Rect2i();
    const int32_t w = tabWidth(), rowW = m_absoluteRect.getWidth();
    // Side by side while they fit; otherwise they overlap evenly.
    int32_t step = w;
    if (count > 1 && count * w > rowW)
        step = std::max(0, (rowW - w) / (count - 1));
    const int32_t x = m_absoluteRect.upperLeft.x + index * step;
    return Rect2i(x, m_absoluteRect.upperLeft.y, x + w, m_absoluteRect.lowerRight.y);
}

Rect2i CGUITabButtonRow::getCloseRect(int32_t index) const {
    if (index < 0 || index >= int32_t(m_tabs.size()) || !m_tabs[size_t(index)].closeButton)
        return Rect2i();
    const Rect2i t = getTabRect(index);
    // A 12-pixel square, centred vertically and set 6 pixels in from the tab's right edge.
    const int32_t y = t.upperLeft.y + (t.getHeight() - CLOSE_SIZE) / 2;
    return Rect2i(t.lowerRight.x - CLOSE_SIZE - 6, y, t.lowerRight.x - 6, y + CLOSE_SIZE);
}

bool CGUITabButtonRow::OnEvent(const SEvent& event) {
    if (isEnabled() && event.type == EET_MOUSE) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        // The later tab lies on top where tabs overlap; the active one above all.
        int32_t under = -1;
        if (m_active >= 0 && getTabRect(m_active).isPointInside(at))
            under = m_active;
        // Walks from the last index down to 0 and stops at the first hit.
        for (int32_t i = int32_t(m_tabs.size()); under < 0 && i-- > 0;)
            if (getTabRect(i).isPointInside(at))
                under = i;
        if (event.mouse.kind == EMK_MOVED) {
            // Moving the mouse only updates which close box is highlighted, and returns false so
            // the move is not consumed.
            m_hoveredClose = (under >= 0 && getCloseRect(under).isPointInside(at)) ? under : -1;
            return false;
        }
        // A press on a tab is consumed without acting; switching and closing happen on release.
        if (event.mouse.kind == EMK_LEFT_PRESSED && under >= 0)
            return true;
        if (event.mouse.kind == EMK_LEFT_RELEASED && under >= 0) {
            // The close box is tested first, so closing an inactive tab does not also activate it.
            if (getCloseRect(under).isPointInside(at)) {
                raiseToParent(EGET_TAB_CLOSED, under);
                return true;
            }
            if (under != m_active) {
                m_active = under;
                raiseToParent(EGET_TAB_CHANGED);
            }
            return true;
        }
    }
    // Disabled rows, other event types and releases off every tab go to the base class.
    return IGUITabButtonRow::OnEvent(event);
}

void CGUITabButtonRow::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    // Refreshes the states against the skin's package before their sizes are read here and in
    // tabWidth.
    m_states.update(skinOf(m_environment));
    video::IVideoDriver* driver = driverOf(m_environment);
    const Rect2i& r = m_absoluteRect;
    const Size2i top = m_states.size(ETRP_TOP);
    // The bar spans the full width along the bottom, as tall as its picture.
    drawSliced(driver, m_states.get(ETRP_TOP), Rect2i(r.upperLeft.x, r.lowerRight.y - top.height, r.lowerRight.x, r.lowerRight.y), &m_clipRect, 0);
    IGUIFont* font = fontOf(m_environment, m_font);
    const auto drawTab = [&](int32_t i) {
        const Rect2i t = getTabRect(i);
        const bool active = i == m_active;
        drawSliced(driver, m_states.get(active ? ETRP_TAB_HIGHLIGHTED : ETRP_TAB_NORMAL), t, &m_clipRect, 6);
        if (active) {
            const Size2i inner = m_states.size(ETRP_TOP_INNER);
            drawSliced(driver, m_states.get(ETRP_TOP_INNER), Rect2i(t.upperLeft.x + 4, t.upperLeft.y, t.lowerRight.x - 4, t.upperLeft.y + inner.height), &m_clipRect, 0);
        }
        const STab& tab = m_tabs[size_t(i)];
        if (font) {
            // A highlighted tab uses the highlight colour. Otherwise a set text colour is used,
            // and failing that the skin colour at index 8.
            const video::ArgbColor color = tab.highlighted ? m_highlightColor : (m_useTextColor ? m_textColor : skinColor(m_environment, 8));
            Rect2i text = t;
            text.upperLeft.x += 8;
            // The caption is inset 8 pixels on each side, plus the close box's width on the right
            // when the tab has one.
            text.lowerRight.x -= tab.closeButton ? CLOSE_SIZE + 8 : 8;
            font->draw(tab.caption.c_str(), text, color, 0, EGUIA_CENTER, &m_clipRect);
        }
        if (tab.closeButton)
            drawState(m_states.get(m_hoveredClose == i ? ETRP_CLOSE_HIGHLIGHTED : ETRP_CLOSE), getCloseRect(i).upperLeft, &m_clipRect);
    };
    // The active tab is drawn last so that it covers its neighbours, matching the hit test order.
    for (int32_t i = 0; i < int32_t(m_tabs.size()); ++i)
        if (i != m_active)
            drawTab(i);
    if (m_active >= 0 && m_active < int32_t(m_tabs.size()))
        drawTab(m_active);
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
