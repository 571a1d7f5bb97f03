#pragma once
#include <cstdint>

#include "video/content/IGUIFont.h"

namespace kiln::gui {

// Height of one line of text in the font: the height of "A".
inline int32_t lineHeight(IGUIFont* font) { return font ? font->getDimension(u"A").height : 0; }

// The line height of the font an element drew with last, measured once per font rather than
// every frame. It holds that font, so the pointer cannot come back as another font.
class CLineHeight {
public:
    CLineHeight() = default;
    ~CLineHeight() {
        if (m_font)
            m_font->drop();
    }
    CLineHeight(const CLineHeight&) = delete;
    CLineHeight& operator=(const CLineHeight&) = delete;
    int32_t of(IGUIFont* font) {
        if (font != m_font) {
            if (font)
                font->grab();
            if (m_font)
                m_font->drop();
            m_font = font;
            m_height = lineHeight(font);
        }
        return m_height;
    }

private:
    IGUIFont* m_font = nullptr;
    int32_t m_height = 0;
};

} // namespace kiln::gui
