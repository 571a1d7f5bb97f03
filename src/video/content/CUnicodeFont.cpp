/*
 * Loads a sprite-package font through the driver's package cache with state tracking on and turns
 * each state name into a glyph entry in a fixed array of hash buckets keyed by code point. Only
 * the first glyph's state is made at load time, to fix the line height; findGlyph makes the others
 * on first lookup. Measuring, drawing and hit-testing all walk the text the same way, treating '#'
 * plus a code character as a zero-width colour switch. The destructor releases every glyph state
 * before dropping the package those states belong to.
 */
#include "video/content/CUnicodeFont.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "video/content/FontLayout.h"
#include "video/content/ISpritePackage.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::video;

namespace {

using detail::CODE_COLORS;
using detail::isCodeChar;

// Base-10 parse clamped to the int32 range; a name with no leading number parses to 0, e.g. "65"
// gives 65 and "abc" gives 0.
int32_t nameToNumber(const stringc& name) {
    errno = 0;
    const long v = std::strtol(name.c_str(), nullptr, 10);
    return int32_t(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

} // namespace

CUnicodeFont::CUnicodeFont(IVideoDriver* driver) : m_driver(driver) {
    if (m_driver)
        m_driver->grab();
}

// Glyph states are released while m_package is still grabbed, since they need the package alive.
CUnicodeFont::~CUnicodeFont() {
    for (auto& bucket : m_buckets)
        for (SGlyph& g : bucket)
            if (g.state)
                g.state->release();
    m_buckets.clear();
    dropAndNull(m_package);
    dropAndNull(m_driver);
}

bool CUnicodeFont::load(const stringc& fileName) {
    if (!m_driver)
        return false;
    ISpritePackage* package = m_driver->getSpritePackage(fileName, ESPO_TRACK_STATES);
    if (!package)
        return false;
    package->grab();
    m_package = package;
    m_buckets.assign(BUCKET_COUNT, {});
    m_lineHeight = 0;
    for (const stringc& name : package->getStateNames()) {
        SGlyph g;
        g.codePoint = nameToNumber(name);
        // The first glyph fixes the line height; the others are made when first drawn.
        if (m_lineHeight == 0) {
            g.state = package->createStateByName(name);
            if (g.state) {
                const Size2i full = g.state->getFullSize(0);
                g.width = full.width;
                g.height = full.height;
                m_lineHeight = full.height;
            }
        }
        // Normalises a negative remainder, e.g. code point -5 gives (-5 + 1999) % 1999 = 1994; for
        // non-negative values this matches findGlyph's size_t(c) % BUCKET_COUNT.
        const uint32_t bucket = uint32_t(int64_t(g.codePoint) % int64_t(BUCKET_COUNT) + BUCKET_COUNT) % BUCKET_COUNT;
        m_buckets[bucket].push_back(g);
    }
    // With no glyph created the line height stays 0, so the default advance is 0 too; a line
    // height of 16 gives 8.
    m_defaultAdvance = m_lineHeight / 2;
    return true;
}

CUnicodeFont::SGlyph* CUnicodeFont::findGlyph(char16_t c) {
    if (m_buckets.empty())
        return nullptr;
    for (SGlyph& g : m_buckets[size_t(c) % BUCKET_COUNT]) {
        if (g.codePoint != int32_t(c))
            continue;
        // A failed creation leaves state null and width 0, and creation is tried again on the next
        // lookup.
        if (!g.state && m_package) {
            g.state = m_package->createStateByNumber(g.codePoint);
            if (g.state) {
                const Size2i size = g.state->getSize(0);
                g.width = size.width;
                g.height = size.height;
            }
        }
        return &g;
    }
    return nullptr;
}

int32_t CUnicodeFont::getAdvance(char16_t c) {
    const SGlyph* g = findGlyph(c);
    return g ? g->width : m_defaultAdvance;
}

bool CUnicodeFont::codeColor(char16_t c, ArgbColor drawColor, ArgbColor& out) const {
    if (c == u'o') {
        out = m_codeColorSet ? m_codeColor : drawColor;
        return true;
    }
    if (c >= u'0' && c <= u'9') {
        // Keeps the draw colour's alpha and takes the RGB from the table, e.g. draw colour
        // 0x80FFFFFF with '7' gives 0x80FFFFFF.
        out = ArgbColor((drawColor.color & 0xFF000000u) | CODE_COLORS[c - u'0']);
        return true;
    }
    return false;
}

Size2i CUnicodeFont::getDimension(const char16_t* text) {
    Size2i dim(0, m_lineHeight);
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i) {
        // A '#' at the end or before any other character is measured as an ordinary glyph.
        if (text[i] == u'#' && i + 1 < n && isCodeChar(text[i + 1])) {
            ++i;
            continue;
        }
        dim.width += getAdvance(text[i]);
    }
    return dim;
}

void CUnicodeFont::draw(const char16_t* text, const Rect2i& position, ArgbColor color, int hAlign, int vAlign,
                        const Rect2i* clip) {
    Pos2i pen = position.upperLeft;
    // Alignment needs the whole line's size first, so the text is walked twice.
    if (hAlign || vAlign)
        pen = detail::alignedPen(position, getDimension(text), hAlign, vAlign);
    ArgbColor current = color;
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i) {
        if (text[i] == u'#' && i + 1 < n && codeColor(text[i + 1], color, current)) {
            ++i;
            continue;
        }
        if (SGlyph* g = findGlyph(text[i])) {
            if (g->state)
                g->state->draw(pen, clip, current);
            pen.x += g->width;
        } else {
            pen.x += m_defaultAdvance;
        }
    }
    // Kept so a caller can carry the final colour into its next line.
    m_lastColor = current;
}

int32_t CUnicodeFont::getCharacterFromPos(const char16_t* text, int32_t x) {
    int32_t passed = 0;
    // passed counts only measured characters, so skipped codes are not part of the result.
    for (size_t i = 0, n = detail::textLength(text); i < n; ++i) {
        if (text[i] == u'#' && i + 1 < n && isCodeChar(text[i + 1])) {
            ++i;
            continue;
        }
        // With advances 8 and 8 and x = 10, the first leaves 2 (passed becomes 1) and the second
        // goes below 0, so 1 is returned.
        x -= getAdvance(text[i]);
        if (x < 0)
            return passed;
        ++passed;
    }
    return -1;
}

} // namespace brindle::gui
