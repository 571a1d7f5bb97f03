/*
 * The script table `video`: Lua functions that draw sprite states, lines, rectangles, textures,
 * text, 3D triangles and triangle lists, run post-processing passes, and set materials, shaders
 * and screen sizes through one video driver. Every free function reaches the library through the
 * file-scope pointer s_library, which the constructor sets and the destructor clears, so each
 * function returns early when there is no library or no driver. Sprite states live in the
 * library's handle table (addState, removeState, stateAt), and fonts in a lower-case keyed cache
 * with one built-in fallback. Shader constants stored from a Lua table are handed to shader
 * materials by CConstantCallback when a material is set. Arguments are read by position with
 * defaults, and colours come as groups of alpha, red, green and blue.
 */
#include "script/CLuaVideoLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/IBrindleDevice.h"
#include "script/CLuaManager.h"
#include "script/CLuaVideoScene.h"
#include "script/CLuaWChar.h"
#include "script/LuaPositionalArgs.h"
#include "script/ScriptFileNames.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IPostProcessingServices.h"
#include "video/IVideoDriver.h"
#include "video/content/FontFactory.h"
#include "video/content/IGUIFont.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace kiln::lua {

using video::ArgbColor;
using video::ISpriteAnimationState;

namespace {

// The library the `video` functions act on. The destructor clears it only while it still points at
// that library, so a pointer to a newer library is kept.
CLuaVideoLibrary* s_library = nullptr;

// Hands the stored constants to whichever shader material is being set. Reference counted
// because materials may keep it; it forgets the library when the library goes.
class CConstantCallback : public video::IShaderConstantSetCallBack {
public:
    explicit CConstantCallback(CLuaVideoLibrary* library) : m_library(library) {}
    void detach() { m_library = nullptr; }
    // Called with the renderer services of the material being set. After detach it does nothing,
    // so constants of a destroyed library are never read.
    void onSetConstants(video::IMaterialRendererServices* services, int32_t) override {
        if (m_library)
            m_library->onSetConstants(services);
    }

private:
    CLuaVideoLibrary* m_library;
};

// ------------------------------------------------------------------ argument reading
using args::boolAt;
using args::intAt;
using args::numberAt;
using args::stringAt;

// The colour group starting at `first`: none gives white, alpha alone keeps white's colour
// channels, alpha with red, green and blue gives all four.
inline uint32_t colorAt(lua_State* L, int top, int first) {
    // No colour arguments at all give opaque white.
    if (top < first)
        return 0xFFFFFFFFu;
    // Only the low byte of each value counts, so an alpha of 300 becomes 44.
    const uint32_t a = static_cast<uint32_t>(lua_tointeger(L, first)) & 0xFF;
    if (top < first + 3)
        return a << 24 | 0xFFFFFFu;
    // Example with first 6: the values 128, 255, 0, 0 at 6..9 give 0x80FF0000. If only 6..8 are
    // passed, top 8 is below 9 and the group counts as alpha only, giving 0x80FFFFFF.
    return a << 24 | (static_cast<uint32_t>(lua_tointeger(L, first + 1)) & 0xFF) << 16 |
           (static_cast<uint32_t>(lua_tointeger(L, first + 2)) & 0xFF) << 8 |
           (static_cast<uint32_t>(lua_tointeger(L, first + 3)) & 0xFF);
}

// A colour group that counts only when all four of its values were passed.
inline uint32_t fullColorAt(lua_State* L, int top, int first) {
    // Unlike colorAt, a lone alpha or a partial group is ignored here. With first 6 and top 8, the
    // result is plain white.
    return top >= first + 3 ? colorAt(L, top, first) : 0xFFFFFFFFu;
}

// The state handle is always argument 1. Missing arguments or a missing library give null, and
// every caller then draws or returns nothing.
inline ISpriteAnimationState* stateArg(lua_State* L, int top) {
    if (top < 1 || !s_library)
        return nullptr;
    return s_library->stateAt(lua_tointeger(L, 1));
}

inline video::IVideoDriver* driverOf() {
    return s_library ? s_library->driver() : nullptr;
}

video::IPostProcessingServices* postProcessing() {
    video::IVideoDriver* d = driverOf();
    return d ? d->getPostProcessingServices() : nullptr;
}

// A rectangle given as x, y, width, height, cut to 0 and to the render size.
kiln::Rect2i clampedRect(int32_t x, int32_t y, int32_t w, int32_t h, const Size2i& render) {
    // The corners are clamped one by one. Example: x -10, w 50 and a render width of 640 give the
    // span 0..40.
    kiln::Rect2i r(x, y, x + w, y + h);
    r.upperLeft.x = std::clamp(r.upperLeft.x, 0, render.width);
    r.upperLeft.y = std::clamp(r.upperLeft.y, 0, render.height);
    r.lowerRight.x = std::clamp(r.lowerRight.x, 0, render.width);
    r.lowerRight.y = std::clamp(r.lowerRight.y, 0, render.height);
    return r;
}

// The mirrored quad of renderSpriteState and renderSpriteStateFay: the first image flipped
// left to right around the position, then turned and scaled.
void drawMirroredRotated(ISpriteAnimationState* state, float x, float y, float angle, float scale, uint32_t color) {
    // Only image 0 of the state is used, both for its offset and for its size.
    const Pos2i offset = state->getOffset(0);
    const Size2i size = state->getSize(0);
    // A point px relative to the position is mirrored to 1 - px. Example: offset.x -8 and width 16
    // turn the unmirrored span -8..8 into -7..9.
    const float left = float(1 - offset.x - size.width), right = float(1 - offset.x);
    const float top = float(offset.y), bottom = float(offset.y + size.height);
    // The map turns by angle and scales: (px, py) goes to (x + px·c − py·s, y + px·s + py·c).
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    auto map = [&](float px, float py) { return Pos2f(x + px * c - py * s, y + px * s + py * c); };
    // The right edge is handed on as the first, left corner, and this swap is what flips the
    // image.
    state->drawFreeShape(map(right, top), map(left, top), map(right, bottom), map(left, bottom), color);
}

// ------------------------------------------------------------------ sprite states

int createSpriteState(lua_State* L) {
    // Arguments: 1 is the state number or state name, 2 is the sprite package path. The result is
    // a handle, or -1 when the library is closing, there is no driver, the package cannot be
    // loaded or the state is missing.
    const int top = lua_gettop(L);
    int handle = -1;
    std::string package;
    if (s_library && top >= 2 && !s_library->isClosing() && s_library->driver() && stringAt(L, top, 2, package)) {
        const std::string path = s_library->resolve(L, package);
        // A resolved path of four characters or fewer is never loaded, and it gets the "cannot be
        // loaded" warning instead.
        video::ISpritePackage* p =
            path.size() > 4 ? s_library->driver()->getSpritePackage(path, video::ESPO_TRACK_STATES) : nullptr;
        ISpriteAnimationState* state = nullptr;
        if (p) {
            // A number picks the state by number. Any other string-convertible value picks it by
            // name, and other types find no state.
            if (lua_type(L, 1) == LUA_TNUMBER)
                state = p->createStateByNumber(static_cast<int32_t>(lua_tointeger(L, 1)));
            else if (lua_isstring(L, 1))
                state = p->createStateByName(lua_tostring(L, 1));
            if (!state)
                warnScript(L, "the sprite package %s has no state %s; -1", shownFileName(path).c_str(),
                           lua_isstring(L, 1) ? lua_tostring(L, 1) : luaL_typename(L, 1));
        } else {
            warnScript(L, "the sprite package %s cannot be loaded (missing, unreadable or not a sprite package); -1",
                       shownFileName(path).c_str());
        }
        // Only a created state gets a handle, so the handle table never receives null from here.
        if (state)
            handle = s_library->addState(state);
    }
    lua_pushinteger(L, handle);
    return 1;
}

int removeSpriteState(lua_State* L) {
    if (s_library && lua_gettop(L) >= 1)
        s_library->removeState(lua_tointeger(L, 1));
    return 0;
}

// Arguments: handle, x, y, scale (default 1), angle (default 0), the colour group at 6..9, and a
// mirror flag at 10. The colour takes up 6..9, so the flag only counts when all of them are
// passed.
int renderSpriteState(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 3 ? stateArg(L, top) : nullptr;
    if (!state)
        return 0;
    const float x = static_cast<float>(lua_tonumber(L, 2)), y = static_cast<float>(lua_tonumber(L, 3));
    const float scale = numberAt(L, top, 4, 1.f), angle = numberAt(L, top, 5, 0.f);
    const uint32_t color = colorAt(L, top, 6);
    if (top >= 10 && lua_toboolean(L, 10))
        drawMirroredRotated(state, x, y, angle, scale, color);
    else
        state->drawRotated(Pos2f(x, y), angle, scale, color);
    return 0;
}

// Arguments: handle, integer x and y, and the colour group at 4..7. The clip rectangle x, y,
// width, height at 8..11 is used only when all four of its values are given.
int renderSpriteStateFixed(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 3 ? stateArg(L, top) : nullptr;
    if (!state)
        return 0;
    const Pos2i pos(intAt(L, top, 2, 0), intAt(L, top, 3, 0));
    const uint32_t color = colorAt(L, top, 4);
    if (top >= 11) {
        const int32_t cx = intAt(L, top, 8, 0), cy = intAt(L, top, 9, 0);
        // The width and height become the lower-right corner, the way Rect2i takes its two
        // corners.
        const kiln::Rect2i clip(cx, cy, cx + intAt(L, top, 10, 0), cy + intAt(L, top, 11, 0));
        state->draw(pos, &clip, color);
    } else {
        state->draw(pos, nullptr, color);
    }
    return 0;
}

// Arguments: handle, four corner points as x, y pairs at 2..9, and the colour group from 10. The
// corners go to drawFreeShape in the order given.
int renderSpriteStateFreeShape(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 9 ? stateArg(L, top) : nullptr;
    if (!state)
        return 0;
    auto at = [&](int i) { return Pos2f(numberAt(L, top, i, 0), numberAt(L, top, i + 1, 0)); };
    state->drawFreeShape(at(2), at(4), at(6), at(8), colorAt(L, top, 10));
    return 0;
}

// Arguments: handle, x, y, scale (default 1), angle, colour from 6. The quad is always mirrored.
int renderSpriteStateFay(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 3 ? stateArg(L, top) : nullptr;
    if (!state)
        return 0;
    // The angle handed on is a fixed constant minus argument 5, so a larger argument turns the
    // other way than in renderSpriteState.
    const float angle = static_cast<float>(4.71238911151886 - numberAt(L, top, 5, 0.f));
    drawMirroredRotated(state, numberAt(L, top, 2, 0), numberAt(L, top, 3, 0), angle, numberAt(L, top, 4, 1.f),
                        colorAt(L, top, 6));
    return 0;
}

// Arguments: handle, position at 2..4, two sizes at 5 and 6 (default 1), a flag at 7 (default
// false), and the colour group from 8.
int renderSpriteState3d(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 3 ? stateArg(L, top) : nullptr;
    if (!state)
        return 0;
    state->draw3d(video::Vec3f(numberAt(L, top, 2, 0), numberAt(L, top, 3, 0), numberAt(L, top, 4, 0)),
                  numberAt(L, top, 5, 1.f), numberAt(L, top, 6, 1.f), boolAt(L, top, 7, false), colorAt(L, top, 8));
    return 0;
}

int updateSpriteState(lua_State* L) {
    const int top = lua_gettop(L);
    ISpriteAnimationState* state = top >= 2 ? stateArg(L, top) : nullptr;
    // Returns the state's own update result for the time step in argument 2. The result is false
    // when the handle is unknown or the step is missing.
    lua_pushboolean(L, state && state->update(static_cast<float>(lua_tonumber(L, 2))));
    return 1;
}

int resetSpriteState(lua_State* L) {
    if (ISpriteAnimationState* state = stateArg(L, lua_gettop(L)))
        state->reset();
    return 0;
}

// Returns 2 so callers can return its result directly as their count of Lua results.
int pushPair(lua_State* L, lua_Number a, lua_Number b) {
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
}

int getSpriteStateSize(lua_State* L) {
    ISpriteAnimationState* state = stateArg(L, lua_gettop(L));
    // An unknown handle returns no values, which the script sees as nil.
    if (!state)
        return 0;
    const Size2i s = state->getSize(0);
    return pushPair(L, s.width, s.height);
}

int getSpriteStateHotspot(lua_State* L) {
    ISpriteAnimationState* state = stateArg(L, lua_gettop(L));
    if (!state)
        return 0;
    const Pos2i o = state->getOffset(0);
    // The hotspot is the negated offset, so an offset of (-8, -16) is reported as (8, 16).
    return pushPair(L, -o.x, -o.y);
}

int getSpriteStateOriginalHotspot(lua_State* L) {
    ISpriteAnimationState* state = stateArg(L, lua_gettop(L));
    if (!state)
        return 0;
    const Pos2i o = state->getBaseOffset(0);
    // The same negation, applied to the state's base offset instead of its current one.
    return pushPair(L, -o.x, -o.y);
}

int getSpriteStateOriginalSize(lua_State* L) {
    ISpriteAnimationState* state = stateArg(L, lua_gettop(L));
    if (!state)
        return 0;
    const Size2i s = state->getFullSize(0);
    return pushPair(L, s.width, s.height);
}

// ------------------------------------------------------------------ shapes, textures, text

int renderLine(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    // Arguments: two end points as integers at 1..4, then the colour group at 5..8.
    if (d && top >= 4)
        d->draw2DLine(Pos2i(intAt(L, top, 1, 0), intAt(L, top, 2, 0)), Pos2i(intAt(L, top, 3, 0), intAt(L, top, 4, 0)),
                      colorAt(L, top, 5));
    return 0;
}

int renderRectangle(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (d && top >= 4) {
        const int32_t x = intAt(L, top, 1, 0), y = intAt(L, top, 2, 0);
        // Arguments: x, y, width, height, then the colour from 5. Width and height become the
        // lower-right corner.
        d->draw2DRectangle(colorAt(L, top, 5), kiln::Rect2i(x, y, x + intAt(L, top, 3, 0), y + intAt(L, top, 4, 0)),
                           nullptr);
    }
    return 0;
}

int render2dTexture(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    std::string name;
    // Arguments: texture name, x, y, width, height, then the colour from 6. The name goes to the
    // driver as given, without resolve.
    if (!d || top < 5 || !stringAt(L, top, 1, name))
        return 0;
    video::ITexture* texture = d->getTexture(name);
    if (!texture) {
        warnScript(L, "the texture %s cannot be loaded (missing, unreadable or not an image); nothing drawn",
                   name.c_str());
        return 0;
    }
    const float x = numberAt(L, top, 2, 0), y = numberAt(L, top, 3, 0);
    const float w = numberAt(L, top, 4, 0), h = numberAt(L, top, 5, 0);
    const Size2i size = texture->getSize();
    const ArgbColor c = colorAt(L, top, 6);
    const ArgbColor colors[4] = {c, c, c, c};
    // The whole texture is drawn as its source rectangle, stretched to width by height, and every
    // corner gets the same colour.
    d->draw2DImageQuad(texture, Pos2f(x, y), Pos2f(x + w, y), Pos2f(x, y + h), Pos2f(x + w, y + h),
                       kiln::Rect2i(0, 0, size.width, size.height), colors, true);
    return 0;
}

int getTextureSize(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    std::string name;
    // Returns no values when there is no driver or no name, and after a load warning.
    if (!d || !stringAt(L, top, 1, name))
        return 0;
    video::ITexture* texture = d->getTexture(name);
    if (!texture) {
        warnScript(L, "the texture %s cannot be loaded (missing, unreadable or not an image); no size", name.c_str());
        return 0;
    }
    const Size2i size = texture->getSize();
    return pushPair(L, size.width, size.height);
}

// Argument 1 is a wide-text userdata or a Lua string. Then come x, y, alignment, font file, and
// the colour at 6..9, which counts only as a full group.
int renderText(lua_State* L) {
    const int top = lua_gettop(L);
    if (!s_library || top < 1)
        return 0;
    // This holds the converted text, and it must outlive the `text` pointer that refers to it.
    stringw owned;
    const stringw* text = CLuaWChar::toText(L, 1);
    if (!text) {
        if (!lua_isstring(L, 1))
            return 0;
        size_t length = 0;
        const char* s = lua_tolstring(L, 1, &length);
        owned = textToWide(std::string_view(s, length));
        text = &owned;
    }
    std::string fontName = "$GAME_RESOURCES$/marrow/font.fnt";
    std::string given;
    if (stringAt(L, top, 5, given))
        fontName = s_library->resolve(L, given);
    gui::IGUIFont* font = s_library->findFont(fontName);
    // findFont caches a failed font as null. So the load is tried once per name, but the warning
    // comes again on every call with that name.
    if (!given.empty() && !s_library->hasOwnFont(fontName))
        warnScript(L, "the font %s cannot be loaded (missing, unreadable or not a .fnt font); the built-in font is used",
                   shownFileName(fontName).c_str());
    if (!font)
        return 0;
    int32_t x = intAt(L, top, 2, 0);
    const int32_t y = intAt(L, top, 3, 0);
    const int32_t alignment = intAt(L, top, 4, 0);
    const Size2i size = font->getDimension(text->c_str());
    // Alignment 1 centres the text on x and 2 ends it at x. With a text width of 100 at x 300, the
    // text starts at 250 and at 200. Any other value starts it at x.
    if (alignment == 1)
        x -= size.width / 2;
    else if (alignment == 2)
        x -= size.width;
    font->draw(text->c_str(), kiln::Rect2i(x, y, x + size.width, y + size.height), fullColorAt(L, top, 6), 0, 0,
               nullptr);
    return 0;
}

int getTextSize(lua_State* L) {
    const int top = lua_gettop(L);
    std::string text;
    // Unlike the draw functions, it answers 0, 0 instead of no values when the text, library or
    // font is missing.
    if (!s_library || !stringAt(L, top, 1, text))
        return pushPair(L, 0, 0);
    std::string fontName = "marrow/font.fnt";
    std::string given;
    if (stringAt(L, top, 2, given))
        fontName = s_library->resolve(L, given);
    gui::IGUIFont* font = s_library->findFont(fontName);
    if (!given.empty() && !s_library->hasOwnFont(fontName))
        warnScript(L, "the font %s cannot be loaded (missing, unreadable or not a .fnt font); the built-in font is used",
                   shownFileName(fontName).c_str());
    if (!font)
        return pushPair(L, 0, 0);
    const stringw wide = textToWide(text);
    const Size2i size = font->getDimension(wide.c_str());
    return pushPair(L, size.width, size.height);
}

// ------------------------------------------------------------------ 3D primitives and lists

int render3dTriangle(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    // Nine coordinates give three corners at 1..3, 4..6 and 7..9. The colour is a fixed value, not
    // an argument.
    if (!d || top < 9)
        return 0;
    auto at = [&](int i) {
        return video::Vec3f(numberAt(L, top, i, 0), numberAt(L, top, i + 1, 0), numberAt(L, top, i + 2, 0));
    };
    d->draw3DTriangle(at(1), at(4), at(7), 0xFF00FF00);
    return 0;
}

int render3dLine(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (!d || top < 6)
        return 0;
    // The colour group at 7..10 counts only when all four values are passed.
    d->draw3DLine(video::Vec3f(numberAt(L, top, 1, 0), numberAt(L, top, 2, 0), numberAt(L, top, 3, 0)),
                  video::Vec3f(numberAt(L, top, 4, 0), numberAt(L, top, 5, 0), numberAt(L, top, 6, 0)),
                  fullColorAt(L, top, 7));
    return 0;
}

// Calls f(k - 1, value index) for every entry of the table at index whose key is an integer
// in 1..count. Anything that is not a table is skipped.
template <class F>
void forEachEntry(lua_State* L, int index, int32_t count, F&& f) {
    // The index must be an absolute stack position. A negative index would shift as lua_next
    // pushes its key and value.
    if (!lua_istable(L, index))
        return;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TNUMBER) {
            const lua_Number key = lua_tonumber(L, -2);
            const lua_Integer k = static_cast<lua_Integer>(key);
            // Keys that are not whole numbers, or that lie outside 1..count, are skipped. Example:
            // with count 3, the key 3 calls f(2), while keys 0, 2.5 and 4 are ignored.
            if (static_cast<lua_Number>(k) == key && k >= 1 && k <= count)
                f(static_cast<int32_t>(k - 1), lua_gettop(L));
        }
        // Only the value is popped, and the key stays for the next lua_next call.
        lua_pop(L, 1);
    }
}

