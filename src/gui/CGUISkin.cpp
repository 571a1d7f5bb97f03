/*
 * Implements the default skin: fixed tables of colours and sizes indexed by their enum values,
 * four message-box texts, a grabbed font and a sprite package whose sprites can override some size
 * entries. Every indexed getter and setter checks the index range. Out of range, the getters
 * return zero, a colour built from 0 or an empty string, and the setters do nothing.
 */
#include "gui/CGUISkin.h"

#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::gui;

namespace {

// One entry per colour index, in enum order. The array bound makes the compiler reject more
// entries than SKIN_COLOR_COUNT, while missing trailing entries would be zero.
constexpr uint32_t DEFAULT_COLORS[SKIN_COLOR_COUNT] = {
    0xFF323232, 0xFF828282, 0xFFD2D2D2, 0xFFFFFFFF, 0xFFD2D2D2, 0xFF100E73, 0xFFFFFFFF,
    0xFF646464, 0xFF000000, 0xFF828282, 0xFF08246B, 0xFFFFFFFF, 0xFFA5A5A5, 0xFFD2D2D2,
    0xFFFFFFE6, 0xFFE6E6E6, 0xFFFFFFFF, 0x40000000, 0x308080FF, 0x80FFFFFF,
};
constexpr int32_t DEFAULT_SIZES[SKIN_SIZE_COUNT] = {14, 18, 15, 18, 500, 200, 80, 30, 0, 0};

// A static empty string, so that getDefaultText can return a reference for an out-of-range index
// without returning a temporary.
const stringw EMPTY_TEXT;

} // namespace

CGUISkin::CGUISkin(IGUIFont* font) {
    for (int32_t i = 0; i < SKIN_COLOR_COUNT; ++i)
        m_colors[i] = DEFAULT_COLORS[i];
    for (int32_t i = 0; i < SKIN_SIZE_COUNT; ++i)
        m_sizes[i] = DEFAULT_SIZES[i];
    m_texts[EGDT_MSG_BOX_OK] = u"OK";
    m_texts[EGDT_MSG_BOX_CANCEL] = u"Cancel";
    m_texts[EGDT_MSG_BOX_YES] = u"Yes";
    m_texts[EGDT_MSG_BOX_NO] = u"No";
    setFont(font);
}

// Drops the font grabbed in setFont.
CGUISkin::~CGUISkin() { dropAndNull(m_font); }

video::ArgbColor CGUISkin::getColor(int32_t index) const {
    return index >= 0 && index < SKIN_COLOR_COUNT ? m_colors[index] : video::ArgbColor(0);
}

void CGUISkin::setColor(int32_t index, video::ArgbColor color) {
    if (index >= 0 && index < SKIN_COLOR_COUNT)
        m_colors[index] = color;
}

int32_t CGUISkin::getSize(int32_t index) const {
    return index >= 0 && index < SKIN_SIZE_COUNT ? m_sizes[index] : 0;
}

void CGUISkin::setSize(int32_t index, int32_t size) {
    if (index >= 0 && index < SKIN_SIZE_COUNT)
        m_sizes[index] = size;
}

const stringw& CGUISkin::getDefaultText(int32_t index) const {
    return index >= 0 && index < SKIN_TEXT_COUNT ? m_texts[index] : EMPTY_TEXT;
}

void CGUISkin::setDefaultText(int32_t index, const stringw& text) {
    if (index >= 0 && index < SKIN_TEXT_COUNT)
        m_texts[index] = text;
}

// The new font is grabbed before the old one is dropped. Setting the font the skin already holds
// therefore never lets its count reach zero in between.
void CGUISkin::setFont(IGUIFont* font) {
    if (font)
        font->grab();
    dropAndNull(m_font);
    m_font = font;
}

void CGUISkin::setSpritePackage(video::ISpritePackage* package) {
    // The package is stored without a grab, and setting null leaves all sizes as they were.
    m_package = package;
    if (!package)
        return;
    // Each named sprite that exists replaces the matching size entries with the size of its frame
    // 0; a missing sprite leaves the earlier value. Each temporary state is released right after
    // it is read.
    if (video::ISpriteAnimationState* s = package->createStateByName("TextButtonNormal")) {
        const Size2i size = s->getSize(0);
        m_sizes[EGDS_BUTTON_WIDTH] = size.width;
        m_sizes[EGDS_BUTTON_HEIGHT] = size.height;
        s->release();
    }
    if (video::ISpriteAnimationState* s = package->createStateByName("VerScrollBackground")) {
        m_sizes[EGDS_SCROLLBAR_SIZE] = s->getSize(0).width;
        s->release();
    }
    if (video::ISpriteAnimationState* s = package->createStateByName("CheckboxNormal")) {
        m_sizes[EGDS_CHECK_BOX_SIZE] = s->getSize(0).width;
        s->release();
    }
}

} // namespace brindle::gui
