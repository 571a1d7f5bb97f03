#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/IGUIWindow.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIButton;

class CGUIWindow : public IGUIWindow {
public:
    CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
               bool frame, int32_t type = EGUIET_WINDOW);

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    kiln::Rect2i getClientRect() const override;
    void updateAbsolutePosition() override;

    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix) override;
    bool isFrame() const override { return m_frame; }
    IGUIButton* getCloseButton() const override;

protected:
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

} // namespace brindle::gui