// Shared by renderTriangleList and its normals variant. Tables start at `tables`: index, x,
// y, z, [nx, ny, nz], u, v, then the optional alpha, red, green, blue tables.
int triangleList(lua_State* L, bool normals) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    // Arguments 1 and 2 are the counts, and the tables follow from 3. That makes 8 arguments
    // without normals (index, x, y, z, u, v) and 11 with them.
    const int needed = normals ? 11 : 8;
    if (!d || top < needed)
        return 0;
    const lua_Integer vertexCount = lua_tointeger(L, 1), triangleCount = lua_tointeger(L, 2);
    // The buffers are sized by the script's counts, so they are bounded by what one indexed
    // draw can use: 16-bit indices, and the driver's primitive limit.
    const lua_Integer maxVertices = lua_Integer(d->getMaximalPrimitiveCount()) + 1;
    // Example: with a primitive limit of 1000, up to 1001 vertices and 1000 triangles are
    // accepted. Counts of zero or below draw nothing.
    if (vertexCount <= 0 || triangleCount <= 0 || vertexCount > maxVertices ||
        triangleCount > lua_Integer(d->getMaximalPrimitiveCount()))
        return 0;
    // Each triangle takes three index slots.
    const int32_t vc = static_cast<int32_t>(vertexCount), ic = static_cast<int32_t>(triangleCount * 3);
    std::vector<video::Vertex> vertices(static_cast<size_t>(vc));
    // Vertices get colour 0 first, so those the x table never names have alpha 0.
    for (video::Vertex& v : vertices)
        v.color = 0;
    std::vector<uint16_t> indices(static_cast<size_t>(ic), 0);

    bool indexOutOfRange = false;
    // Bad indices are only recorded here. They are checked after every table has been read, so the
    // whole draw is skipped rather than part of it.
    forEachEntry(L, 3, ic, [&](int32_t i, int value) {
        const lua_Integer n = lua_tointeger(L, value);
        indexOutOfRange |= n < 0 || n >= vertexCount;
        indices[size_t(i)] = static_cast<uint16_t>(n);
    });
    // Fills one float member, chosen by member pointer, for every vertex the table names.
    auto floats = [&](int table, float video::Vertex::*field) {
        forEachEntry(L, table, vc, [&](int32_t i, int value) {
            vertices[size_t(i)].*field = static_cast<float>(lua_tonumber(L, value));
        });
    };
    // The same for one axis of a vector member, such as pos.y or normal.z.
    auto vecField = [&](int table, video::Vec3f video::Vertex::*vec, float video::Vec3f::*axis) {
        forEachEntry(L, table, vc, [&](int32_t i, int value) {
            (vertices[size_t(i)].*vec).*axis = static_cast<float>(lua_tonumber(L, value));
        });
    };
    // Vertices the x table names are opaque white until a colour table says otherwise.
    forEachEntry(L, 4, vc, [&](int32_t i, int value) {
        vertices[size_t(i)].pos.x = static_cast<float>(lua_tonumber(L, value));
        vertices[size_t(i)].color = 0xFFFFFFFF;
    });
    vecField(5, &video::Vertex::pos, &video::Vec3f::y);
    vecField(6, &video::Vertex::pos, &video::Vec3f::z);
    // The position of the u table: 7 without normals, 10 with them.
    int next = 7;
    if (normals) {
        vecField(7, &video::Vertex::normal, &video::Vec3f::x);
        vecField(8, &video::Vertex::normal, &video::Vec3f::y);
        vecField(9, &video::Vertex::normal, &video::Vec3f::z);
        next = 10;
    }
    floats(next, &video::Vertex::u);
    floats(next + 1, &video::Vertex::v);
    const int shifts[4] = {24, 16, 8, 0};
    // The colour tables come in the order alpha, red, green, blue, and the loop stops at the first
    // table that was not passed.
    for (int c = 0; c < 4 && next + 2 + c <= top; ++c) {
        const uint32_t shift = uint32_t(shifts[c]);
        forEachEntry(L, next + 2 + c, vc, [&](int32_t i, int value) {
            uint32_t& color = vertices[size_t(i)].color.color;
            // Replaces one byte. Example: a red value of 0 turns 0xFFFFFFFF into 0xFF00FFFF.
            color = (color & ~(0xFFu << shift)) | (uint32_t(lua_tointeger(L, value)) & 0xFF) << shift;
        });
    }
    // An index past the vertices would make the GPU read outside the vertex buffer.
    if (indexOutOfRange)
        return 0;
    d->drawIndexedTriangleList(vertices.data(), vc, indices.data(), static_cast<int32_t>(triangleCount));
    return 0;
}

