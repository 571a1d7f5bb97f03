/*
 * Declares a check box that keeps its own checked, pressed and hovered flags and a font, and hands
 * its skin animations to a CGUISkinStates member. setChecked only stores the flag and does not go
 * through toggle, so a parent is not notified by it.
 */
#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/IGUICheckBox.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUICheckBox : public IGUICheckBox {
public:
    CGUICheckBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                 bool checked, const kiln::stringc& prefix = "Checkbox");
    ~CGUICheckBox() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    kiln::Size2i getPreferredSize() const override;

    void setChecked(bool checked) override { m_checked = checked; }
    bool isChecked() const override { return m_checked; }
    void setFont(IGUIFont* font) override;
    // The stored color takes effect only together with m_useOverride, so both are set here in one
    // step.
    void setOverrideColor(kiln::video::ArgbColor color) override {
        m_overrideColor = color;
        m_useOverride = true;
    }
    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix) override {
        m_states.setAnimations(package, prefix);
    }

private:
    // Flips the state and tells the parent (kind 8).
    void toggle();
    bool m_checked = false;
    bool m_pressed = false;
    bool m_hovered = false;
    kiln::video::ArgbColor m_overrideColor = 0xFF000000;
    // Decides whether m_overrideColor is used. It starts false, so the default color in
    // m_overrideColor counts only after setOverrideColor.
    bool m_useOverride = false;
    IGUIFont* m_font = nullptr;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
