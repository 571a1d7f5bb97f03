#pragma once
// Small shared lookups of the element kinds: skin, font, driver and clock through the
// environment, each safe when the environment has none.
#include <algorithm>

#include "core/ITimer.h"
#include "gui/CLineHeight.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUILayout.h"
#include "gui/IGUISkin.h"
#include "video/content/IGUIFont.h"

namespace kiln::gui {

inline IGUISkin* skinOf(IGUIEnvironment* env) { return env ? env->skin() : nullptr; }

// The element's own font, else the skin's.
inline IGUIFont* fontOf(IGUISkin* skin, IGUIFont* own) {
    if (own)
        return own;
    return skin ? skin->getFont() : nullptr;
}
inline IGUIFont* fontOf(IGUIEnvironment* env, IGUIFont* own) { return own ? own : fontOf(skinOf(env), nullptr); }

inline video::ArgbColor skinColor(IGUISkin* skin, int32_t index, video::ArgbColor fallback = 0xFF000000) {
    return skin ? skin->getColor(index) : fallback;
}
inline video::ArgbColor skinColor(IGUIEnvironment* env, int32_t index, video::ArgbColor fallback = 0xFF000000) {
    return skinColor(skinOf(env), index, fallback);
}

// The colour of an element's text in skin colour 8: on the bare screen (no body drawn behind
// it, by itself or an ancestor, only the game's frame, dark by default) the light text colour
// 11 instead, so a first label is readable.
inline video::ArgbColor textColorOf(const IGUIElement* element, IGUISkin* skin, bool ownBody = false) {
    return ownBody || element->hasBodyBehind() ? skinColor(skin, 8) : skinColor(skin, 11, 0xFFFFFFFF);
}

inline int32_t skinSize(IGUIEnvironment* env, int32_t index, int32_t fallback) {
    IGUISkin* skin = skinOf(env);
    return skin ? skin->getSize(index) : fallback;
}

inline video::IVideoDriver* driverOf(IGUIEnvironment* env) { return env ? env->driver() : nullptr; }

inline uint32_t nowMs(IGUIEnvironment* env) { return env && env->getTimer() ? env->getTimer()->getTime() : 0; }

inline Size2i textSize(IGUIFont* font, const stringw& text) {
    return font ? font->getDimension(text.c_str()) : Size2i(0, 0);
}

// Rectangles given upside down or inside out are turned the right way round.
inline Rect2i normalizedRect(const Rect2i& r) {
    return Rect2i(std::min(r.upperLeft.x, r.lowerRight.x), std::min(r.upperLeft.y, r.lowerRight.y),
                  std::max(r.upperLeft.x, r.lowerRight.x), std::max(r.upperLeft.y, r.lowerRight.y));
}

// The part of a parent that bars stand in: a layout's client area, else the whole element,
// in the parent's coordinates.
inline Rect2i barArea(const IGUIElement* parent) {
    if (!parent)
        return Rect2i();
    if (auto* layout = dynamic_cast<const IGUILayout*>(parent))
        return layout->getClientRect();
    return Rect2i(Pos2i(0, 0), parent->getRelativePosition().getSize());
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