int renderTriangleList(lua_State* L) {
    return triangleList(L, false);
}

int renderTriangleListWithNormals(lua_State* L) {
    return triangleList(L, true);
}

// Argument 1 is the package file and argument 2 an optional prefix. Returns a sequence of the
// state names that start with the prefix, or no value when the package cannot be loaded.
int getSpriteStateNames(lua_State* L) {
    const int top = lua_gettop(L);
    std::string file;
    if (!s_library || !s_library->driver() || !stringAt(L, top, 1, file))
        return 0;
    video::ISpritePackage* package =
        s_library->driver()->getSpritePackage(s_library->resolve(L, file), video::ESPO_TRACK_STATES);
    if (!package)
        return 0;
    std::string prefix;
    stringAt(L, top, 2, prefix);
    lua_newtable(L);
    int n = 0;
    for (const stringc& name : package->getStateNames()) {
        // With an empty prefix, every name matches. A name shorter than the prefix never matches.
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// ------------------------------------------------------------------ materials and shaders

int setMaterial(lua_State* L) {
    video::IVideoDriver* d = driverOf();
    // Argument 1 is a table of material settings applied to a default Material. Keys that are not
    // strings, or not listed here, are skipped.
    if (!d || lua_gettop(L) < 1 || !lua_istable(L, 1))
        return 0;
    video::Material m;
    struct SFlag {
        const char* key;
        bool video::Material::*field;
    };
    static const SFlag flags[] = {
        {"lighting", &video::Material::lighting},     {"zbuffer", &video::Material::zBuffer},
        {"zwrite", &video::Material::zWriteEnable},   {"clockwiseCull", &video::Material::clockwiseCull},
        {"mirrorU", &video::Material::mirrorU},       {"mirrorV", &video::Material::mirrorV},
    };
    struct SChannel {
        // Two letters and the terminator.
        char key[3];
        ArgbColor video::Material::*field;
        int shift;
    };
    static const SChannel channels[] = {
        {"aa", &video::Material::ambientColor, 24},  {"ar", &video::Material::ambientColor, 16},
        {"ag", &video::Material::ambientColor, 8},   {"ab", &video::Material::ambientColor, 0},
        {"da", &video::Material::diffuseColor, 24},  {"dr", &video::Material::diffuseColor, 16},
        {"dg", &video::Material::diffuseColor, 8},   {"db", &video::Material::diffuseColor, 0},
        {"sa", &video::Material::specularColor, 24}, {"sr", &video::Material::specularColor, 16},
        {"sg", &video::Material::specularColor, 8},  {"sb", &video::Material::specularColor, 0},
        {"ea", &video::Material::emissiveColor, 24}, {"er", &video::Material::emissiveColor, 16},
        {"eg", &video::Material::emissiveColor, 8},  {"eb", &video::Material::emissiveColor, 0},
    };
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(L, -2);
            if (std::strcmp(key, "texture") == 0) {
                if (lua_isstring(L, -1)) {
                    video::ITexture* t = d->getTexture(lua_tostring(L, -1));
                    // Both texture slots get the same texture. A name that fails to load sets them
                    // to null.
                    m.texture1 = t;
                    m.texture2 = t;
                }
            } else if (std::strcmp(key, "materialType") == 0) {
                m.materialType = static_cast<int32_t>(lua_tointeger(L, -1));
            } else if (std::strcmp(key, "shininess") == 0) {
                m.shininess = static_cast<float>(lua_tonumber(L, -1));
            } else {
                // Each two-letter key replaces one byte of one colour, at the shift in its row,
                // keeping that colour's other bytes.
                for (const SFlag& f : flags)
                    if (std::strcmp(key, f.key) == 0)
                        m.*(f.field) = lua_toboolean(L, -1) != 0;
                for (const SChannel& c : channels)
                    if (std::strcmp(key, c.key) == 0) {
                        uint32_t& color = (m.*(c.field)).color;
                        color = (color & ~(0xFFu << c.shift)) |
                                (uint32_t(lua_tointeger(L, -1)) & 0xFF) << uint32_t(c.shift);
                    }
            }
        }
        lua_pop(L, 1);
    }
    scenelib::rememberMaterial(m);
    d->setMaterial(m);
    return 0;
}

