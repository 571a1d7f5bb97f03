#pragma once
#include <vector>

#include "io/IReadFile.h"
#include "video/IVideoDriver.h"
#include "video/content/IGUIFont.h"

namespace brindle::gui {

// An image font: one texture in which each glyph is a rectangle marked by an upper-left and a
// lower-right corner pixel of two marker colours; glyph i is code point 32 + i. The first three
// texels of row 0 give the marker colours and the background.
class CGUIFont : public kiln::gui::IGUIFont {
public:
    // Grabs the driver.
    explicit CGUIFont(kiln::video::IVideoDriver* driver);
    ~CGUIFont() override;

    // Finds the glyphs and makes markers and background transparent (in the texture itself).
    bool load(kiln::video::ITexture* texture);
    // The driver's cached texture of the file or name, then load(texture).
    bool load(kiln::io::IReadFile* file);
    bool load(const kiln::stringc& fileName);

    void draw(const char16_t* text, const kiln::Rect2i& position, kiln::video::ArgbColor color, int hAlign = 0,
              int vAlign = 0, const kiln::Rect2i* clip = nullptr) override;
    kiln::Size2i getDimension(const char16_t* text) override;
    int32_t getCharacterFromPos(const char16_t* text, int32_t x) override;
    void setCodeColor(kiln::video::ArgbColor) override {}
    kiln::video::ArgbColor getLastColor() const override { return 0xFFFFFFFF; }

    const std::vector<kiln::Rect2i>& getGlyphs() const { return m_glyphs; }
    int32_t getReplacementGlyph() const { return m_replacement; }
    // The glyph index drawn for a code point.
    int32_t getGlyphIndex(char16_t c) const;
    kiln::video::ITexture* getTexture() const { return m_texture; }

private:
    kiln::video::IVideoDriver* m_driver;
    kiln::video::ITexture* m_texture = nullptr;
    std::vector<kiln::Rect2i> m_glyphs;
    int32_t m_replacement = 0;
};

} // namespace brindle::gui
