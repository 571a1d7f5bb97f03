// Factories of the composite kinds: frames with options, message boxes, tabs, menus, the
// file-open dialog and the picture kinds.
#include <algorithm>

#include "gui/CGUIComboBox.h"
#include "gui/CGUIContextMenu.h"
#include "gui/CGUIDetachableFrame.h"
#include "gui/CGUIEnvironment.h"
#include "gui/CGUIFileOpenDialog.h"
#include "gui/CGUIImage.h"
#include "gui/CGUIInOutFader.h"
#include "gui/CGUIMenu.h"
#include "gui/CGUIMeshViewer.h"
#include "gui/CGUIMessageBox.h"
#include "gui/CGUITabButtonRow.h"
#include "gui/CGUITabControl.h"
#include "gui/CGUIToolBar.h"
#include "gui/GUIElementUtil.h"
#include "gui/IGUIModalScreen.h"
#include "video/ITexture.h"

namespace brindle::gui {

using namespace kiln;

namespace {
// A rectangle of the size centred in the parent.
Rect2i centredIn(IGUIElement* parent, int32_t w, int32_t h) {
    // Centres using only the parent's size, so the result is in the parent's own coordinates. A
    // 500x200 box in an 800x600 parent gives (150,200)-(650,400), and a box wider than its parent
    // gets a negative x and overhangs both sides equally.
    const Size2i p = parent->getRelativePosition().getSize();
    const int32_t x = (p.width - w) / 2, y = (p.height - h) / 2;
    return Rect2i(x, y, x + w, y + h);
}
} // namespace

IGUIDetachableFrame* CGUIEnvironment::addDetachableFrame(const Rect2i& rect, IGUIElement* parent, int32_t id,
                                                         int32_t fadeTimeMs, bool lockable, bool hideable) {
    // The rectangle is normalised before use, and the fade time and both flags go straight to the
    // frame.
    return adopt(new CGUIDetachableFrame(this, parentOr(parent), id, normalizedRect(rect), fadeTimeMs, lockable, hideable));
}

IGUIWindow* CGUIEnvironment::addMessageBox(const stringw& caption, const stringw& text, bool modal, int32_t flags,
                                           IGUIElement* parent, int32_t id) {
    // With modal set, a modal screen is made under the requested parent and the box becomes its
    // child, so the box is centred in that screen.
    IGUIElement* owner = parentOr(parent);
    IGUIElement* screen = modal ? addModalScreen(owner) : nullptr;
    if (screen)
        owner = screen;
    const Rect2i rect = centredIn(owner, skinSize(this, EGDS_MESSAGE_BOX_WIDTH, 500), skinSize(this, EGDS_MESSAGE_BOX_HEIGHT, 200));
    auto* box = new CGUIMessageBox(this, owner, id, rect, caption, text, flags);
    // The close target is the modal screen, or null when the box is not modal.
    box->setCloseTarget(screen);
    return adopt(box);
}

IGUIElement* CGUIEnvironment::addImage(video::ITexture* texture, const Pos2i& position, bool useAlpha,
                                       IGUIElement* parent, int32_t id) {
    // The element takes the texture's image size, so a 64x32 texture at (10,10) covers
    // (10,10)-(74,42). A null texture gives a zero-size element that draws nothing.
    const Size2i size = texture ? texture->getImageSize() : Size2i(0, 0);
    auto* image = new CGUIImage(this, parentOr(parent), id, Rect2i(position, size));
    image->setImage(texture);
    image->setUseAlphaChannel(useAlpha);
    return adopt(image);
}

IGUIElement* CGUIEnvironment::addMeshViewer(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) {
    auto* viewer = new CGUIMeshViewer(this, parentOr(parent), id, normalizedRect(rect));
    viewer->setText(text);
    return adopt(viewer);
}

IGUIElement* CGUIEnvironment::addFileOpenDialog(const stringw& title, bool modal, IGUIElement* parent, int32_t id) {
    IGUIElement* owner = parentOr(parent);
    IGUIElement* screen = modal ? addModalScreen(owner) : nullptr;
    if (screen)
        owner = screen;
    // Same modal arrangement as the message box, but with a fixed 360x300 size centred in the
    // owner.
    auto* dialog = new CGUIFileOpenDialog(this, owner, id, centredIn(owner, 360, 300), title);
    dialog->setCloseTarget(screen);
    return adopt(dialog);
}

IGUIElement* CGUIEnvironment::addInOutFader(const Rect2i* rect, IGUIElement* parent, int32_t id) {
    IGUIElement* owner = parentOr(parent);
    // Without a rectangle, the fader covers the owner's whole area starting from the owner's own
    // origin.
    const Rect2i r = rect ? normalizedRect(*rect) : Rect2i(Pos2i(0, 0), owner->getRelativePosition().getSize());
    return adopt(new CGUIInOutFader(this, owner, id, r));
}

IGUITabControl* CGUIEnvironment::addTabControl(const Rect2i& rect, IGUIElement* parent, bool fillBackground,
                                               bool border, int32_t id) {
    return adopt(new CGUITabControl(this, parentOr(parent), id, normalizedRect(rect), fillBackground, border));
}

IGUITabButtonRow* CGUIEnvironment::addTabButtonRow(const Pos2i& position, int32_t width, IGUIElement* parent,
                                                   int32_t id) {
    // The row is always 28 pixels tall, and a negative width becomes 0.
    return adopt(new CGUITabButtonRow(this, parentOr(parent), id, Rect2i(position, Size2i(std::max(0, width), 28))));
}

IGUITab* CGUIEnvironment::addTab(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CGUITab(this, parentOr(parent), id, normalizedRect(rect), -1));
}

IGUIElement* CGUIEnvironment::addContextMenu(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CGUIContextMenu(this, parentOr(parent), id, normalizedRect(rect)));
}

IGUIElement* CGUIEnvironment::addMenu(IGUIElement* parent, int32_t id) {
    // Menus and toolbars take no rectangle; only the parent and the id reach their constructors.
    return adopt(new CGUIMenu(this, parentOr(parent), id));
}

IGUIElement* CGUIEnvironment::addToolBar(IGUIElement* parent, int32_t id) {
    return adopt(new CGUIToolBar(this, parentOr(parent), id));
}

IGUIComboBox* CGUIEnvironment::addComboBox(const Rect2i& rect, IGUIElement* parent, int32_t id) {
    return adopt(new CGUIComboBox(this, parentOr(parent), id, normalizedRect(rect)));
}

IGUIElement* CGUIEnvironment::addPopupMenu(const stringw& title, const Pos2i& position, int32_t width,
                                           IGUIElement* parent, int32_t id) {
    // The popup starts 1 pixel tall at the given position, with a width of at least 1, and is
    // given the title.
    return adopt(new CGUIContextMenu(this, parentOr(parent), id, Rect2i(position, Size2i(std::max(1, width), 1)), title));
}

} // namespace brindle::gui
