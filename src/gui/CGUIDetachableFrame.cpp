/*
 * Implements a movable window. Its top-right corner holds a menu button and a hide button. It has
 * an optional resize grip at the lower right, a lock that blocks dragging, and fading of the
 * buttons after a period without mouse movement. A left press starts a resize on the grip, or
 * otherwise a drag unless locked. Moves apply the resize or drag and record activity, and a
 * release ends them. The menu button opens a CGUIContextMenu inside a holder parented to the root,
 * which forwards its events here. When the menu is lockable its first item toggles the lock, and
 * other items are passed to the parent. A closed holder is parked and removed on the next mouse
 * event, the next open, or destruction.
 */
#include "gui/CGUIDetachableFrame.h"

#include <algorithm>

#include "gui/CGUIButton.h"
#include "gui/CGUIContextMenu.h"
#include "gui/GUIElementUtil.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;

namespace {
constexpr int32_t BUTTON_SIZE = 16;
constexpr int32_t BUTTON_MARGIN = 4;
constexpr int32_t MENU_WIDTH = 100;
constexpr int32_t GRIP_SIZE = 12;
} // namespace

CGUIDetachableFrame::CGUIDetachableFrame(IGUIEnvironment* environment, IGUIElement* parent, int32_t id,
                                         const Rect2i& rect, int32_t fadeTimeMs, bool lockable, bool hideable)
    : TGUIWindow<IGUIDetachableFrame>(environment, parent, id, rect, true, EGUIET_DETACHABLE_FRAME),
      m_lockable(lockable), m_locked(false), m_hideable(hideable), m_fadeTime(std::max(0, fadeTimeMs)) {
    // The placeholder rects only set the 16x16 size. placeButtons sets the positions.
    m_menuButton = new CGUIButton(environment, this, -1, Rect2i(0, 0, BUTTON_SIZE, BUTTON_SIZE), "PearlButton");
    m_hideButton = new CGUIButton(environment, this, -1, Rect2i(0, 0, BUTTON_SIZE, BUTTON_SIZE), "CloseBtn");
    for (CGUIButton* b : {m_menuButton, m_hideButton}) {
        b->setFixed(true);
        b->drop();
    }
    // The idle time used for fading counts from construction.
    m_lastActivity = nowMs(environment);
    placeButtons();
    applyButtonVisibility();
}

CGUIDetachableFrame::~CGUIDetachableFrame() {
    if (m_grip)
        m_grip->release();
    if (m_menuHolder) {
        // The forwarder is cleared so that nothing from the holder reaches this frame while it is
        // being destroyed. The holder is then parked and removed like a closed one.
        m_menuHolder->setEventForwarder(nullptr);
        m_closedHolder = m_menuHolder;
        m_menuHolder = nullptr;
    }
    dropMenuHolder();
}

IGUIButton* CGUIDetachableFrame::getMenuButton() const { return m_menuButton; }

void CGUIDetachableFrame::placeButtons() {
    // Does nothing until both buttons exist.
    if (!m_menuButton || !m_hideButton)
        return;
    const int32_t w = m_relativeRect.getWidth();
    const int32_t x = w - BUTTON_SIZE - BUTTON_MARGIN;
    const Rect2i hide(x, BUTTON_MARGIN, x + BUTTON_SIZE, BUTTON_MARGIN + BUTTON_SIZE);
    // For a frame 200 wide, x is 180. The hide button is at (180,4,196,20) and the menu button at
    // (160,4,176,20).
    const Rect2i menu(x - BUTTON_SIZE - BUTTON_MARGIN, BUTTON_MARGIN, x - BUTTON_MARGIN, BUTTON_MARGIN + BUTTON_SIZE);
    if (!(m_hideButton->getRelativePosition() == hide))
        m_hideButton->setRelativePosition(hide);
    if (!(m_menuButton->getRelativePosition() == menu))
        m_menuButton->setRelativePosition(menu);
}

void CGUIDetachableFrame::updateAbsolutePosition() {
    TGUIWindow<IGUIDetachableFrame>::updateAbsolutePosition();
    // The buttons are placed again after every layout update, so they follow resizes.
    placeButtons();
}

void CGUIDetachableFrame::applyButtonVisibility() {
    if (m_hideButton)
        m_hideButton->setVisible(m_hideable && !m_faded);
    if (m_menuButton)
        m_menuButton->setVisible(m_menuVisible && !m_faded);
}

