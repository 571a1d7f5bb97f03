/*
 * Declares the detachable frame implemented in CGUIDetachableFrame.cpp, built on TGUIWindow. An
 * open menu is reached through m_menuHolder, the root child that forwards its events here, and
 * m_menu inside it. openMenu sets both, and both are cleared when the menu reports it closed,
 * after which the holder waits in m_closedHolder. The hideable, menu-visible and faded flags
 * together decide which corner buttons show.
 */
#pragma once
#include <vector>

#include "gui/CGUIWindow.h"
#include "gui/IGUIDetachableFrame.h"

namespace kiln::video {
class ISpriteAnimationState;
}

namespace brindle::gui {

class CGUIContextMenu;

class CGUIDetachableFrame : public TGUIWindow<IGUIDetachableFrame> {
public:
    CGUIDetachableFrame(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                        int32_t fadeTimeMs, bool lockable, bool hideable);
    ~CGUIDetachableFrame() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;

    void setPopupMenuTitleFont(IGUIFont* font) override { m_titleFont = font; }
    void setPopupMenuItemsFont(IGUIFont* font) override { m_itemFont = font; }
    void addMenuOption(const kiln::stringw& text, int32_t number) override { m_options.push_back({text, number}); }
    void setResizable(bool resizable, int32_t minWidth, int32_t minHeight) override;
    void setLocked(bool locked) override;
    bool isLocked() const override { return m_locked; }
    void setFadeable(bool fadeable) override;
    void setLockable(bool lockable) override;
    bool isLockable() const override { return m_lockable; }
    void setHideable(bool hideable) override;
    void setMenuVisible(bool visible) override;
    void stopDragging() override { m_dragging = m_resizing = false; }
    bool isDragging() const override { return m_dragging; }
    bool isResizing() const { return m_resizing; }
    // Null whenever no menu is open.
    CGUIContextMenu* getOpenMenu() const { return m_menu; }
    IGUIButton* getMenuButton() const;
    kiln::Rect2i getGripRect() const;
    // Whether the frame's buttons are faded out for lack of activity.
    bool isFaded() const { return m_faded; }

private:
    void openMenu();
    void placeButtons();
    void applyButtonVisibility();

    // An extra menu entry. These are listed after the lock item, in the order added.
    struct SOption {
        kiln::stringw text;
        int32_t number;
    };
    void dropMenuHolder();

    CGUIButton* m_menuButton = nullptr;
    CGUIButton* m_hideButton = nullptr;
    IGUIElement* m_menuHolder = nullptr; // root child holding the open menu; forwards its events here
    IGUIElement* m_closedHolder = nullptr; // a holder waiting to leave the tree
    std::vector<SOption> m_options;
    CGUIContextMenu* m_menu = nullptr; // open menu, a root child; cleared when it closes
    IGUIFont* m_titleFont = nullptr;
    IGUIFont* m_itemFont = nullptr;
    // m_lockable, m_locked and m_hideable have no defaults and are set by the constructor.
    bool m_lockable, m_locked, m_fadeable = true, m_hideable, m_menuVisible = true;
    bool m_resizable = false, m_resizing = false, m_faded = false;
    kiln::Size2i m_minSize{20, 20};
    // The pointer position that matches the current size. It moves only by the size change
    // actually applied.
    kiln::Pos2i m_resizeStart;
    // Idle milliseconds before the buttons fade, never negative.
    int32_t m_fadeTime;
    // Time of the last mouse move, compared with nowMs in draw.
    uint32_t m_lastActivity = 0;
    kiln::video::ISpriteAnimationState* m_grip = nullptr;
};

} // namespace brindle::gui
