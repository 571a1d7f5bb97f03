#pragma once
#include "core/Math2D.h"
#include "core/Strings.h"
#include "device/DeviceServices.h"

namespace kiln {
class ITimer;
class IOSOperator;
} // namespace kiln
namespace kiln::io {
class IFileSystem;
}
namespace kiln::video {
class IVideoDriver;
class ITexture;
} // namespace kiln::video

namespace kiln::gui {

class IGUIElement;
class IGUIFont;
class IGUISkin;
class IGUILayout;
class IGUIButton;
class IGUIWindow;
class IGUIModalScreen;
class IGUIDetachableFrame;
class IGUIScrollBar;
class IGUICheckBox;
class IGUIRadioList;
class IGUIListBox;
class IGUIStaticText;
class IGUIEditBox;
class IGUITabControl;
class IGUITabButtonRow;
class IGUITab;
class IGUIComboBox;
class IGUIClickArea;

// Message box buttons (flags of addMessageBox).
enum EMessageBoxFlag : int32_t {
    EMBF_OK = 1,
    EMBF_CANCEL = 2,
    EMBF_YES = 4,
    EMBF_NO = 8,
};

// The GUI: a tree of elements under a root that covers the screen, a skin, a font cache, the
// focused and the hovered element, and a layer for tooltips. It sees every input event before
// the game. Factories create elements under the given parent (the root when null); the parent
// holds the only reference, so the caller keeps none.
class IGUIEnvironment : public IDeviceGUIEnvironment {
public:
    // Drops every child of the root.
    virtual void clear() = 0;
    virtual void drawAll() = 0;
    virtual bool setFocus(IGUIElement* element) = 0;
    virtual bool removeFocus(IGUIElement* element) = 0;
    virtual bool hasFocus(const IGUIElement* element) const = 0;
    virtual video::IVideoDriver* getVideoDriver() const = 0;
    virtual bool postEventFromUser(const event::SEvent& event) = 0;
    // setUserEventReceiver(receiver) is declared by IDeviceGUIEnvironment.
    virtual IGUISkin* getSkin() const = 0;
    // Cached by lower-cased name; null when the font cannot be loaded.
    virtual IGUIFont* getFont(const stringc& fileName) = 0;
    // Removes from the font cache every font whose file changed on disk since it was loaded
    // (a restart of the scripts calls it after the video driver's own); returns how many.
    virtual int32_t dropChangedFiles() { return 0; }
    // The first font of the cache, or null.
    virtual IGUIFont* getBuiltInFont() const = 0;
    virtual Pos2i getMousePosition() const = 0;
    virtual IGUIElement* getRootGUIElement() = 0;
    virtual IGUIElement* getHoverParent() = 0;