int createFileMaterial(lua_State* L) {
    const int top = lua_gettop(L);
    int32_t type = -1;
    std::string file;
    video::IVideoDriver* d = driverOf();
    video::IGPUProgrammingServices* gpu = d ? d->getGPUProgrammingServices() : nullptr;
    // Only a pixel shader file is passed. Returns the new material type, or -1 on failure.
    if (gpu && stringAt(L, top, 1, file))
        type = gpu->addShaderMaterialFromFiles(nullptr, s_library->resolve(L, file).c_str(), nullptr, 0, 0);
    // The warning is given only when a file name was actually passed and compiling failed.
    if (gpu && !file.empty() && type < 0)
        warnScript(L, "the pixel shader %s cannot be loaded or compiled (the log says why); -1",
                   shownFileName(s_library->resolve(L, file)).c_str());
    lua_pushinteger(L, type);
    return 1;
}

int createCgShader(lua_State* L) {
    const int top = lua_gettop(L);
    int32_t type = -1;
    std::string vs, ps;
    video::IVideoDriver* d = driverOf();
    video::IGPUProgrammingServices* gpu = d ? d->getGPUProgrammingServices() : nullptr;
    // Arguments: vertex program file, pixel program file, an integer at 3 (default 12), and entry
    // names at 4 and 5 (default "main"). The library's constant callback is attached, so constants
    // stored later reach these programs.
    if (gpu && stringAt(L, top, 1, vs) && stringAt(L, top, 2, ps)) {
        std::string vsEntry = "main", psEntry = "main";
        stringAt(L, top, 4, vsEntry);
        stringAt(L, top, 5, psEntry);
        type = gpu->addCgShaderMaterialFromFiles(s_library->resolve(L, vs).c_str(), vsEntry.c_str(),
                                                 s_library->resolve(L, ps).c_str(), psEntry.c_str(),
                                                 s_library->getConstantCallback(), intAt(L, top, 3, 12), 0);
        if (type < 0)
            warnScript(L, "the shader programs %s and %s cannot be loaded or compiled (the log says why); -1",
                       shownFileName(s_library->resolve(L, vs)).c_str(),
                       shownFileName(s_library->resolve(L, ps)).c_str());
    }
    lua_pushinteger(L, type);
    return 1;
}

