/*
 * Declares the GUI environment: the interface overrides for input, drawing, focus, fonts and
 * element factories, plus the private state they share. The root, hover parent, skin, focus,
 * hovered element, cached fonts and the non-null services given to the constructor each hold a
 * reference, released in the destructor. m_drawing and m_deferredRemovals let element removal wait
 * until the outermost drawAll has finished drawing.
 */
#pragma once
#include <utility>
#include <vector>

#include "gui/CGUIRoot.h"
#include "io/CFileStamps.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIHoverParent.h"

namespace brindle::gui {

using namespace kiln::gui;
using kiln::Pos2i;
using kiln::Rect2i;
using kiln::Size2i;
using kiln::stringc;
using kiln::stringw;

class CGUIEnvironment : public IGUIEnvironment {
public:
    // Grabs what it is given; any of them may be null (no driver: nothing is drawn).
    CGUIEnvironment(kiln::io::IFileSystem* fileSystem, kiln::video::IVideoDriver* driver, kiln::IOSOperator* os,
                    kiln::ITimer* timer);
    ~CGUIEnvironment() override;

    // Events sent to the environment as a receiver take the same path as postEventFromUser.
    bool OnEvent(const kiln::event::SEvent& event) override { return postEventFromUser(event); }
    void setUserEventReceiver(kiln::event::IEventReceiver* receiver) override;

    void clear() override;
    void drawAll() override;
    bool setFocus(IGUIElement* element) override;
    bool removeFocus(IGUIElement* element) override;
    // Null is never reported as focused.
    bool hasFocus(const IGUIElement* element) const override { return element && element == m_focus; }
    kiln::video::IVideoDriver* getVideoDriver() const override { return m_driver; }
    bool postEventFromUser(const kiln::event::SEvent& event) override;
    IGUISkin* getSkin() const override { return m_skin; }
    IGUIFont* getFont(const stringc& fileName) override;
    int32_t dropChangedFiles() override;
    IGUIFont* getBuiltInFont() const override;
    Pos2i getMousePosition() const override { return m_mouse; }
    IGUIElement* getRootGUIElement() override { return m_root; }
    IGUIElement* getHoverParent() override { return m_hoverParent; }

