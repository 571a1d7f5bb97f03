#pragma once
#include <vector>

#include "video/IVideoDriver.h"
#include "video/content/IGUIFont.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace brindle::gui {

// A sprite-package font (".fnt"): each state is a glyph whose name is its decimal code point.
// Glyph states are created on first use. Texts may carry colour codes: '#' followed by a digit
// or 'o' takes no space and switches the colour.
class CUnicodeFont : public kiln::gui::IGUIFont {
public:
    static constexpr size_t BUCKET_COUNT = 1999;

    // Grabs the driver.
    explicit CUnicodeFont(kiln::video::IVideoDriver* driver);
    ~CUnicodeFont() override;

    // The package through the driver's cache (with state tracking), then one glyph entry per
    // state name. Fails when the package cannot be had.
    bool load(const kiln::stringc& fileName);

    void draw(const char16_t* text, const kiln::Rect2i& position, kiln::video::ArgbColor color, int hAlign = 0,
              int vAlign = 0, const kiln::Rect2i* clip = nullptr) override;
    kiln::Size2i getDimension(const char16_t* text) override;
    int32_t getCharacterFromPos(const char16_t* text, int32_t x) override;
    void setCodeColor(kiln::video::ArgbColor color) override {
        m_codeColor = color;
        m_codeColorSet = true;
    }
    kiln::video::ArgbColor getLastColor() const override { return m_lastColor; }

    int32_t getLineHeight() const { return m_lineHeight; }
    int32_t getDefaultAdvance() const { return m_defaultAdvance; }
    // The advance of a code point: its glyph's width, or the default advance.
    int32_t getAdvance(char16_t c);
    kiln::video::ISpritePackage* getPackage() const { return m_package; }

    // The colour a code character selects ('0'..'9', 'o'), or false when c makes no code.
    bool codeColor(char16_t c, kiln::video::ArgbColor drawColor, kiln::video::ArgbColor& out) const;

private:
    struct SGlyph {
        int32_t codePoint;
        int32_t width = 0;
        int32_t height = 0;
        kiln::video::ISpriteAnimationState* state = nullptr;
    };
    SGlyph* findGlyph(char16_t c);

    kiln::video::IVideoDriver* m_driver;
    kiln::video::ISpritePackage* m_package = nullptr; // grabbed: glyph states need it alive
    std::vector<std::vector<SGlyph>> m_buckets;
    int32_t m_lineHeight = 0;
    int32_t m_defaultAdvance = 0;
    // Until someone sets a code colour, #o goes back to the colour the text is drawn with (a
    // code colour of 0 would hide the rest of the text).
    kiln::video::ArgbColor m_codeColor = 0;
    bool m_codeColorSet = false;
    kiln::video::ArgbColor m_lastColor = 0xFFFFFFFF;
};

} // namespace brindle::gui
