#include "app/CPrintConsole.h"

#include "video/content/IGUIFont.h"

namespace marrow::states {

namespace {

constexpr int32_t kLineStep = 15;

// Width of the first `count` characters as the font draws them alone. A '#' at the end is left
// out: in the whole line it may start a colour code that takes no room, so leaving it out keeps
// the width growing with the count.
int32_t prefixWidth(kiln::gui::IGUIFont* font, const kiln::stringw& text, size_t count) {
    if (count > 0 && text[count - 1] == u'#')
        --count;
    const kiln::stringw prefix(text, 0, count);
    return font->getDimension(prefix.c_str()).width;
}

} // namespace

kiln::stringw CPrintConsole::layOut(kiln::gui::IGUIFont* font, const std::string& line, int32_t width) {
    kiln::stringw text = kiln::narrowToWide(line);
    if (!font || font->getDimension(text.c_str()).width < width)
        return text;
    // The shortest prefix that reaches `width`: doubling, then halving, so the cost follows the
    // part that is kept rather than the line's length.
    size_t low = 0, high = 64;
    while (high < text.size() && prefixWidth(font, text, high) < width) {
        low = high;
        high *= 2;
    }
    if (high > text.size())
        high = text.size();
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (prefixWidth(font, text, middle) < width)
            low = middle;
        else
            high = middle;
    }
    size_t keep = high;
    if (keep < text.size() && text[keep - 1] == u'#')
        ++keep;
    text.resize(keep);
    return text;
}

void CPrintConsole::draw(kiln::gui::IGUIFont* font, const std::vector<std::string>& lines, uint64_t generation,
                         const kiln::Size2i& screen) {
    if (!font || lines.empty())
        return;
    if (font != m_font || generation != m_generation || !(screen == m_screen) ||
        lines.size() < m_first + m_lines.size()) {
        m_font = font;
        m_generation = generation;
        m_screen = screen;
        m_first = 0;
        m_lines.clear();
    }
    // The lines that show; the rest lies above the screen (the list itself keeps every line).
    const size_t shown = screen.height > 0 ? std::min(lines.size(), size_t((screen.height + kLineStep - 1) / kLineStep))
                                           : 0;
    const size_t first = lines.size() - shown;
    if (first > m_first) {
        const size_t gone = std::min(first - m_first, m_lines.size());
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(gone));
        m_first = first;
    }
    // A glyph drawn from a pen position past twice the screen's width cannot reach the screen,
    // however far left of its pen a font places its picture.
    const int32_t width = 2 * std::max(screen.width, 1);
    for (; m_first + m_lines.size() < lines.size(); ++m_layOutCount)
        m_lines.push_back(layOut(font, lines[m_first + m_lines.size()], width));
    int32_t bottom = screen.height;
    for (size_t i = lines.size(); i-- > first; bottom -= kLineStep)
        font->draw(m_lines[i - m_first].c_str(), kiln::Rect2i(10, bottom - 20, screen.width - 10, bottom), 0xFFFFFFFF);
}

} // namespace marrow::states
