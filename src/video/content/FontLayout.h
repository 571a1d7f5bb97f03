#pragma once
// Text helpers both font kinds lay out their lines with.
#include <cstddef>
#include <cstdint>

#include "core/Math2D.h"

namespace brindle::gui::detail {

// RGB of the colour codes #0..#9 (the alpha comes from the colour the text is drawn with).
inline constexpr uint32_t CODE_COLORS[10] = {0x000000, 0xD5887A, 0xBDCD6F, 0xDAD578, 0xD1A744,
                                             0xA0809A, 0xB5C7EE, 0xFFFFFF, 0x9F6A5C, 0xF0E7B7};

// The character after a '#' that makes a colour code: a digit or 'o'.
inline bool isCodeChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'o'; }

// Length of a zero-terminated UTF-16 text; a null text is empty.
inline size_t textLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// Where a line of the given size starts inside the rectangle: its upper-left corner, moved
// to the centre (1) or the far side (2) per axis. Centring rounds towards the upper left.
inline kiln::Pos2i alignedPen(const kiln::Rect2i& position, const kiln::Size2i& dim, int hAlign, int vAlign) {
    kiln::Pos2i pen = position.upperLeft;
    if (hAlign == 1)
        pen.x += (position.getWidth() - dim.width) >> 1;
    else if (hAlign == 2)
        pen.x += position.getWidth() - dim.width;
    if (vAlign == 1)
        pen.y += (position.getHeight() - dim.height) >> 1;
    else if (vAlign == 2)
        pen.y += position.getHeight() - dim.height;
    return pen;
}

} // namespace brindle::gui::detail
