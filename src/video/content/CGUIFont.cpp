/*
 * Builds a bitmap font from a texture whose glyph boxes are marked by key-coloured corner pixels,
 * then measures and draws UTF-16 text with it. load locks the texture and runs the marker scan,
 * which rewrites markers and background as transparent in place. Only on success does it replace
 * the glyph list and hold the texture. Glyph i stands for character 32 + i, and draw, getDimension
 * and getCharacterFromPos each add up glyph widths from left to right.
 */
#include "video/content/CGUIFont.h"

#include "core/ILogger.h"
#include "video/content/FontLayout.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::video;

namespace {

// The marker scan over texels of one width (uint32_t for A8R8G8B8, uint16_t for A1R5G5B5).
// Returns 0 on success, 1 when a lower-right marker has no open glyph, 2 when no glyph was
// opened or none closed, 3 when fewer glyphs were closed than opened.
template <class Texel>
int scanMarkers(uint8_t* bits, int32_t pitch, Size2i size, Texel alphaMask, std::vector<Rect2i>& glyphs) {
    // Row 0 starts with the key colours: upper-left marker, lower-right marker, then background.
    // row0[1] is repainted as background so the key itself never closes a glyph.
    Texel* row0 = reinterpret_cast<Texel*>(bits);
    const Texel upperLeft = row0[0];
    const Texel lowerRight = size.width > 1 ? row0[1] : Texel(0);
    const Texel background = size.width > 2 ? row0[2] : Texel(0);
    if (size.width > 1)
        row0[1] = background;
    // Clears only the alpha bits. For example, background 0xFF00FF00 becomes 0x0000FF00.
    const Texel transparent = Texel(background & ~alphaMask);

    size_t closed = 0;
    for (int32_t y = 0; y < size.height; ++y) {
        Texel* row = reinterpret_cast<Texel*>(bits + size_t(y) * size_t(pitch));
        for (int32_t x = 0; x < size.width; ++x) {
            Texel& t = row[x];
            // Markers pair in scan order: the n-th lower-right found closes the n-th upper-left
            // found. A texel matching two keys counts as the earlier branch.
            if (t == upperLeft) {
                t = transparent;
                glyphs.push_back(Rect2i(x, y, x, y));
            } else if (t == lowerRight) {
                if (closed == glyphs.size())
                    return 1;
                t = transparent;
                glyphs[closed].lowerRight = Pos2i(x, y);
                ++closed;
            } else if (t == background) {
                t = transparent;
            }
        }
    }
    if (glyphs.empty() || closed == 0)
        return 2;
    if (closed < glyphs.size())
        return 3;
    return 0;
}

} // namespace

CGUIFont::CGUIFont(IVideoDriver* driver) : m_driver(driver) {
    if (m_driver)
        m_driver->grab();
    m_glyphs.reserve(382);
}

CGUIFont::~CGUIFont() {
    dropAndNull(m_texture);
    dropAndNull(m_driver);
}

bool CGUIFont::load(ITexture* texture) {
    if (!texture)
        return false;
    // Each accepted format picks the texel width and alpha mask that scanMarkers is called with
    // below.
    const ColorFormat format = texture->getColorFormat();
    if (format != ECF_A8R8G8B8 && format != ECF_A1R5G5B5) {
        logText("Unsupported font texture color format.", ELL_ERROR);
        return false;
    }
    auto* bits = static_cast<uint8_t*>(texture->lock());
    if (!bits) {
        logText("Could not lock texture while preparing texture for a font.", ELL_ERROR);
        return false;
    }
    // Only the image's own area holds glyphs; padding up to the texture size is not scanned.
    const Size2i size = texture->getImageSize();
    std::vector<Rect2i> glyphs;
    glyphs.reserve(382);
    const int result = format == ECF_A8R8G8B8
                           ? scanMarkers<uint32_t>(bits, texture->getPitch(), size, 0xFF000000u, glyphs)
                           : scanMarkers<uint16_t>(bits, texture->getPitch(), size, uint16_t(0x8000), glyphs);
    // Unlocked for every result before logging. Result 1 fails without a message.
    texture->unlock();
    if (result == 2) {
        logText("The amount of upper corner pixels or lower corner pixels is == 0, font file may be corrupted.",
                ELL_ERROR);
    } else if (result == 3) {
        logText("The amount of upper corner pixels and the lower corner pixels is not equal, font file may be "
                "corrupted.",
                ELL_ERROR);
    }
    if (result != 0)
        return false;

    m_glyphs = std::move(glyphs);
    // The replacement is glyph 127 (character 159) when it exists, otherwise glyph 0 (character
    // 32).
    m_replacement = m_glyphs.size() > 127 ? 127 : 0;
    // Grabbing before dropping the old texture keeps a reload of the same texture from releasing
    // it in between.
    texture->grab();
    dropAndNull(m_texture);
    m_texture = texture;
    return true;
}

bool CGUIFont::load(io::IReadFile* file) { return m_driver && file && load(m_driver->getTexture(file)); }

bool CGUIFont::load(const stringc& fileName) { return m_driver && load(m_driver->getTexture(fileName)); }

int32_t CGUIFont::getGlyphIndex(char16_t c) const {
    // Code points below 32 wrap to huge indices and so get the replacement glyph too.
    const uint32_t index = uint32_t(c) - 32u;
    return index < m_glyphs.size() ? int32_t(index) : m_replacement;
}

Size2i CGUIFont::getDimension(const char16_t* text) {
    if (m_glyphs.empty())
        return {0, 0};
    // The height is glyph 0's alone, and the width is the sum of each character's glyph width.
    Size2i dim(0, m_glyphs[0].getHeight());
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i)
        dim.width += m_glyphs[size_t(getGlyphIndex(text[i]))].getWidth();
    return dim;
}

void CGUIFont::draw(const char16_t* text, const Rect2i& position, ArgbColor color, int hAlign, int vAlign,
                    const Rect2i* clip) {
    if (!m_driver || !m_texture || m_glyphs.empty())
        return;
    Pos2i pen = position.upperLeft;
    // The whole text is measured only when some alignment is asked for.
    if (hAlign || vAlign)
        pen = detail::alignedPen(position, getDimension(text), hAlign, vAlign);
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i) {
        const Rect2i& glyph = m_glyphs[size_t(getGlyphIndex(text[i]))];
        m_driver->draw2DImage(m_texture, pen, glyph, clip, color, true);
        // The pen advances by exactly the glyph width, with no spacing between glyphs.
        pen.x += glyph.getWidth();
    }
}

int32_t CGUIFont::getCharacterFromPos(const char16_t* text, int32_t x) {
    if (m_glyphs.empty())
        return -1;
    int32_t sum = 0;
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i) {
        sum += m_glyphs[size_t(getGlyphIndex(text[i]))].getWidth();
        // Returns the first character whose right edge reaches x. For example, widths 8, 8 with x
        // = 10 give 1, and any x <= 0 gives 0 on non-empty text.
        if (sum >= x)
            return int32_t(i);
    }
    return -1;
}

} // namespace brindle::gui