int setBumpMatrix(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    video::IGPUProgrammingServices* gpu = d ? d->getGPUProgrammingServices() : nullptr;
    // At least five arguments: an integer at 1 (default -1) and floats at 2..7, of which 6 and 7
    // default to 0.
    if (gpu && top >= 5)
        gpu->setBumpEnvironment(intAt(L, top, 1, -1), numberAt(L, top, 2, 0.f), numberAt(L, top, 3, 0.f),
                                numberAt(L, top, 4, 0.f), numberAt(L, top, 5, 0.f), numberAt(L, top, 6, 0.f),
                                numberAt(L, top, 7, 0.f));
    return 0;
}

// Arguments: material type, an optional constants table, and an optional post-processing surface
// index used as the first texture.
int setFileMaterial(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (!d || top < 1)
        return 0;
    video::Material m;
    m.materialType = static_cast<int32_t>(lua_tointeger(L, 1));
    if (top >= 3) {
        video::IPostProcessingServices* pp = d->getPostProcessingServices();
        // An unknown surface, or no post-processing services, leaves the texture null.
        m.texture1 = pp ? pp->getSurface(static_cast<int32_t>(lua_tointeger(L, 3))) : nullptr;
    }
    m.wireframe = false;
    m.gouraudShading = false;
    m.lighting = false;
    m.zBuffer = true;
    m.zWriteEnable = true;
    m.backfaceCulling = false;
    m.clockwiseCull = false;
    m.bilinearFilter = true;
    m.trilinearFilter = false;
    m.fogEnable = false;
    m.mirrorU = m.mirrorV = false;
    // The constants go in before the material is set: a shader material asks for them while
    // it is being set, and must get this call's values, not the previous call's.
    if (top >= 2 && lua_istable(L, 2))
        s_library->storeConstants(L, 2);
    scenelib::rememberMaterial(m);
    d->setMaterial(m);
    return 0;
}