    virtual IGUIModalScreen* addModalScreen(IGUIElement* parent = nullptr) = 0;
    virtual IGUIButton* addButton(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1,
                                  const stringw& text = u"") = 0;
    virtual IGUIButton* addTextButton(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1,
                                      const stringw& text = u"") = 0;
    // With modal set the window goes into a new modal screen under parent.
    virtual IGUIWindow* addWindow(const Rect2i& rect, bool modal = false, const stringw& text = u"",
                                  IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIWindow* addFrame(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIDetachableFrame* addDetachableFrame(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1,
                                                    int32_t fadeTimeMs = 500, bool lockable = true,
                                                    bool hideable = true) = 0;
    // A plain layout; created with no-clip set.
    virtual IGUILayout* addLayout(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    // A frame with the text in the tooltip layer, made element's tooltip.
    virtual IGUIElement* addToolTip(IGUIElement* element, const stringw& text) = 0;
    virtual IGUIWindow* addMessageBox(const stringw& caption, const stringw& text, bool modal = true,
                                      int32_t flags = EMBF_OK, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIScrollBar* addScrollBar(bool horizontal, const Rect2i& rect, IGUIElement* parent = nullptr,
                                        int32_t id = -1) = 0;
    virtual IGUIElement* addImage(video::ITexture* texture, const Pos2i& position, bool useAlpha = true,
                                  IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUICheckBox* addCheckBox(bool checked, const Rect2i& rect, IGUIElement* parent = nullptr,
                                      int32_t id = -1, const stringw& text = u"") = 0;
    virtual IGUIRadioList* addRadioList(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIListBox* addListBox(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1,
                                    bool drawBackground = false) = 0;
    virtual IGUIElement* addMeshViewer(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1,
                                       const stringw& text = u"") = 0;
    virtual IGUIElement* addFileOpenDialog(const stringw& title = u"", bool modal = true,
                                           IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    // One line of text at position, sized to the text in font (the skin's font when null).
    virtual IGUIStaticText* addLabel(const stringw& text, const Pos2i& position, IGUIFont* font = nullptr,
                                     IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    // Word-wrapped text of the given width, as high as its wrapped lines.
    virtual IGUIStaticText* addParagraph(const stringw& text, const Pos2i& position, int32_t width,
                                         IGUIFont* font = nullptr, IGUIElement* parent = nullptr,
                                         int32_t id = -1) = 0;
    virtual IGUIStaticText* addStaticText(const stringw& text, const Rect2i& rect, bool border = false,
                                          bool wordWrap = true, IGUIElement* parent = nullptr, int32_t id = -1,
                                          bool fillBackground = false) = 0;
    virtual IGUIEditBox* addEditBox(const stringw& text, const Rect2i& rect, bool border = true,
                                    IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIElement* addInOutFader(const Rect2i* rect = nullptr, IGUIElement* parent = nullptr,
                                       int32_t id = -1) = 0;
    virtual IGUITabControl* addTabControl(const Rect2i& rect, IGUIElement* parent = nullptr,
                                          bool fillBackground = false, bool border = true, int32_t id = -1) = 0;
    virtual IGUITabButtonRow* addTabButtonRow(const Pos2i& position, int32_t width, IGUIElement* parent = nullptr,
                                              int32_t id = -1) = 0;
    virtual IGUITab* addTab(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIElement* addContextMenu(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    // A menu bar across the top of parent.
    virtual IGUIElement* addMenu(IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIElement* addToolBar(IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIComboBox* addComboBox(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIElement* addPopupMenu(const stringw& title, const Pos2i& position, int32_t width = 100,
                                      IGUIElement* parent = nullptr, int32_t id = -1) = 0;
    virtual IGUIClickArea* addClickArea(const Rect2i& rect, IGUIElement* parent = nullptr, int32_t id = -1) = 0;

    // Beyond the slots: what elements need from the device.
    virtual IGUIElement* getFocus() const = 0;
    virtual IGUIElement* getHovered() const = 0;
    virtual ITimer* getTimer() const = 0;
    virtual IOSOperator* getOSOperator() const = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
    // While drawAll walks the tree, an element that asks to be removed (a draw report's
    // callback removing its own component or an ancestor) stays in the tree until the walk is
    // over: the walk still stands on it. Takes a reference until then.
    virtual bool isDrawing() const = 0;
    virtual void deferRemoval(IGUIElement* element) = 0;
    // Takes the focus away when it lies on element or anywhere below it (the element is being
    // hidden, disabled or removed).
    virtual void removeFocusWithin(IGUIElement* element) = 0;

    // The skin and the video driver without a virtual call: every element asks for them every
    // frame. Both stay the same for the environment's whole life.
    IGUISkin* skin() const { return m_frameSkin; }
    video::IVideoDriver* driver() const { return m_frameDriver; }

protected:
    // Set once by the implementation, to what getSkin and getVideoDriver return.
    IGUISkin* m_frameSkin = nullptr;
    video::IVideoDriver* m_frameDriver = nullptr;
};

} // namespace kiln::gui
