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
// render screen, each older row 15 pixels higher, white, from x = 10. Long lines wrap at the
// window's edge; colour codes show as colours with every font, the built-in one too.
//
// A line is laid out once, when it first shows (or again when the font, the screen size or
// the list itself changes): it is widened, wrapped and cut to the rows that can reach the
// screen. A frame then costs the same for a line of a megabyte as for a line of a screen's
// width.
class CPrintConsole {
public:
    // generation changes whenever lines leave the list (see CLuaManager::getPrintListGeneration).
    void draw(kiln::gui::IGUIFont* font, const std::vector<std::string>& lines, uint64_t generation,
              const kiln::Size2i& screen);

    // The rows the console draws for a line: the line read as UTF-8 (any other bytes as
    // Latin-1), tabs (a traceback's indent, no glyphs) as four spaces, wrapped at wrapWidth
    // pixels with colour codes carried over, and only the last maxRows rows kept (the rest lie
    // above the screen).
    static std::vector<kiln::stringw> layOut(kiln::gui::IGUIFont& font, const std::string& line, int32_t wrapWidth,
                                             size_t maxRows);

    // Lines laid out so far.
    uint64_t layOutCount() const { return m_layOutCount; }

private:
    uint64_t m_layOutCount = 0;
    kiln::gui::IGUIFont* m_font = nullptr;
    uint64_t m_generation = 0;
    kiln::Size2i m_screen;
    // Laid-out rows of the lines at list indices m_first, m_first + 1, ...
    size_t m_first = 0;
    std::deque<std::vector<kiln::stringw>> m_lines;
};

} // namespace marrow::states
