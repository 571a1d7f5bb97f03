// Kinds not built yet: their factories report failure (null).
#include "gui/CGUIEnvironment.h"

namespace brindle::gui {
using namespace kiln;
// Every factory here ignores its arguments and returns null without creating an element or a modal
// screen, so callers must check the result before using it.
IGUIDetachableFrame* CGUIEnvironment::addDetachableFrame(const Rect2i&, IGUIElement*, int32_t, int32_t, bool, bool) { return nullptr; }
IGUIWindow* CGUIEnvironment::addMessageBox(const stringw&, const stringw&, bool, int32_t, IGUIElement*, int32_t) { return nullptr; }
IGUIElement* CGUIEnvironment::addImage(video::ITexture*, const Pos2i&, bool, IGUIElement*, int32_t) { return nullptr; }
IGUIElement* CGUIEnvironment::addMeshViewer(const Rect2i&, IGUIElement*, int32_t, const stringw&) { return nullptr; }
IGUIElement* CGUIEnvironment::addFileOpenDialog(const stringw&, bool, IGUIElement*, int32_t) { return nullptr; }
// A null rectangle and a given one both yield null.
IGUIElement* CGUIEnvironment::addInOutFader(const Rect2i*, IGUIElement*, int32_t) { return nullptr; }
IGUITabControl* CGUIEnvironment::addTabControl(const Rect2i&, IGUIElement*, bool, bool, int32_t) { return nullptr; }
IGUITabButtonRow* CGUIEnvironment::addTabButtonRow(const Pos2i&, int32_t, IGUIElement*, int32_t) { return nullptr; }
IGUITab* CGUIEnvironment::addTab(const Rect2i&, IGUIElement*, int32_t) { return nullptr; }
IGUIElement* CGUIEnvironment::addContextMenu(const Rect2i&, IGUIElement*, int32_t) { return nullptr; }
IGUIElement* CGUIEnvironment::addMenu(IGUIElement*, int32_t) { return nullptr; }
IGUIElement* CGUIEnvironment::addToolBar(IGUIElement*, int32_t) { return nullptr; }
IGUIComboBox* CGUIEnvironment::addComboBox(const Rect2i&, IGUIElement*, int32_t) { return nullptr; }
// Popup menus report failure the same way as the other kinds above, and nothing is attached to the
// parent.
IGUIElement* CGUIEnvironment::addPopupMenu(const stringw&, const Pos2i&, int32_t, IGUIElement*, int32_t) { return nullptr; }
} // namespace brindle::gui
