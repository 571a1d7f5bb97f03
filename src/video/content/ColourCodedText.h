#pragma once
// Text with colour codes (#0..#9, #o) drawn and wrapped with any font. Sprite-package fonts
// read the codes themselves; image fonts (the built-in font among them) know nothing of them,
// so the print console and its error screen would show "#4CTRL+R#7" raw. These helpers split
// such text into runs of one colour for fonts without codes.
#include <vector>

#include "core/Math2D.h"
#include "core/Strings.h"
#include "video/VideoTypes.h"

namespace kiln::gui {
class IGUIFont;
}

namespace brindle::gui {

// True when the font reads colour codes itself.
bool fontReadsColourCodes(kiln::gui::IGUIFont& font);

// Draws one line from pen (no alignment, no clip) in colour, the codes switching colours.
void drawColourCodedText(kiln::gui::IGUIFont& font, const kiln::stringw& text, kiln::Pos2i pen,
                         kiln::video::ArgbColor colour);

// Width of one line, the codes taking no room.
int32_t colourCodedWidth(kiln::gui::IGUIFont& font, const kiln::stringw& text);

// The line cut into rows no wider than width: after the last space that fits where there is
// one, else after the last character that fits (every row holds at least one character). A
// row after a cut starts with the colour code in effect there, so colours carry on.
std::vector<kiln::stringw> wrapColourCodedText(kiln::gui::IGUIFont& font, const kiln::stringw& text, int32_t width);

} // namespace brindle::gui