// Arguments: surface index, then the material type (default 0). The surface is drawn without depth
// test or depth write.
int setScreenBufferMaterial(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (!d || top < 1)
        return 0;
    video::Material m;
    m.materialType = intAt(L, top, 2, 0);
    video::IPostProcessingServices* pp = d->getPostProcessingServices();
    m.texture1 = pp ? pp->getSurface(static_cast<int32_t>(lua_tointeger(L, 1))) : nullptr;
    m.lighting = false;
    m.zBuffer = false;
    m.zWriteEnable = false;
    m.backfaceCulling = true;
    m.bilinearFilter = true;
    scenelib::rememberMaterial(m);
    d->setMaterial(m);
    return 0;
}

int setUseMaterialFor2d(lua_State* L) {
    if (video::IVideoDriver* d = driverOf(); d && lua_gettop(L) >= 1)
        d->setUseMaterialFor2d(lua_toboolean(L, 1) != 0);
    return 0;
}

int enablePostProcessing(lua_State* L) {
    if (video::IPostProcessingServices* pp = postProcessing())
        pp->allocateSurfaces(intAt(L, lua_gettop(L), 1, 1));
    return 0;
}

// Copies the screen into surface argument 1 (default 0). With x, y, width, height at 2..5, it
// copies that area, clamped to the render size. Returns the surface size, or 0, 0 when the surface
// does not exist.
int captureScreenBuffer(lua_State* L) {
    const int top = lua_gettop(L);
    video::IPostProcessingServices* pp = postProcessing();
    const int32_t surface = intAt(L, top, 1, 0);
    video::ITexture* texture = pp ? pp->getSurface(surface) : nullptr;
    if (!texture)
        return pushPair(L, 0, 0);
    if (top >= 5)
        pp->captureScreenBuffer(surface, clampedRect(intAt(L, top, 2, 0), intAt(L, top, 3, 0), intAt(L, top, 4, 0),
                                                     intAt(L, top, 5, 0), driverOf()->getRenderScreenSize()));
    else
        pp->captureScreenBuffer(surface);
    const Size2i size = texture->getSize();
    return pushPair(L, size.width, size.height);
}

// Arguments: material type, state handle, x, y, scale (default 1), and an optional constants table
// at 6.
int renderSpriteStatePP(lua_State* L) {
    const int top = lua_gettop(L);
    video::IPostProcessingServices* pp = postProcessing();
    ISpriteAnimationState* state = s_library && top >= 4 ? s_library->stateAt(lua_tointeger(L, 2)) : nullptr;
    if (!pp || !state)
        return 0;
    const int32_t type = static_cast<int32_t>(lua_tointeger(L, 1));
    const float x = numberAt(L, top, 3, 0), y = numberAt(L, top, 4, 0), scale = numberAt(L, top, 5, 1.f);
    if (top >= 6 && lua_istable(L, 6))
        s_library->storeConstants(L, 6);
    video::ITexture* texture = state->getTexture(0);
    // !(scale > 0) also rejects NaN, so the divisions below never divide by zero or by NaN.
    if (!texture || !(scale > 0.f))
        return 0;
    const Pos2i offset = state->getOffset(0);
    const Size2i size = state->getSize(0);
    kiln::Rect2i source = state->getSourceRect(0);
    // Example: x 100, offset.x -8, width 16 and scale 2 give a destination span of 84..116.
    const float fx0 = x + float(offset.x) * scale, fy0 = y + float(offset.y) * scale;
    kiln::Rect2i dest(int32_t(fx0), int32_t(fy0), int32_t(fx0 + float(size.width) * scale),
                      int32_t(fy0 + float(size.height) * scale));
    const Size2i render = driverOf()->getRenderScreenSize();
    // A sprite lying wholly off the render area draws nothing.
    if (dest.lowerRight.x <= 0 || dest.lowerRight.y <= 0 || dest.upperLeft.x >= render.width || dest.upperLeft.y >= render.height)
        return 0;
    if (dest.upperLeft.x < 0) {
        // The cut in screen pixels is divided by the scale to give texels. Example: a left edge at
        // -10 with scale 2 moves the source left edge by 5.
        source.upperLeft.x += int32_t(float(-dest.upperLeft.x) / scale);
        dest.upperLeft.x = 0;
    }
    if (dest.upperLeft.y < 0) {
        source.upperLeft.y += int32_t(float(-dest.upperLeft.y) / scale);
        dest.upperLeft.y = 0;
    }
    if (dest.lowerRight.x > render.width) {
        source.lowerRight.x -= int32_t(float(dest.lowerRight.x - render.width) / scale);
        dest.lowerRight.x = render.width;
    }
    if (dest.lowerRight.y > render.height) {
        source.lowerRight.y -= int32_t(float(dest.lowerRight.y - render.height) / scale);
        dest.lowerRight.y = render.height;
    }
    // Surface 0 first gets the screen under the sprite, and the sprite's texture becomes input 1.
    // Then the material type is drawn over the destination, with the sprite's source rectangle.
    pp->captureScreenBuffer(0, dest);
    pp->setInputTexture(1, texture);
    pp->renderSurface(type, dest, nullptr, &source, 1);
    return 0;
}

int renderFullscreenPP(lua_State* L) {
    const int top = lua_gettop(L);
    video::IPostProcessingServices* pp = postProcessing();
    if (!pp || top < 1)
        return 0;
    // Arguments: material type, an optional constants table, and an optional second surface index.
    // The constants are stored before any pass that may read them.
    const int32_t type = static_cast<int32_t>(lua_tointeger(L, 1));
    if (top >= 2 && lua_istable(L, 2))
        s_library->storeConstants(L, 2);
    // Without a third argument, the whole screen is captured and processed with renderSurface's
    // default arguments.
    if (top < 3) {
        pp->captureScreenBuffer(0);
        pp->renderSurface(type);
        return 0;
    }
    video::ITexture* second = pp->getSurface(static_cast<int32_t>(lua_tointeger(L, 3)));
    video::ITexture* first = pp->getSurface(0);
    // If either surface is missing, nothing is drawn.
    if (!second || !first)
        return 0;
    pp->captureScreenBuffer(0);
    pp->setInputTexture(1, second);
    const Size2i size = first->getSize();
    const kiln::Rect2i area(0, 0, size.width, size.height);
    pp->renderSurface(type, area, nullptr, &area, 1);
    return 0;
}

int renderRectanglePP(lua_State* L) {
    const int top = lua_gettop(L);
    video::IPostProcessingServices* pp = postProcessing();
    if (!pp || top < 5)
        return 0;
    // Arguments: x, y, width, height, material type, and an optional constants table. Only the
    // clamped area is captured and processed.
    const kiln::Rect2i area = clampedRect(intAt(L, top, 1, 0), intAt(L, top, 2, 0), intAt(L, top, 3, 0),
                                          intAt(L, top, 4, 0), driverOf()->getRenderScreenSize());
    if (top >= 6 && lua_istable(L, 6))
        s_library->storeConstants(L, 6);
    pp->captureScreenBuffer(0, area);
    pp->renderSurface(static_cast<int32_t>(lua_tointeger(L, 5)), area, nullptr, nullptr, 0);
    return 0;
}

