#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/IGUIDetachableFrame.h"
#include "gui/IGUIWindow.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIButton;

// A window or frame over the interface it implements (IGUIWindow, or one derived from it such as
// the detachable frame's); instantiated for those two in CGUIWindow.cpp.
template <class Interface>
class TGUIWindow : public Interface {
public:
    TGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
               bool frame, int32_t type = EGUIET_WINDOW);

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    kiln::Rect2i getClientRect() const override;
    void updateAbsolutePosition() override;

    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix) override;
    bool isFrame() const override { return m_frame; }
    IGUIButton* getCloseButton() const override;

protected:
    using Interface::m_absoluteRect;
    using Interface::m_clipRect;
    using Interface::m_environment;
    using Interface::m_parent;
    using Interface::m_relativeRect;
    using Interface::m_text;
    using Interface::m_visible;
    using Interface::drawChildren;
    using Interface::isEnabled;
    using Interface::move;
    using Interface::raiseToParent;
    using Interface::reportDraw;
    using Interface::setVisible;

    // Title bar height (0 for frames) and the border widths from the pictures.
    int32_t titleHeight() const;
    void drawFrame();
    void placeCloseButton();

    bool m_frame;
    bool m_dragging = false;
    kiln::Pos2i m_dragStart;
    CGUIButton* m_close = nullptr;
    CGUISkinStates m_states;
};

using CGUIWindow = TGUIWindow<IGUIWindow>;
extern template class TGUIWindow<IGUIWindow>;
extern template class TGUIWindow<IGUIDetachableFrame>;

} // namespace brindle::gui
