/*
 * Declares the static text element. The text is split into m_lines on each change, and drawing
 * reads those lines together with the alignment, colour, icon, border, background and reveal
 * settings kept in the fields below. The setters that can change line breaks (text, font, wrap
 * mode and position) are out of line so they can re-break, while the inline setters only store
 * values.
 */
#pragma once
#include "gui/CLineHeight.h"
#include "gui/IGUIStaticText.h"

namespace kiln::video {
class ISpriteAnimationState;
}

namespace brindle::gui {

using namespace kiln::gui;

class CGUIStaticText : public IGUIStaticText {
public:
    CGUIStaticText(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                   const kiln::stringw& text, bool border = false, bool wordWrap = false);
    ~CGUIStaticText() override;

    void draw() override;
    void setText(const kiln::stringw& text) override;
    void setRelativePosition(const kiln::Rect2i& rect) override;
    kiln::Size2i getPreferredSize() const override;

    void setFont(IGUIFont* font) override;
    IGUIFont* getActiveFont() const override;
    // Setting a colour also turns the override on.
    void setOverrideColor(kiln::video::ArgbColor color) override {
        m_overrideColor = color;
        m_useOverride = true;
    }
    // Turning the override off keeps the stored colour for later use.
    void enableOverrideColor(bool enable) override { m_useOverride = enable; }
    kiln::video::ArgbColor getOverrideColor() const override { return m_overrideColor; }
    void setWordWrap(bool wrap) override;
    bool isWordWrapEnabled() const override { return m_wordWrap; }
    void setTextAlignment(int32_t horizontal, int32_t vertical) override {
        m_hAlign = horizontal;
        m_vAlign = vertical;
    }
    int32_t getTextHeight() const override;
    void setParagraphIcon(kiln::video::ISpritePackage* package, const kiln::stringc& name, bool resize) override;
    void activateProgressiveReveal(bool on) override;
    int32_t getTotalProgressiveTime() const override;
    void packSize() override;
    void activateOffsetScrollingToEnsureVisibleText(bool on) override { m_scrollToEnd = on; }
    const std::vector<kiln::stringw>& getLines() const override { return m_lines; }
    void setDrawBorder(bool border) override { m_border = border; }
    void setDrawBackground(bool background) override { m_background = background; }

private:
    void breakText();
    // Width available to line i (narrower beside the icon).
    int32_t lineWidth(size_t line) const;
    int32_t iconWidth() const;
    bool besideIcon(size_t line) const;

    // After construction this always holds at least one entry; with wrapping off it holds the
    // whole text as one entry.
    std::vector<kiln::stringw> m_lines;
    bool m_wordWrap = false;
    // In draw, m_vAlign 1 centres the text and 2 aligns it to the bottom; m_hAlign is passed to
    // the font unchanged.
    int32_t m_hAlign = 0, m_vAlign = 0;
    kiln::video::ArgbColor m_overrideColor = 0xFFFFFFFF;
    bool m_useOverride = false;
    IGUIFont* m_font = nullptr;
    // Owned by this element: released when replaced and in the destructor.
    kiln::video::ISpriteAnimationState* m_icon = nullptr;
    bool m_iconRight = false;
    bool m_reveal = false;
    // The environment clock in milliseconds, taken when the reveal was switched.
    uint32_t m_revealStart = 0;
    // When the lines are taller than the element, this wins over vertical alignment.
    bool m_scrollToEnd = false;
    bool m_border = false;
    bool m_background = false;
    CLineHeight m_lineHeight;
};

} // namespace brindle::gui
