/*
 * A skinned button whose single m_state drives both its drawing and its clicks; the public setters
 * change that state or the look without raising events, except fakeButtonClick.
 */
#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/IGUIButton.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUIButton : public IGUIButton {
public:
    CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
               const kiln::stringc& prefix = "Button", int32_t type = EGUIET_BUTTON);
    ~CGUIButton() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    kiln::Size2i getPreferredSize() const override;

    void setFont(IGUIFont* font) override;
    void setOverrideColor(kiln::video::ArgbColor color) override { m_overrideColor = color; }
    void enableOverrideColor(bool enable) override { m_useOverride = enable; }
    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix, bool takeSize) override;
    void setIsPushButton(bool push) override { m_push = push; }
    bool isPushButton() const override { return m_push; }
    // Unpressing sets Normal, never Highlighted.
    void setPressed(bool pressed) override { m_state = pressed ? EBS_PRESSED : EBS_NORMAL; }
    bool isPressed() const override { return m_state == EBS_PRESSED; }
    void fakeButtonClick() override { raiseToParent(EGET_CLICKED); }
    // Disabled wins over m_state without changing it.
    int32_t getButtonState() const override { return isEnabled() ? m_state : int32_t(EBS_DISABLED); }

protected:
    bool onMouse(const kiln::event::SEvent& event);
    bool onKey(const kiln::event::SEvent& event);

    int32_t m_state = EBS_NORMAL;
    // Push buttons stay Pressed after a click until the next one.
    bool m_push = false;
    kiln::video::ArgbColor m_overrideColor = 0xFFFFFFFF;
    // draw uses m_overrideColor for the caption only when this is set.
    bool m_useOverride = false;
    // Held through setHeldFont; null lets fontOf choose the font.
    IGUIFont* m_font = nullptr;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
