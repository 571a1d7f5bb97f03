#pragma once
// Text helpers both font kinds lay out their lines with.
#include <cstddef>

#include "core/Math2D.h"

namespace brindle::gui::detail {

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
