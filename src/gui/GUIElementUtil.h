#pragma once
// Small shared lookups of the element kinds: skin, font, driver and clock through the
// environment, each safe when the environment has none.
#include "core/ITimer.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "video/content/IGUIFont.h"

namespace kiln::gui {

inline IGUISkin* skinOf(IGUIEnvironment* env) { return env ? env->getSkin() : nullptr; }

// The element's own font, else the skin's.
inline IGUIFont* fontOf(IGUIEnvironment* env, IGUIFont* own) {
    if (own)
        return own;
    IGUISkin* skin = skinOf(env);
    return skin ? skin->getFont() : nullptr;
}

inline video::ArgbColor skinColor(IGUIEnvironment* env, int32_t index, video::ArgbColor fallback = 0xFF000000) {
    IGUISkin* skin = skinOf(env);
    return skin ? skin->getColor(index) : fallback;
}

inline int32_t skinSize(IGUIEnvironment* env, int32_t index, int32_t fallback) {
    IGUISkin* skin = skinOf(env);
    return skin ? skin->getSize(index) : fallback;
}

inline video::IVideoDriver* driverOf(IGUIEnvironment* env) { return env ? env->getVideoDriver() : nullptr; }

inline uint32_t nowMs(IGUIEnvironment* env) { return env && env->getTimer() ? env->getTimer()->getTime() : 0; }

// Height of one line of text in the font: the height of "A".
inline int32_t lineHeight(IGUIFont* font) { return font ? font->getDimension(u"A").height : 0; }

inline Size2i textSize(IGUIFont* font, const stringw& text) {
    return font ? font->getDimension(text.c_str()) : Size2i(0, 0);
}

// Holds one reference of a font and swaps it.
inline void setHeldFont(IGUIFont*& slot, IGUIFont* font) {
    if (font)
        font->grab();
    if (slot)
        slot->drop();
    slot = font;
}

} // namespace kiln::gui
