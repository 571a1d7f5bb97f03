/*
 * Implements a static text element that keeps its text pre-broken into m_lines. Every change of
 * text, font, wrap mode, width or icon calls breakText, so draw only walks the stored lines.
 * Wrapping fills each line word by word up to the width that lineWidth gives. That width is
 * reduced by the icon's width for lines lying beside an optional paragraph icon. Drawing adds an
 * optional background and a one-pixel border, vertical alignment or scrolling to the last line,
 * and a progressive reveal. The reveal uncovers the lines left to right and top to bottom at a
 * fixed pixel rate, starting from when activateProgressiveReveal was called.
 */
#include "gui/CGUIStaticText.h"

#include <algorithm>

#include "gui/CGUISkinStates.h"
#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace brindle::gui {

using namespace kiln;

namespace {
// Reveal speed in pixels of line width per second. draw and getTotalProgressiveTime both use it,
// which keeps them in step.
constexpr int32_t REVEAL_PIXELS_PER_SECOND = 300;
constexpr int32_t ICON_GAP = 6;
} // namespace

CGUIStaticText::CGUIStaticText(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect,
                               const stringw& text, bool border, bool wordWrap)
    : IGUIStaticText(environment, parent, id, rect, EGUIET_STATIC_TEXT), m_wordWrap(wordWrap), m_border(border) {
    m_text = text;
    breakText();
}

// Releases the two things the element holds: the font through setHeldFont, and the icon state.
CGUIStaticText::~CGUIStaticText() {
    setHeldFont(m_font, nullptr);
    if (m_icon)
        m_icon->release();
}

IGUIFont* CGUIStaticText::getActiveFont() const { return fontOf(m_environment, m_font); }

void CGUIStaticText::setFont(IGUIFont* font) {
    setHeldFont(m_font, font);
    breakText();
}

void CGUIStaticText::setText(const stringw& text) {
    m_text = text;
    breakText();
}

void CGUIStaticText::setWordWrap(bool wrap) {
    m_wordWrap = wrap;
    breakText();
}

void CGUIStaticText::setRelativePosition(const Rect2i& rect) {
    // Only a width change can move line breaks. The old width must be read before the base class
    // replaces m_relativeRect.
    const bool widthChanged = rect.getWidth() != m_relativeRect.getWidth();
    IGUIStaticText::setRelativePosition(rect);
    if (widthChanged && m_wordWrap)
        breakText();
}

int32_t CGUIStaticText::iconWidth() const { return m_icon ? m_icon->getSize().width + ICON_GAP : 0; }

bool CGUIStaticText::besideIcon(size_t line) const {
    if (!m_icon)
        return false;
    const int32_t h = lineHeight(getActiveFont());
    return int32_t(line) * h < m_icon->getSize().height;
}

int32_t CGUIStaticText::lineWidth(size_t line) const {
    return m_relativeRect.getWidth() - (besideIcon(line) ? iconWidth() : 0);
}

