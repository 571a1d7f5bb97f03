#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Math2D.h"
#include "core/Strings.h"

namespace kiln::gui {
class IGUIFont;
}

namespace marrow::states {

// The print console over the game: the newest line of the print list at the bottom of the
// render screen, each older line 15 pixels higher, white, from x = 10.
//
// A line is laid out once, when it first shows (or again when the font, the screen size or
// the list itself changes): it is widened and cut to the characters that can reach the screen.
// A frame then costs the same for a line of a megabyte as for a line of a screen's width.
class CPrintConsole {
public:
    // generation changes whenever lines leave the list (see CLuaManager::getPrintListGeneration).
    void draw(kiln::gui::IGUIFont* font, const std::vector<std::string>& lines, uint64_t generation,
              const kiln::Size2i& screen);

    // The text the console draws for a line: the line widened and cut before the first
    // character that starts `width` pixels or more from the line's start (a '#' just before the
    // cut keeps the character after it, so a colour code is not split).
    static kiln::stringw layOut(kiln::gui::IGUIFont* font, const std::string& line, int32_t width);

    // Lines laid out so far.
    uint64_t layOutCount() const { return m_layOutCount; }

private:
    uint64_t m_layOutCount = 0;
    kiln::gui::IGUIFont* m_font = nullptr;
    uint64_t m_generation = 0;
    kiln::Size2i m_screen;
    // Laid-out lines for list indices m_first, m_first + 1, ...
    size_t m_first = 0;
    std::deque<kiln::stringw> m_lines;
};

} // namespace marrow::states
