/*
 * Draws, measures and wraps colour-coded text with any IGUIFont. A CUnicodeFont is handed the
 * whole text, since it reads the codes itself. Any other font gets the text split into runs of one
 * colour, each measured and drawn separately, with the codes taking no width. Wrapping measures
 * one character at a time and repeats the code in effect at the start of each continuation row.
 */
#include "video/content/ColourCodedText.h"

#include "video/content/CUnicodeFont.h"
#include "video/content/FontLayout.h"

namespace brindle::gui {

using namespace kiln;
using detail::CODE_COLORS;
using detail::isCodeChar;

namespace {

bool isCodeAt(const stringw& text, size_t i) { return text[i] == u'#' && i + 1 < text.size() && isCodeChar(text[i + 1]); }

// Measures one character by passing getDimension a one-character zero-terminated text.
int32_t advanceOf(kiln::gui::IGUIFont& font, char16_t c) {
    const char16_t one[2] = {c, 0};
    return font.getDimension(one).width;
}

} // namespace

bool fontReadsColourCodes(kiln::gui::IGUIFont& font) { return dynamic_cast<CUnicodeFont*>(&font) != nullptr; }

void drawColourCodedText(kiln::gui::IGUIFont& font, const stringw& text, Pos2i pen, video::ArgbColor colour) {
    const Size2i whole = font.getDimension(text.c_str());
    if (fontReadsColourCodes(font)) {
        font.draw(text.c_str(), Rect2i(pen.x, pen.y, pen.x + whole.width, pen.y + whole.height), colour);
        return;
    }
    video::ArgbColor current = colour;
    size_t start = 0;
    // Draws text[start, end) in the current colour and moves the pen right by its width; an empty
    // run, such as two adjacent codes, draws nothing.
    auto flush = [&](size_t end) {
        if (end <= start)
            return;
        const stringw run = text.substr(start, end - start);
        const Size2i size = font.getDimension(run.c_str());
        font.draw(run.c_str(), Rect2i(pen.x, pen.y, pen.x + size.width, pen.y + size.height), current);
        pen.x += size.width;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isCodeAt(text, i))
            continue;
        flush(i);
        const char16_t code = text[i + 1];
        // '#o' goes back to the colour passed in, not to a font code colour; a digit keeps that
        // colour's alpha.
        current = code == u'o' ? colour
                               : video::ArgbColor((colour.color & 0xFF000000u) | CODE_COLORS[code - u'0']);
        start = i + 2;
        ++i;
    }
    flush(text.size());
}

int32_t colourCodedWidth(kiln::gui::IGUIFont& font, const stringw& text) {
    if (fontReadsColourCodes(font))
        return font.getDimension(text.c_str()).width;
    int32_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isCodeAt(text, i)) {
            ++i;
            continue;
        }
        width += advanceOf(font, text[i]);
    }
    return width;
}

std::vector<stringw> wrapColourCodedText(kiln::gui::IGUIFont& font, const stringw& text, int32_t width) {
    std::vector<stringw> rows;
    stringw code; // the code in effect at the start of the current row ("" for the text's colour)
    size_t start = 0;
    while (start < text.size()) {
        int32_t used = 0;
        size_t i = start;
        size_t lastSpaceEnd = 0; // end of the row when cut after the last space that fits
        stringw codeAtSpace, current = code;
        bool cut = false;
        while (i < text.size()) {
            if (isCodeAt(text, i)) {
                current = text.substr(i, 2);
                i += 2;
                continue;
            }
            const int32_t advance = advanceOf(font, text[i]);
            // The used > 0 test lets a character wider than the whole row still be placed, so each
            // row advances by at least one character.
            if (used + advance > width && used > 0) {
                cut = true;
                break;
            }
            used += advance;
            ++i;
            if (text[i - 1] == u' ') {
                lastSpaceEnd = i;
                codeAtSpace = current;
            }
        }
        if (!cut) {
            rows.push_back(code + text.substr(start));
            break;
        }
        size_t end = i;
        stringw next = current;
        // With width 20, advance 8 each and "a bc", 'b' would reach 24, so the row is cut after
        // the space as "a " and the next row starts at "bc".
        if (lastSpaceEnd > start) {
            end = lastSpaceEnd;
            next = codeAtSpace;
        }
        rows.push_back(code + text.substr(start, end - start));
        // A row starting in the text's own colour carries no prefix, so '#o' is stored as empty.
        code = next == u"#o" ? stringw() : next;
        start = end;
    }
    // An empty text still yields one empty row.
    if (rows.empty())
        rows.emplace_back();
    return rows;
}

} // namespace brindle::gui