void CGUIDetachableFrame::setResizable(bool resizable, int32_t minWidth, int32_t minHeight) {
    m_resizable = resizable;
    // Minimum sizes are clamped to at least 1.
    m_minSize = Size2i(std::max(1, minWidth), std::max(1, minHeight));
}

void CGUIDetachableFrame::setLocked(bool locked) {
    // A frame that is not lockable ignores the request. Being locked ends any drag or resize in
    // progress.
    if (m_lockable)
        m_locked = locked;
    if (m_locked)
        stopDragging();
}

void CGUIDetachableFrame::setFadeable(bool fadeable) {
    m_fadeable = fadeable;
    // Turning fading off shows the buttons at once. Turning it on waits for draw to notice idle
    // time.
    if (!fadeable) {
        m_faded = false;
        applyButtonVisibility();
    }
}

void CGUIDetachableFrame::setLockable(bool lockable) {
    // Enabling lockability also locks the frame, and disabling it unlocks it.
    m_lockable = m_locked = lockable;
    if (!lockable && !m_fadeable) {
        m_faded = false;
        applyButtonVisibility();
    }
}

void CGUIDetachableFrame::setHideable(bool hideable) {
    m_hideable = hideable;
    applyButtonVisibility();
}

void CGUIDetachableFrame::setMenuVisible(bool visible) {
    m_menuVisible = visible;
    applyButtonVisibility();
}

Rect2i CGUIDetachableFrame::getGripRect() const {
    const Rect2i& r = m_absoluteRect;
    // The grip's size comes from its sprite state once draw has created it. Until then it is
    // 12x12, anchored at the lower-right corner.
    const Size2i s = m_grip ? m_grip->getSize() : Size2i(GRIP_SIZE, GRIP_SIZE);
    return Rect2i(r.lowerRight.x - s.width, r.lowerRight.y - s.height, r.lowerRight.x, r.lowerRight.y);
}

void CGUIDetachableFrame::dropMenuHolder() {
    if (!m_closedHolder)
        return;
    IGUIElement* holder = m_closedHolder;
    // m_closedHolder is cleared before remove so a re-entrant call does nothing.
    m_closedHolder = nullptr;
    holder->remove();
}

void CGUIDetachableFrame::openMenu() {
    if (m_menu || !m_environment)
        return;
    // Only one menu exists at a time. A parked holder is removed before a new one is made.
    dropMenuHolder();
    const Pos2i at = m_menuButton->getAbsolutePosition().upperLeft;
    // The holder lets the menu stand over everything while its events still reach this frame.
    m_menuHolder = new IGUIElement(m_environment, m_environment->getRootGUIElement(), -1, Rect2i(at, Size2i(MENU_WIDTH, 1)));
    m_menuHolder->setEventForwarder(this);
    m_menuHolder->drop();
    m_menu = new CGUIContextMenu(m_environment, m_menuHolder, -1, Rect2i(0, 0, MENU_WIDTH, 1), u"Menu Options");
    m_menu->drop();
    m_menu->setFonts(m_titleFont, m_itemFont);
    if (m_lockable)
        m_menu->addItem(m_locked ? u"Unlock Window" : u"Lock Window", -1);
    for (const SOption& option : m_options)
        m_menu->addItem(option.text, option.number);
    // The holder starts 1 pixel tall and is resized to the size the menu fitted itself to.
    m_menuHolder->setRelativePosition(Rect2i(at, m_menu->getRelativePosition().getSize()));
}