// ------------------------------------------------------------------ screen

int getScreenSize(lua_State* L) {
    video::IVideoDriver* d = driverOf();
    if (!d)
        return 0;
    const Size2i s = d->getScreenSize();
    return pushPair(L, s.width, s.height);
}

int setScreenSize(lua_State* L) {
    // Needs exactly two arguments. Sizes outside 1..0x7FFF are ignored without a warning.
    if (!s_library || !s_library->device() || lua_gettop(L) != 2)
        return 0;
    const lua_Integer w = lua_tointeger(L, 1), h = lua_tointeger(L, 2);
    if (w > 0 && h > 0 && w <= 0x7FFF && h <= 0x7FFF)
        s_library->device()->setWindowSize(Size2i(int32_t(w), int32_t(h)));
    return 0;
}

int setRenderScreenSize(lua_State* L) {
    video::IVideoDriver* d = driverOf();
    if (!d)
        return 0;
    const int top = lua_gettop(L);
    // With no arguments, any other count, or a zero or negative size, the driver gets 0, 0.
    if (top == 2) {
        const int32_t w = static_cast<int32_t>(lua_tointeger(L, 1)), h = static_cast<int32_t>(lua_tointeger(L, 2));
        if (w > 0 && h > 0) {
            d->setRenderScreenSize(w, h);
            return 0;
        }
    }
    d->setRenderScreenSize(0, 0);
    return 0;
}

int setScissorClip(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (!d || top < 4)
        return 0;
    // The four numbers are the two corners x1, y1, x2, y2, not a width and height as in
    // renderRectangle.
    const kiln::Rect2i r(intAt(L, top, 1, 0), intAt(L, top, 2, 0), intAt(L, top, 3, 0), intAt(L, top, 4, 0));
    d->setScissorClip(&r);
    return 0;
}

int clearScissorClip(lua_State* L) {
    if (video::IVideoDriver* d = driverOf())
        d->setScissorClip(nullptr);
    return 0;
}

int setForcePointSampling(lua_State* L) {
    if (video::IVideoDriver* d = driverOf(); d && lua_gettop(L) >= 1)
        d->setForcePointSampling(lua_toboolean(L, 1) != 0);
    return 0;
}

int clearScreen(lua_State* L) {
    const int top = lua_gettop(L);
    video::IVideoDriver* d = driverOf();
    if (!d)
        return 0;
    // Arguments: red, green, blue, and a flag at 4 (default false). The colour gets no alpha byte,
    // so 255, 128, 0 gives 0x00FF8000.
    const uint32_t r = uint32_t(intAt(L, top, 1, 0)) & 0xFF, g = uint32_t(intAt(L, top, 2, 0)) & 0xFF,
                   b = uint32_t(intAt(L, top, 3, 0)) & 0xFF;
    d->clearScreen(boolAt(L, top, 4, false), r << 16 | g << 8 | b);
    return 0;
}

// The 58 functions in their registration order; the position in this list is part of the
// table's contract (setSceneNodePosition appears twice).
const luaL_Reg kFunctions[] = {
    {"createSpriteState", createSpriteState},
    {"removeSpriteState", removeSpriteState},
    {"renderSpriteState", renderSpriteState},
    {"renderSpriteStateFixed", renderSpriteStateFixed},
    {"renderSpriteStateFreeShape", renderSpriteStateFreeShape},
    {"renderSpriteStateFay", renderSpriteStateFay},
    {"renderSpriteState3d", renderSpriteState3d},
    {"updateSpriteState", updateSpriteState},
    {"resetSpriteState", resetSpriteState},
    {"getSpriteStateSize", getSpriteStateSize},
    {"getSpriteStateHotspot", getSpriteStateHotspot},
    {"getSpriteStateOriginalHotspot", getSpriteStateOriginalHotspot},
    {"getSpriteStateOriginalSize", getSpriteStateOriginalSize},
    {"renderLine", renderLine},
    {"renderRectangle", renderRectangle},
    {"render2dTexture", render2dTexture},
    {"getTextureSize", getTextureSize},
    {"renderText", renderText},
    {"getTextSize", getTextSize},
    {"render3dScene", scenelib::render3dScene},
    {"render3dTriangle", render3dTriangle},
    {"render3dLine", render3dLine},
    {"renderTriangleList", renderTriangleList},
    {"renderTriangleListWithNormals", renderTriangleListWithNormals},
    {"getSpriteStateNames", getSpriteStateNames},
    {"setMaterial", setMaterial},
    {"createFileMaterial", createFileMaterial},
    {"createCgShader", createCgShader},
    {"setFileMaterial", setFileMaterial},
    {"setScreenBufferMaterial", setScreenBufferMaterial},
    {"setUseMaterialFor2d", setUseMaterialFor2d},
    {"enablePostProcessing", enablePostProcessing},
    {"captureScreenBuffer", captureScreenBuffer},
    {"renderSpriteStatePP", renderSpriteStatePP},
    {"renderFullscreenPP", renderFullscreenPP},
    {"renderRectanglePP", renderRectanglePP},
    {"setCameraPosition", scenelib::setCameraPosition},
    {"setCameraViewPosition", scenelib::setCameraViewPosition},
    {"setCameraUpVector", scenelib::setCameraUpVector},
    {"setCameraFOV", scenelib::setCameraFOV},
    {"getCameraRay", scenelib::getCameraRay},
    {"setCameraNearClip", scenelib::setCameraNearClip},
    {"setCameraFarClip", scenelib::setCameraFarClip},
    {"createSceneNode", scenelib::createSceneNode},
    {"createLightSceneNode", scenelib::createLightSceneNode},
    {"setSceneNodePosition", scenelib::setSceneNodePosition},
    {"setSceneNodeRotation", scenelib::setSceneNodeRotation},
    {"setSceneNodeScale", scenelib::setSceneNodeScale},
    {"setSceneNodePosition", scenelib::setSceneNodePosition},
    {"renderMesh", scenelib::renderMesh},
    {"getScreenSize", getScreenSize},
    {"setScreenSize", setScreenSize},
    {"setRenderScreenSize", setRenderScreenSize},
    {"setScissorClip", setScissorClip},
    {"clearScissorClip", clearScissorClip},
    {"setForcePointSampling", setForcePointSampling},
    {"clearScreen", clearScreen},
    // Added after the original list, so every earlier position holds.
    {"setBumpMatrix", setBumpMatrix},
    {nullptr, nullptr},
};
// The 58 functions plus the terminator. Adding or removing an entry without changing this count
// stops the build.
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 59, "the video table has 58 functions");

} // namespace

