/*
 * Draws the print list bottom-up and caches each line's wrapped rows in a deque. Element k of the
 * deque belongs to list index m_first + k. draw clears the cache when the font, generation or
 * screen changes, or when the list shrinks. It then drops lines that scrolled above the screen,
 * lays out only new lines, and paints from the newest one upwards.
 */
#include "app/CPrintConsole.h"

#include <algorithm>

#include "video/content/ColourCodedText.h"
#include "video/content/IGUIFont.h"

namespace marrow::states {

namespace {

constexpr int32_t kLineStep = 15;
constexpr int32_t kMargin = 10;

} // namespace

std::vector<kiln::stringw> CPrintConsole::layOut(kiln::gui::IGUIFont& font, const std::string& line,
                                                 int32_t wrapWidth, size_t maxRows) {
    const kiln::stringw wide = kiln::textToWide(line);
    kiln::stringw text;
    text.reserve(wide.size());
    for (char16_t c : wide) {
        if (c == u'\t')
            text += u"    ";
        else
            text += c;
    }
    // The max keeps the wrap width positive when the window is 20 pixels wide or less.
    std::vector<kiln::stringw> rows = brindle::gui::wrapColourCodedText(font, text, std::max(wrapWidth, 1));
    // For example, 40 rows with maxRows 20 keep rows 20 to 39.
    if (rows.size() > maxRows)
        rows.erase(rows.begin(), rows.end() - std::ptrdiff_t(maxRows));
    return rows;
}

void CPrintConsole::draw(kiln::gui::IGUIFont* font, const std::vector<std::string>& lines, uint64_t generation,
                         const kiln::Size2i& screen) {
    if (!font || lines.empty())
        return;
    // A list shorter than the cached range shrank without a generation change, so the cached
    // indices no longer match and the cache is rebuilt.
    if (font != m_font || generation != m_generation || !(screen == m_screen) ||
        lines.size() < m_first + m_lines.size()) {
        m_font = font;
        m_generation = generation;
        m_screen = screen;
        m_first = 0;
        m_lines.clear();
    }
    // Every line takes a row at least, so no more lines than rows can show; the rest lies above
    // the screen (the list itself keeps every line).
    const size_t rowsShown = screen.height > 0 ? size_t((screen.height + kLineStep - 1) / kLineStep) : 0;
    // rowsShown rounds up: a height of 600 gives 40 rows and 601 gives 41.
    const size_t shown = std::min(lines.size(), rowsShown);
    const size_t first = lines.size() - shown;
    if (first > m_first) {
        const size_t gone = std::min(first - m_first, m_lines.size());
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(gone));
        m_first = first;
    }
    const int32_t wrapWidth = screen.width - 2 * kMargin;
    // Each pass lays out the next uncached line and counts it in m_layOutCount.
    for (; m_first + m_lines.size() < lines.size(); ++m_layOutCount)
        m_lines.push_back(layOut(*font, lines[m_first + m_lines.size()], wrapWidth, rowsShown));
    int32_t bottom = screen.height;
    // Painting starts with the newest line and its last row, stepping 15 pixels up each time. It
    // stops once bottom reaches 0 or less. Each row's text sits 20 pixels above its bottom.
    for (size_t i = lines.size(); i-- > first && bottom > 0;) {
        const std::vector<kiln::stringw>& rows = m_lines[i - m_first];
        for (size_t r = rows.size(); r-- > 0 && bottom > 0; bottom -= kLineStep)
            brindle::gui::drawColourCodedText(*font, rows[r], kiln::Pos2i(kMargin, bottom - 20), 0xFFFFFFFF);
    }
}

} // namespace marrow::states