bool CGUIDetachableFrame::OnEvent(const SEvent& event) {
    if (event.type == EET_GUI) {
        const void* caller = event.gui.caller;
        if (event.gui.kind == EGET_CLICKED && caller == static_cast<IGUIElement*>(m_menuButton)) {
            // Clicking the menu button while a menu is open does nothing, because openMenu returns
            // early.
            openMenu();
            return true;
        }
        if (event.gui.kind == EGET_CLICKED && caller == static_cast<IGUIElement*>(m_hideButton)) {
            if (m_hideable) {
                setVisible(false);
                raiseToParent(EGET_HIDDEN);
            }
            return true;
        }
        if (m_menu && caller == static_cast<IGUIElement*>(m_menu)) {
            if (event.gui.kind == EGET_POPUP_ITEM_CLICKED) {
                // getSelectedItem is the row index, so with a lock item row 0 toggles the lock.
                // All other rows report the option's number to the parent.
                if (m_lockable && m_menu->getSelectedItem() == 0)
                    setLocked(!m_locked);
                else
                    raiseToParent(EGET_POPUP_ITEM_CLICKED, event.gui.extra);
            } else if (event.gui.kind == EGET_POPUP_CLOSED) {
                // Called from inside the closing menu: the holder leaves the tree later.
                m_menu = nullptr;
                // The holder is hidden and unhooked now, and dropMenuHolder removes it on a later
                // mouse event or open.
                m_menuHolder->setVisible(false);
                m_menuHolder->setEventForwarder(nullptr);
                m_closedHolder = m_menuHolder;
                m_menuHolder = nullptr;
            }
            return true;
        }
        // Losing the focus ends any drag or resize.
        if (event.gui.kind == EGET_FOCUS_LOST)
            stopDragging();
    }
    if (event.type == EET_MOUSE && isEnabled()) {
        dropMenuHolder();
        const Pos2i at(event.mouse.x, event.mouse.y);
        switch (event.mouse.kind) {
        case EMK_LEFT_PRESSED:
            if (m_parent)
                m_parent->bringToFront(this);
            // The grip can start a resize even while the frame is locked. Only dragging is blocked
            // by the lock.
            if (m_resizable && getGripRect().isPointInside(at)) {
                m_resizing = true;
                m_resizeStart = at;
            } else if (!m_locked) {
                m_dragging = true;
                m_dragStart = at;
            }
            m_environment->setFocus(this);
            return true;
        case EMK_MOVED:
            m_lastActivity = nowMs(m_environment);
            if (m_faded) {
                m_faded = false;
                applyButtonVisibility();
            }
            if (m_resizing) {
                const Rect2i& r = m_relativeRect;
                const int32_t w = std::max(m_minSize.width, r.getWidth() + at.x - m_resizeStart.x);
                const int32_t h = std::max(m_minSize.height, r.getHeight() + at.y - m_resizeStart.y);
                // The anchor moves only by the size change actually applied, so clamping does not
                // drift. For width 200, anchor 500 and pointer 530, the width becomes 230 and the
                // anchor 530. For width 30 with a minimum of 20 and the pointer at 450, the width
                // becomes 20 and the anchor 490.
                m_resizeStart = Pos2i(m_resizeStart.x + w - r.getWidth(), m_resizeStart.y + h - r.getHeight());
                if (w != r.getWidth() || h != r.getHeight()) {
                    this->setRelativePosition(Rect2i(r.upperLeft, Size2i(w, h)));
                    raiseToParent(EGET_RESIZED);
                }
                return true;
            }
            if (m_dragging) {
                move(at.x - m_dragStart.x, at.y - m_dragStart.y);
                m_dragStart = at;
                return true;
            }
            // A plain move with no drag or resize is left unhandled.
            return false;
        case EMK_LEFT_RELEASED:
            stopDragging();
            m_environment->removeFocus(this);
            // A release with more than one click locks a lockable frame.
            if (event.mouse.clicks > 1 && m_lockable)
                setLocked(true);
            return true;
        default:
            break;
        }
    }
    return TGUIWindow<IGUIDetachableFrame>::OnEvent(event);
}

void CGUIDetachableFrame::draw() {
    if (!m_visible)
        return;
    // Fading is checked only while drawing. It triggers once more than m_fadeTime milliseconds
    // have passed since the last mouse move.
    if (m_fadeable && !m_faded && nowMs(m_environment) - m_lastActivity > uint32_t(m_fadeTime)) {
        m_faded = true;
        applyButtonVisibility();
    }
    reportDraw(EGDR_BEFORE_CHILDREN);
    drawFrame();
    if (m_resizable) {
        video::ISpritePackage* package = skinOf(m_environment) ? skinOf(m_environment)->getSpritePackage() : nullptr;
        // The grip sprite is created on the first draw that finds a skin sprite package. It is
        // kept until the destructor releases it.
        if (!m_grip && package)
            m_grip = package->createStateByName("SizeDragHandle");
        drawState(m_grip, getGripRect().upperLeft, &m_clipRect);
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
