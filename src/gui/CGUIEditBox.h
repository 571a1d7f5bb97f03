/*
 * Declares the single-line edit box. The public overrides form the IGUIEditBox interface, and most
 * are one-line accessors over the fields. The private helpers split key and mouse handling,
 * editing, scrolling and hit testing. Every position here is a character index into the stored
 * text.
 */
#pragma once
#include "gui/CGUISkinStates.h"
#include "gui/CLineHeight.h"
#include "gui/IGUIEditBox.h"

namespace brindle::gui {

using namespace kiln::gui;

class CGUIEditBox : public IGUIEditBox {
public:
    CGUIEditBox(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                const kiln::stringw& text, bool border = true);
    ~CGUIEditBox() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void setText(const kiln::stringw& text) override;

    void setFont(IGUIFont* font) override;
    // Setting a colour also turns it on. enableOverrideColor can switch it off without losing it.
    void setOverrideColor(kiln::video::ArgbColor color) override {
        m_overrideColor = color;
        m_useOverride = true;
    }
    void enableOverrideColor(bool enable) override { m_useOverride = enable; }
    void setMaxLength(int32_t length) override;
    int32_t getMaxLength() const override { return m_maxLength; }
    // Only the drawn text is masked; m_text keeps the real characters.
    void setPasswordBox(bool on) override { m_password = on; }
    bool isPasswordBox() const override { return m_password; }
    void setFocus() override;
    // Id of the button clicked when Enter is pressed; -1 means none.
    void setAssociatedButton(int32_t id) override { m_buttonId = id; }
    int32_t getAssociatedButton() const override { return m_buttonId; }
    void setAnimations(kiln::video::ISpritePackage* package, const kiln::stringc& prefix) override;
    int32_t getCaret() const override { return m_caret; }
    int32_t getSelectionStart() const override { return m_selStart; }
    int32_t getSelectionEnd() const override { return m_selEnd; }
    int32_t getFirstVisibleChar() const override { return m_firstVisible; }

private:
    bool onKey(const kiln::event::SEvent::Key& key);
    bool onMouse(const kiln::event::SEvent::Mouse& mouse);
    bool hasSelection() const { return m_selStart != m_selEnd; }
    // Removes the selection; the caret goes to its start.
    void deleteSelection();
    void insert(const kiln::stringw& text);
    void focusNextEditBox();
    // Character index under screen x.
    int32_t characterAt(int32_t x) const;
    void scrollToCaret();
    kiln::stringw shownText() const;
    // Records that the current key changed the text. OnEvent resets and reads the flag around each
    // onKey call.
    void changed() { m_changed = true; }

    int32_t m_caret = 0;
    int32_t m_selStart = 0, m_selEnd = 0;
    // Index of the first character drawn at the left of the text area; scrollToCaret moves it.
    int32_t m_firstVisible = 0;
    // 0 means no length limit.
    int32_t m_maxLength = 0;
    bool m_password = false;
    // True from a press inside the focused box until the release or a lost focus.
    bool m_mouseSelecting = false;
    // Time in ms of the last edit, focus or key press; the caret blink is phased from it.
    uint32_t m_lastEdit = 0;
    kiln::video::ArgbColor m_overrideColor = 0xFF000000;
    bool m_useOverride = false;
    IGUIFont* m_font = nullptr;
    int32_t m_buttonId = -1;
    bool m_border = true;
    bool m_changed = false;
    // Skin parts Background, Left and Right, indexed by the EEditParts values.
    CGUISkinStates m_states;
    CLineHeight m_lineHeight;
};

} // namespace brindle::gui