// The context's driver is accepted only if it is an IVideoDriver. Otherwise m_driver is null and
// every drawing function does nothing.
CLuaVideoLibrary::CLuaVideoLibrary(const SLuaLibraryContext& ctx)
    : m_device(ctx.device),
      m_driver(dynamic_cast<video::IVideoDriver*>(ctx.videoDriver)),
      m_sceneManager(ctx.sceneManager) {
    // The file-name table is copied, so resolve does not depend on the context outliving the
    // library.
    if (ctx.fileNames)
        m_fileNames = *ctx.fileNames;
    s_library = this;
    // The library holds one reference to the callback and gives it up in the destructor.
    m_callback = new CConstantCallback(this);
    scenelib::attach(ctx);
    // luaL_register leaves the new table on the stack, and the pop removes it.
    luaL_register(ctx.L, "video", kFunctions);
    lua_pop(ctx.L, 1);
}

CLuaVideoLibrary::~CLuaVideoLibrary() {
    // This is set first, so removeState does nothing and createSpriteState adds nothing while the
    // library is being torn down.
    m_closing = true;
    // The states go back to their packages now: the driver (and its package cache) outlives
    // this library, and a restarted game must not find the old game's states still tracked.
    for (ISpriteAnimationState*& state : m_states)
        if (state) {
            state->release();
            state = nullptr;
        }
    m_states.clear();
    scenelib::detach();
    for (auto& [name, font] : m_fonts)
        if (font)
            font->drop();
    m_fonts.clear();
    if (m_fallbackFont)
        m_fallbackFont->drop();
    // Detaching comes before drop, so any material still holding the callback no longer reaches
    // this library.
    static_cast<CConstantCallback*>(m_callback)->detach();
    m_callback->drop();
    if (s_library == this)
        s_library = nullptr;
}

CLuaVideoLibrary* CLuaVideoLibrary::getCurrent() {
    return s_library;
}

// Handles are indices into m_states. Every slot below m_freeHint is occupied, so the hint is the
// lowest slot that can be free. Example: [A, null, C] with hint 1 gives handle 1 and moves the
// hint to 3, so the next add appends.
int CLuaVideoLibrary::addState(ISpriteAnimationState* state) {
    size_t handle;
    if (m_freeHint < m_states.size()) {
        handle = m_freeHint;
        m_states[handle] = state;
        while (m_freeHint < m_states.size() && m_states[m_freeHint])
            ++m_freeHint;
    } else {
        handle = m_states.size();
        m_states.push_back(state);
        m_freeHint = m_states.size();
    }
    return static_cast<int>(handle);
}

// Handles for which stateAt yields no state, and any call made while closing, do nothing.
void CLuaVideoLibrary::removeState(lua_Integer handle) {
    if (m_closing)
        return;
    ISpriteAnimationState* state = stateAt(handle);
    if (!state)
        return;
    // The slot is emptied before the release, so the handle stays unusable whatever the release
    // does.
    m_states[size_t(handle)] = nullptr;
    state->release();
    // Lowering the hint keeps the invariant and makes the lowest freed slot the first one reused.
    if (size_t(handle) < m_freeHint)
        m_freeHint = size_t(handle);
}

std::string CLuaVideoLibrary::resolve(lua_State* L, const std::string& name) const {
    // Names are resolved against this library's copy of the file-name table.
    return resolveScriptFileName(L, &m_fileNames, name);
}

bool CLuaVideoLibrary::hasOwnFont(const std::string& name) const {
    // True only for a font loaded from its file, not for the fallback. The key is lower case, so
    // "Font.fnt" and "font.fnt" share one entry.
    const auto it = m_fonts.find(toLower(name));
    return it != m_fonts.end() && it->second;
}

gui::IGUIFont* CLuaVideoLibrary::findFont(const std::string& name) {
    const std::string key = toLower(name);
    auto it = m_fonts.find(key);
    // The file load is tried once per name, and a failure stays in the cache as null.
    if (it == m_fonts.end())
        it = m_fonts.emplace(key, m_driver ? brindle::gui::createFontFromName(m_driver, name) : nullptr).first;
    if (it->second)
        return it->second;
    // The built-in font is made at most once, on the first failure. When it cannot be made,
    // failures return null.
    if (!m_fallbackTried && m_driver) {
        m_fallbackTried = true;
        m_fallbackFont = brindle::gui::createBuiltInFont(m_driver);
    }
    return m_fallbackFont;
}

void CLuaVideoLibrary::storeConstants(lua_State* L, int index) {
    // Each call replaces every stored constant. Keys may be strings or numbers, and a number key
    // becomes its text, so key 1 names the constant "1".
    m_constants.clear();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // A copy of the key: converting a number key in place would confuse lua_next.
        lua_pushvalue(L, -2);
        const char* key = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : nullptr;
        if (key) {
            SShaderConstant c;
            c.name = key;
            // A number or boolean gives one value. Other value types are skipped, apart from
            // tables.
            if (lua_type(L, -2) == LUA_TNUMBER || lua_type(L, -2) == LUA_TBOOLEAN) {
                // A boolean sets a bool global: 1 or 0, as Direct3D 9 programs read them.
                c.values[0] = lua_type(L, -2) == LUA_TBOOLEAN ? (lua_toboolean(L, -2) ? 1.f : 0.f)
                                                              : static_cast<float>(lua_tonumber(L, -2));
                c.count = 1;
                m_constants.push_back(std::move(c));
            } else if (lua_istable(L, -2)) {
                // Reads the leading numbers at 1..4 and stops at the first non-number. {1, 2, "x",
                // 4} gives count 2, and an empty table is still stored with count 0.
                for (int i = 1; i <= 4; ++i) {
                    lua_rawgeti(L, -2, i);
                    const bool number = lua_type(L, -1) == LUA_TNUMBER;
                    if (number)
                        c.values[c.count++] = static_cast<float>(lua_tonumber(L, -1));
                    lua_pop(L, 1);
                    if (!number)
                        break;
                }
                m_constants.push_back(std::move(c));
            }
        }
        // Pops the key copy and the value, leaving the original key for lua_next.
        lua_pop(L, 2);
    }
}

void CLuaVideoLibrary::onSetConstants(video::IMaterialRendererServices* services) {
    if (!services)
        return;
    // The count is in registers of four floats: a constant of count n hands over 4 n floats,
    // of which only its own (at most four) are set, the rest zero.
    for (const SShaderConstant& c : m_constants) {
        float registers[16] = {};
        std::copy(c.values, c.values + 4, registers);
        // At least one register is handed over, so a constant with count 0 is still set, to zeros.
        services->setPixelShaderConstant(c.name.c_str(), registers, std::max(c.count, 1));
    }
}

} // namespace kiln::lua
