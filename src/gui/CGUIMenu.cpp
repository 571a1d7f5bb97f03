/*
 * Draws a fixed menu bar across the top of the parent's bar area and opens one drop-down list at a
 * time under a title. Titles are laid out left to right from the font's text widths each time they
 * are needed, so hit tests and drawing agree with no stored layout. A mouse release over a title
 * creates a context menu on the root element that sends its events back to the bar. A clicked
 * command is stored and raised to the bar's parent, and a popup-closed notice makes the bar forget
 * the list.
 */
#include "gui/CGUIMenu.h"

#include <algorithm>

#include "gui/CGUIContextMenu.h"
#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t TITLE_PADDING = 12;
constexpr int32_t LIST_WIDTH = 140;

// The font's line height plus 8 pixels, so a 16 px line gives a 24 px bar.
int32_t barHeight(IGUIEnvironment* env) { return lineHeight(fontOf(env, nullptr)) + 8; }

Rect2i barRect(IGUIEnvironment* env, IGUIElement* parent) {
    const Rect2i area = barArea(parent);
    return Rect2i(area.upperLeft.x, area.upperLeft.y, area.lowerRight.x, area.upperLeft.y + barHeight(env));
}
} // namespace

CGUIMenu::CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, int32_t id)
    : IGUIElement(environment, parent, id, barRect(environment, parent)), m_states("MenuBar", {"Background"}) {
    setFixed(true); // takes no part in the parent's arrangements
    // Snaps to the parent's bar area at once instead of keeping the constructor's rect.
    updateAbsolutePosition();
}

CGUIMenu::~CGUIMenu() { closeOpen(); }

void CGUIMenu::updateAbsolutePosition() {
    if (m_parent) {
        const Rect2i area = barArea(m_parent);
        // Stretches across the bar area's width but keeps the current height, which was set from
        // the font at construction.
        m_relativeRect = Rect2i(area.upperLeft.x, area.upperLeft.y, area.lowerRight.x, area.upperLeft.y + m_relativeRect.getHeight());
    }
    IGUIElement::updateAbsolutePosition();
}

int32_t CGUIMenu::addMenu(const stringw& title) {
    m_menus.push_back({title, {}});
    return int32_t(m_menus.size()) - 1;
}

void CGUIMenu::addCommand(int32_t menu, const stringw& text, int32_t number) {
    if (menu >= 0 && menu < int32_t(m_menus.size()))
        m_menus[size_t(menu)].commands.emplace_back(text, number);
}

Rect2i CGUIMenu::getTitleRect(int32_t index) const {
    IGUIFont* font = fontOf(m_environment, nullptr);
    int32_t x = m_absoluteRect.upperLeft.x;
    for (int32_t i = 0; i < int32_t(m_menus.size()); ++i) {
        // Each title is as wide as its text plus 12 px on each side, so a 40 px title takes 64 px;
        // an index outside the list gets an empty rect.
        const int32_t w = textSize(font, m_menus[size_t(i)].title).width + 2 * TITLE_PADDING;
        if (i == index)
            return Rect2i(x, m_absoluteRect.upperLeft.y, x + w, m_absoluteRect.lowerRight.y);
        x += w;
    }
    return Rect2i();
}

void CGUIMenu::open(int32_t index) {
    closeOpen();
    if (!m_environment || index < 0 || index >= int32_t(m_menus.size()))
        return;
    const Rect2i title = getTitleRect(index);
    // Parented to the root, not to the bar, so the list can reach outside the bar; it starts
    // LIST_WIDTH wide and 1 px tall at the title's lower left.
    m_open = new CGUIContextMenu(m_environment, m_environment->getRootGUIElement(), -1,
                                 Rect2i(title.upperLeft.x, title.lowerRight.y, title.upperLeft.x + LIST_WIDTH, title.lowerRight.y + 1));
    m_open->setEventTarget(this);
    // The creation reference is released here and m_open holds no reference of its own.
    m_open->drop();
    for (const auto& [text, number] : m_menus[size_t(index)].commands)
        m_open->addItem(text, number);
    m_openIndex = index;
}

void CGUIMenu::closeOpen() {
    if (!m_open)
        return;
    CGUIContextMenu* list = m_open;
    // The fields are cleared and the target unset before close runs, so any popup-closed notice
    // from close no longer matches m_open in OnEvent. The grab keeps the list valid while close
    // takes it out of the tree.
    m_open = nullptr;
    m_openIndex = -1;
    list->setEventTarget(nullptr);
    list->grab();
    list->close();
    list->drop();
}

bool CGUIMenu::OnEvent(const SEvent& event) {
    // Every GUI event from the open list is consumed here, whether or not it is handled.
    if (event.type == EET_GUI && m_open && event.gui.caller == static_cast<IGUIElement*>(m_open)) {
        if (event.gui.kind == EGET_POPUP_ITEM_CLICKED) {
            m_lastCommand = event.gui.extra;
            raiseToParent(EGET_POPUP_ITEM_CLICKED, event.gui.extra);
        } else if (event.gui.kind == EGET_POPUP_CLOSED) {
            // The list closed itself, so it is only forgotten, not closed a second time.
            m_open->setEventTarget(nullptr);
            m_open = nullptr;
            m_openIndex = -1;
        }
        return true;
    }
    if (event.type == EET_MOUSE && isEnabled()) {
        const Pos2i at(event.mouse.x, event.mouse.y);
        int32_t under = -1;
        for (int32_t i = 0; i < int32_t(m_menus.size()); ++i)
            if (getTitleRect(i).isPointInside(at))
                under = i;
        if (event.mouse.kind == EMK_MOVED) {
            m_hovered = under;
            return true;
        }
        // The press is swallowed so the base element does not act on it.
        if (event.mouse.kind == EMK_LEFT_PRESSED)
            return true;
        // Opened on the release: a list opened on the press would lose the focus to the
        // release, which falls outside it.
        if (event.mouse.kind == EMK_LEFT_RELEASED) {
            // A release on the title that is already open closes it, and a release away from the
            // titles also closes any open list.
            if (under >= 0 && under != m_openIndex)
                open(under);
            else
                closeOpen();
            return true;
        }
    }
    return IGUIElement::OnEvent(event);
}

void CGUIMenu::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    m_states.update(skinOf(m_environment));
    video::IVideoDriver* driver = driverOf(m_environment);
    drawSliced(driver, m_states.get(0), m_absoluteRect, &m_clipRect, 0);
    IGUIFont* font = fontOf(m_environment, nullptr);
    for (int32_t i = 0; i < int32_t(m_menus.size()); ++i) {
        const Rect2i r = getTitleRect(i);
        // Both the hovered title and the open title are highlighted.
        if ((i == m_hovered || i == m_openIndex) && driver)
            driver->draw2DRectangle(skinColor(m_environment, 18, 0x308080FF), r, &m_clipRect);
        if (font)
            font->draw(m_menus[size_t(i)].title.c_str(), r, skinColor(m_environment, 8), EGUIA_CENTER, EGUIA_CENTER, &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