    IGUIModalScreen* addModalScreen(IGUIElement* parent) override;
    IGUIButton* addButton(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) override;
    IGUIButton* addTextButton(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) override;
    IGUIWindow* addWindow(const Rect2i& rect, bool modal, const stringw& text, IGUIElement* parent,
                          int32_t id) override;
    IGUIWindow* addFrame(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIDetachableFrame* addDetachableFrame(const Rect2i& rect, IGUIElement* parent, int32_t id, int32_t fadeTimeMs,
                                            bool lockable, bool hideable) override;
    IGUILayout* addLayout(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIElement* addToolTip(IGUIElement* element, const stringw& text) override;
    IGUIWindow* addMessageBox(const stringw& caption, const stringw& text, bool modal, int32_t flags,
                              IGUIElement* parent, int32_t id) override;
    IGUIScrollBar* addScrollBar(bool horizontal, const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIElement* addImage(kiln::video::ITexture* texture, const Pos2i& position, bool useAlpha, IGUIElement* parent,
                          int32_t id) override;
    IGUICheckBox* addCheckBox(bool checked, const Rect2i& rect, IGUIElement* parent, int32_t id,
                              const stringw& text) override;
    IGUIRadioList* addRadioList(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIListBox* addListBox(const Rect2i& rect, IGUIElement* parent, int32_t id, bool drawBackground) override;
    IGUIElement* addMeshViewer(const Rect2i& rect, IGUIElement* parent, int32_t id, const stringw& text) override;
    IGUIElement* addFileOpenDialog(const stringw& title, bool modal, IGUIElement* parent, int32_t id) override;
    IGUIStaticText* addLabel(const stringw& text, const Pos2i& position, IGUIFont* font, IGUIElement* parent,
                             int32_t id) override;
    IGUIStaticText* addParagraph(const stringw& text, const Pos2i& position, int32_t width, IGUIFont* font,
                                 IGUIElement* parent, int32_t id) override;
    IGUIStaticText* addStaticText(const stringw& text, const Rect2i& rect, bool border, bool wordWrap,
                                  IGUIElement* parent, int32_t id, bool fillBackground) override;
    IGUIEditBox* addEditBox(const stringw& text, const Rect2i& rect, bool border, IGUIElement* parent,
                            int32_t id) override;
    IGUIElement* addInOutFader(const Rect2i* rect, IGUIElement* parent, int32_t id) override;
    IGUITabControl* addTabControl(const Rect2i& rect, IGUIElement* parent, bool fillBackground, bool border,
                                  int32_t id) override;
    IGUITabButtonRow* addTabButtonRow(const Pos2i& position, int32_t width, IGUIElement* parent, int32_t id) override;
    IGUITab* addTab(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIElement* addContextMenu(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIElement* addMenu(IGUIElement* parent, int32_t id) override;
    IGUIElement* addToolBar(IGUIElement* parent, int32_t id) override;
    IGUIComboBox* addComboBox(const Rect2i& rect, IGUIElement* parent, int32_t id) override;
    IGUIElement* addPopupMenu(const stringw& title, const Pos2i& position, int32_t width, IGUIElement* parent,
                              int32_t id) override;
    IGUIClickArea* addClickArea(const Rect2i& rect, IGUIElement* parent, int32_t id) override;

    IGUIElement* getFocus() const override { return m_focus; }
    IGUIElement* getHovered() const override { return m_hovered; }
    kiln::ITimer* getTimer() const override { return m_timer; }
    kiln::IOSOperator* getOSOperator() const override { return m_os; }
    kiln::io::IFileSystem* getFileSystem() const override { return m_fileSystem; }
    // True from the start of the outermost drawAll until its tree and tooltip are drawn.
    bool isDrawing() const override { return m_drawing; }
    void deferRemoval(IGUIElement* element) override;
    void removeFocusWithin(IGUIElement* element) override;

private:
    // A null parent means the root.
    IGUIElement* parentOr(IGUIElement* parent) { return parent ? parent : m_root; }
    // Hands the factory's reference to the parent (which holds its own) and returns the element.
    template <class T>
    T* adopt(T* element) {
        // After this the parent's reference is the only one, so the caller does not own the
        // returned pointer.
        if (element)
            element->drop();
        return element;
    }
    void updateHoveredElement(const Pos2i& point);
    void placeToolTip(IGUIElement* toolTip, const IGUIElement* owner);
    Size2i screenSize() const;
    // Removes what was asked to go while the tree was being drawn.
    void runDeferredRemovals();
    // The focused element when it can no longer take input (hidden or disabled itself or
    // through an ancestor, or out of the tree) loses the focus; true when there is still one.
    bool focusCanTakeInput();

    // Holds a reference; drawAll keeps it sized to the screen.
    CGUIRoot* m_root = nullptr;
    // Pairs of lower-cased name and font, kept sorted by name for getFont's binary search, with
    // one reference per font.
    std::vector<std::pair<stringc, IGUIFont*>> m_fonts;
    kiln::video::IVideoDriver* m_driver = nullptr;
    // Holds a reference while set; updateHoveredElement replaces it.
    IGUIElement* m_hovered = nullptr;
    // Holds a reference while set, taken in setFocus and dropped in removeFocus.
    IGUIElement* m_focus = nullptr;
    IGUISkin* m_skin = nullptr;
    kiln::io::IFileSystem* m_fileSystem = nullptr;
    // Tracks the file each cached font came from, for dropChangedFiles.
    kiln::io::CFileStamps m_fontFiles; // by font cache key
    // Not grabbed. It hears FOCUS_LOST with the element that lost the focus as caller.
    kiln::event::IEventReceiver* m_userReceiver = nullptr;
    kiln::IOSOperator* m_os = nullptr;
    kiln::ITimer* m_timer = nullptr;
    // Last pointer position from a non-wheel mouse event; wheel events are placed there.
    Pos2i m_mouse;
    // Layer holding tooltips, drawn after the root.
    IGUIHoverParent* m_hoverParent = nullptr;
    // Set and cleared only by the outermost drawAll.
    bool m_drawing = false;
    // Each holds one reference until it is removed.
    std::vector<IGUIElement*> m_deferredRemovals;
};

} // namespace brindle::gui