void CGUIStaticText::breakText() {
    m_lines.clear();
    IGUIFont* font = getActiveFont();
    // Without wrapping, or without a font, the whole text becomes one line, newlines included.
    if (!m_wordWrap || !font) {
        m_lines.push_back(m_text);
        return;
    }
    stringw line, word;
    const auto width = [&](const stringw& s) { return font->getDimension(s.c_str()).width; };
    const auto flushWord = [&]() {
        if (word.empty())
            return;
        // A word joins the current line with one space. If the joined text is wider than the line
        // being built (the index m_lines.size()), that line is pushed and the word starts the next
        // one. A single word too wide for an empty line is kept whole, never split.
        const stringw joined = line.empty() ? word : line + u" " + word;
        if (!line.empty() && width(joined) > lineWidth(m_lines.size())) {
            m_lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        word.clear();
    };
    // A space ends a word, so runs of spaces collapse. A newline ends the word and the line, and
    // two newlines in a row give an empty line. Carriage returns are dropped.
    for (char16_t c : m_text) {
        if (c == u' ') {
            flushWord();
        } else if (c == u'\n') {
            flushWord();
            m_lines.push_back(line);
            line.clear();
        } else if (c != u'\r') {
            word.push_back(c);
        }
    }
    flushWord();
    // The last line is always pushed, so m_lines has at least one entry even for empty text.
    m_lines.push_back(line);
}

int32_t CGUIStaticText::getTextHeight() const {
    const int32_t h = lineHeight(getActiveFont());
    // Without wrapping, the text counts as exactly one line.
    return (m_wordWrap ? int32_t(m_lines.size()) : 1) * h;
}

Size2i CGUIStaticText::getPreferredSize() const {
    IGUIFont* font = getActiveFont();
    // Measured size only for unwrapped, non-empty text. Otherwise the element's current size is
    // returned.
    if (font && !m_text.empty() && !m_wordWrap)
        return font->getDimension(m_text.c_str());
    return m_relativeRect.getSize();
}

void CGUIStaticText::packSize() {
    IGUIFont* font = getActiveFont();
    if (!font)
        return;
    Size2i size;
    if (m_wordWrap) {
        for (const stringw& line : m_lines)
            size.width = std::max(size.width, font->getDimension(line.c_str()).width);
        size.height = int32_t(m_lines.size()) * lineHeight(font);
    } else {
        size = font->getDimension(m_text.c_str());
    }
    // Wrapped text takes the width of its widest line and one line height per line. Going through
    // setRelativePosition re-breaks the lines if the width changed.
    setRelativePosition(Rect2i(m_relativeRect.upperLeft, size));
}

void CGUIStaticText::setParagraphIcon(video::ISpritePackage* package, const stringc& name, bool resize) {
    if (m_icon)
        m_icon->release();
    m_icon = nullptr;
    stringc stateName = name;
    m_iconRight = false;
    // Anything from "|right" on is cut from the state name, and the icon moves to the right edge.
    // For example, "Warn|right" loads "Warn".
    if (const size_t at = name.find("|right"); at != stringc::npos) {
        stateName = name.substr(0, at);
        m_iconRight = true;
    }
    if (package)
        m_icon = package->createStateByName(stateName);
    // Re-breaks the lines even when no icon was found, since lines narrowed by an old icon must
    // widen again.
    breakText();
    // With resize, the height becomes the taller of the text and the icon; the width is kept.
    if (resize && m_icon) {
        const int32_t h = std::max(getTextHeight(), m_icon->getSize().height);
        if (h > 0)
            setRelativePosition(Rect2i(m_relativeRect.upperLeft, Size2i(m_relativeRect.getWidth(), h)));
    }
}

void CGUIStaticText::activateProgressiveReveal(bool on) {
    m_reveal = on;
    // The start time is reset even when turning the reveal off.
    m_revealStart = nowMs(m_environment);
}

// Counts each line's full available width, not its text width, matching how draw spends
// revealLeft. For example, 600 pixels of lines at 300 per second take 2000 ms.
int32_t CGUIStaticText::getTotalProgressiveTime() const {
    int64_t pixels = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        pixels += std::max(0, lineWidth(i));
    return int32_t(pixels * 1000 / REVEAL_PIXELS_PER_SECOND);
}

void CGUIStaticText::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    video::IVideoDriver* driver = driverOf(m_environment);
    IGUISkin* skin = skinOf(m_environment);
    if (driver && m_background)
        driver->draw2DRectangle(skinColor(skin, 15, 0xFFE6E6E6), m_absoluteRect, &m_clipRect);
    if (driver && m_border) {
        const Rect2i& r = m_absoluteRect;
        const video::ArgbColor c = skinColor(skin, 1, 0xFF828282);
        // The border is four one-pixel rectangles inside the absolute rectangle: top, bottom, left
        // and right.
        driver->draw2DRectangle(c, Rect2i(r.upperLeft.x, r.upperLeft.y, r.lowerRight.x, r.upperLeft.y + 1), &m_clipRect);
        driver->draw2DRectangle(c, Rect2i(r.upperLeft.x, r.lowerRight.y - 1, r.lowerRight.x, r.lowerRight.y), &m_clipRect);
        driver->draw2DRectangle(c, Rect2i(r.upperLeft.x, r.upperLeft.y, r.upperLeft.x + 1, r.lowerRight.y), &m_clipRect);
        driver->draw2DRectangle(c, Rect2i(r.lowerRight.x - 1, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y), &m_clipRect);
    }
    // The clock is read only for a reveal: most texts never need it.
    const uint32_t now = m_reveal ? nowMs(m_environment) : 0;
    IGUIFont* font = fontOf(skin, m_font);
    // During a reveal, nothing is drawn until the clock reaches m_revealStart.
    const bool started = !m_reveal || now >= m_revealStart;
    if (font && started) {
        if (m_icon) {
            const int32_t x = m_iconRight ? m_absoluteRect.lowerRight.x - m_icon->getSize().width : m_absoluteRect.upperLeft.x;
            drawState(m_icon, Pos2i(x, m_absoluteRect.upperLeft.y), &m_clipRect);
        }
        const int32_t h = m_lineHeight.of(font);
        const int32_t total = int32_t(m_lines.size()) * h;
        int32_t y = m_absoluteRect.upperLeft.y;
        // Scrolling to the end lifts the block so its last line touches the bottom edge; for
        // example, 5 lines of 20 in a 60-pixel box start 40 pixels above the top. Otherwise
        // m_vAlign 1 centres the block, 2 aligns it to the bottom, and any other value keeps it at
        // the top.
        if (m_scrollToEnd && total > m_absoluteRect.getHeight())
            y -= total - m_absoluteRect.getHeight();
        else if (m_vAlign == 1)
            y += (m_absoluteRect.getHeight() - total) / 2;
        else if (m_vAlign == 2)
            y += m_absoluteRect.getHeight() - total;
        const video::ArgbColor color = m_useOverride ? m_overrideColor : textColorOf(this, skin, m_background);
        // The pixels uncovered so far. Each line spends its whole available width, and the loop
        // stops at zero. At 1.5 s this is 450 pixels, so with 200-pixel lines the first two show
        // fully and the third is cut to 50. Without a reveal it is unlimited.
        int64_t revealLeft = m_reveal ? int64_t(now - m_revealStart) * REVEAL_PIXELS_PER_SECOND / 1000 : INT64_MAX;
        for (size_t i = 0; i < m_lines.size() && revealLeft > 0; ++i, y += h) {
            const int32_t avail = lineWidth(i);
            // Left-aligned icon lines start past the icon and its gap; with a right icon, only
            // their width shrinks.
            const int32_t x = m_absoluteRect.upperLeft.x + (besideIcon(i) && !m_iconRight ? iconWidth() : 0);
            Rect2i clip = m_clipRect;
            if (m_reveal) {
                clip = clipRect(clip, Rect2i(x, y, x + int32_t(std::min<int64_t>(revealLeft, avail)), y + h));
                revealLeft -= avail;
            }
            // A line scrolled or clipped wholly out of view is skipped.
            if (!isEmptyRect(clip))
                font->draw(m_lines[i].c_str(), Rect2i(x, y, x + avail, y + h), color, m_hAlign, 0, &clip);
        }
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
