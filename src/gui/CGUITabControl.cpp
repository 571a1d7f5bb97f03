/*
 * Implements a tab control that stacks page elements under a row of clickable headers. addTab
 * creates each page as a child and records it in m_tabs, and only the page at m_active is visible.
 * Header rectangles are measured left to right from caption widths, and both hit testing and
 * drawing use them. removeChild renumbers the remaining pages and clamps the active index before
 * handing the child to the base class.
 */
#include "gui/CGUITabControl.h"

#include <algorithm>

#include "gui/GUIElementUtil.h"
#include "video/content/ISpriteAnimationState.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t TAB_PADDING = 24;
constexpr int32_t DEFAULT_HEADER = 28;
// Index into the part names given to m_states: "Tab" is the tenth name, so it is 9, and indices 0
// to 8 are the frame parts.
enum EFrameParts : size_t { ETCP_TAB = 9 };
} // namespace

CGUITabControl::CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                               bool fillBackground, bool border)
    : IGUITabControl(environment, parent, id, rect), m_background(fillBackground), m_border(border),
      m_states("TabControl", {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Top", "Left", "Right", "Bottom",
                              "Background", "Tab"}) {
    m_drawsBody = true;
    m_states.update(skinOf(environment));
}

// Uses the Tab picture's height, or 28 when the picture has no positive height.
int32_t CGUITabControl::headerHeight() const {
    const int32_t h = m_states.size(ETCP_TAB).height;
    return h > 0 ? h : DEFAULT_HEADER;
}

// The page fills the width below the header, and its bottom is never above its top. For example, a
// height of 20 with a 28 header gives an empty page from 28 to 28.
Rect2i CGUITabControl::pageRect() const {
    return Rect2i(0, headerHeight(), m_relativeRect.getWidth(), std::max(headerHeight(), m_relativeRect.getHeight()));
}

IGUITab* CGUITabControl::addTab(const stringw& caption, int32_t id) {
    auto* tab = new CGUITab(m_environment, this, id, pageRect(), int32_t(m_tabs.size()));
    tab->setText(caption);
    // Releases the creation reference. m_tabs keeps a plain pointer and relies on the page staying
    // a child.
    tab->drop();
    m_tabs.push_back(tab);
    if (m_active < 0)
        m_active = 0;
    // Only the active page is shown. The first tab added becomes active and visible, and later
    // ones start hidden.
    tab->setVisible(int32_t(m_tabs.size()) - 1 == m_active);
    return tab;
}

// If the child is a page, it is dropped from m_tabs first so that numbers and visibility are
// already right for the pages that remain.
void CGUITabControl::removeChild(IGUIElement* child) {
    auto it = std::find(m_tabs.begin(), m_tabs.end(), child);
    if (it != m_tabs.end()) {
        m_tabs.erase(it);
        for (size_t i = 0; i < m_tabs.size(); ++i)
            m_tabs[i]->setNumber(int32_t(i));
        // Clamps the active index. For example, with tabs 0 to 2 active at 2, removing tab 2
        // activates tab 1, and removing the only tab leaves -1. Removing a tab before the active
        // one keeps the same index, so the next tab becomes active, and no EGET_TAB_CHANGED is
        // raised.
        if (m_active >= int32_t(m_tabs.size()))
            m_active = int32_t(m_tabs.size()) - 1;
        for (size_t i = 0; i < m_tabs.size(); ++i)
            m_tabs[i]->setVisible(int32_t(i) == m_active);
    }
    IGUITabControl::removeChild(child);
}

IGUITab* CGUITabControl::getTab(int32_t index) const {
    return index >= 0 && index < int32_t(m_tabs.size()) ? m_tabs[size_t(index)] : nullptr;
}

// An out-of-range index changes nothing and returns false. Reselecting the active tab still resets
// visibility but raises no event.
bool CGUITabControl::setActiveTab(int32_t index) {
    if (index < 0 || index >= int32_t(m_tabs.size()))
        return false;
    const bool changed = index != m_active;
    m_active = index;
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setVisible(int32_t(i) == index);
    if (changed)
        raiseToParent(EGET_TAB_CHANGED);
    return true;
}

// Returns absolute coordinates, which match mouse positions. Each header is as wide as half the
// Tab picture or the caption plus 24, whichever is larger, with 2 pixels between headers. For
// example, a 40-wide caption with a 100-wide picture gives 64, and the next header starts 66
// further right. An index outside the tabs returns an empty rectangle.
Rect2i CGUITabControl::getTabHeaderRect(int32_t index) const {
    IGUIFont* font = fontOf(m_environment, nullptr);
    int32_t x = m_absoluteRect.upperLeft.x;
    for (int32_t i = 0; i < int32_t(m_tabs.size()); ++i) {
        const int32_t w = std::max(m_states.size(ETCP_TAB).width / 2, textSize(font, m_tabs[size_t(i)]->getText()).width + TAB_PADDING);
        if (i == index)
            return Rect2i(x, m_absoluteRect.upperLeft.y, x + w, m_absoluteRect.upperLeft.y + headerHeight());
        x += w + 2;
    }
    return Rect2i();
}

bool CGUITabControl::OnEvent(const SEvent& event) {
    // Only a left press on an enabled control is checked. The first header containing the point
    // wins, and the press is consumed even when that tab is already active.
    if (isEnabled() && event.type == EET_MOUSE && event.mouse.kind == EMK_LEFT_PRESSED) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        for (int32_t i = 0; i < int32_t(m_tabs.size()); ++i)
            if (getTabHeaderRect(i).isPointInside(at)) {
                setActiveTab(i);
                return true;
            }
    }
    return IGUITabControl::OnEvent(event);
}

void CGUITabControl::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    m_states.update(skinOf(m_environment));
    video::IVideoDriver* driver = driverOf(m_environment);
    const Rect2i page(m_absoluteRect.upperLeft.x, m_absoluteRect.upperLeft.y + headerHeight(), m_absoluteRect.lowerRight.x,
                      m_absoluteRect.lowerRight.y);
    if (m_border || m_background) {
        // Frame parts 0 to 7 are left null without a border, and part 8, the background, is left
        // null without a background fill.
        video::ISpriteAnimationState* parts[9];
        for (size_t i = 0; i < 9; ++i)
            parts[i] = (i == 8 && !m_background) || (i != 8 && !m_border) ? nullptr : m_states.get(i);
        drawFramed(driver, parts, page, &m_clipRect);
    }
    IGUIFont* font = fontOf(m_environment, nullptr);
    for (int32_t i = 0; i < int32_t(m_tabs.size()); ++i) {
        Rect2i r = getTabHeaderRect(i);
        // Only the top edge moves, so inactive headers are 3 pixels shorter than the active one.
        if (i != m_active)
            r.upperLeft.y += 3; // inactive tabs sit lower
        // The active header is drawn untinted, and the others get a grey tint.
        drawSliced(driver, m_states.get(ETCP_TAB), r, &m_clipRect, 6, i == m_active ? 0xFFFFFFFF : 0xFFD0D6DE);
        if (font)
            font->draw(m_tabs[size_t(i)]->getText().c_str(), r, skinColor(m_environment, 8), EGUIA_CENTER, EGUIA_CENTER, &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
