/*
 * Declares the concrete skin. It keeps colours, sizes and default texts in arrays sized by the
 * SKIN_*_COUNT constants, together with a held font and a sprite package pointer; the
 * implementation bounds-checks every index and derives some sizes from the package.
 */
#pragma once
#include "gui/IGUISkin.h"
#include "video/content/IGUIFont.h"

namespace brindle::gui {

class CGUISkin : public kiln::gui::IGUISkin {
public:
    // Starts with the default colours, sizes and texts; grabs the font (may be null).
    explicit CGUISkin(kiln::gui::IGUIFont* font = nullptr);
    ~CGUISkin() override;

    kiln::video::ArgbColor getColor(int32_t index) const override;
    void setColor(int32_t index, kiln::video::ArgbColor color) override;
    int32_t getSize(int32_t index) const override;
    const kiln::stringw& getDefaultText(int32_t index) const override;
    void setDefaultText(int32_t index, const kiln::stringw& text) override;
    void setSize(int32_t index, int32_t size) override;
    kiln::gui::IGUIFont* getFont() const override { return m_font; }
    void setFont(kiln::gui::IGUIFont* font) override;
    kiln::video::ISpritePackage* getSpritePackage() const override { return m_package; }
    void setSpritePackage(kiln::video::ISpritePackage* package) override;

private:
    kiln::video::ArgbColor m_colors[kiln::gui::SKIN_COLOR_COUNT];
    int32_t m_sizes[kiln::gui::SKIN_SIZE_COUNT];
    // Held with a grab, and dropped when replaced in setFont and in the destructor.
    kiln::gui::IGUIFont* m_font = nullptr;
    kiln::stringw m_texts[kiln::gui::SKIN_TEXT_COUNT];
    // Not grabbed; getSpritePackage returns it exactly as it was set.
    kiln::video::ISpritePackage* m_package = nullptr;
};

} // namespace brindle::gui
