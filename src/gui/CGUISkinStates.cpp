/*
 * Implements the per-element sprite-state cache and the three drawing helpers that skins use. The
 * cache builds each state name as prefix plus part name, asks the package for it in create and
 * records its size. release gives every state back, and create always calls release first, so
 * switching packages releases the old states. drawState draws one picture by its upper-left
 * corner. drawSliced stretches one picture while keeping its border corners at scale 1. drawFramed
 * places nine separate pictures around and inside a rectangle using the other two.
 */
#include "gui/CGUISkinStates.h"

#include <algorithm>

#include "gui/IGUIElement.h"
#include "gui/IGUISkin.h"
#include "video/IVideoDriver.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace kiln::gui {

using video::ISpriteAnimationState;

CGUISkinStates::CGUISkinStates(stringc prefix, std::vector<stringc> parts)
    : m_prefix(std::move(prefix)), m_parts(std::move(parts)), m_count(std::min(m_parts.size(), MAX_PARTS)) {}

CGUISkinStates::~CGUISkinStates() { release(); }

// Only the first m_count slots can be filled, so only they are cleared. m_created goes false, so
// the next update rebuilds the states.
void CGUISkinStates::release() {
    for (size_t i = 0; i < m_count; ++i) {
        if (m_states[i])
            m_states[i]->release();
        m_states[i] = nullptr;
        m_sizes[i] = Size2i(0, 0);
    }
    m_created = false;
}

void CGUISkinStates::create(video::ISpritePackage* package) {
    release();
    m_package = package;
    // Marked as created even for a null package, so update does not retry every frame while the
    // skin has no package. Every part then stays null with size (0, 0).
    m_created = true;
    if (!package)
        return;
    for (size_t i = 0; i < m_count; ++i) {
        m_states[i] = package->createStateByName(m_prefix + m_parts[i]);
        // A state's size is that of its first picture, which stays as long as the state does.
        if (m_states[i])
            m_sizes[i] = m_states[i]->getSize();
    }
}

void CGUISkinStates::setAnimations(video::ISpritePackage* package, const stringc& prefix) {
    m_prefix = prefix;
    // A null package clears m_custom, which hands control back to update and the skin's package.
    // create runs at once in both cases.
    m_custom = package != nullptr;
    create(package);
}

void drawState(ISpriteAnimationState* state, const Pos2i& position, const Rect2i* clip, video::ArgbColor color) {
    if (!state)
        return;
    // Skin pictures are placed by their upper-left corner whatever hotspot they were made with.
    state->draw(position - state->getOffset(), clip, color);
}

namespace {

// One stretched piece: source rectangle src of the page onto dest, cut by clip.
void drawPiece(video::IVideoDriver* driver, video::ITexture* texture, const Rect2i& src, const Rect2i& dest,
               const Rect2i* clip, const video::ArgbColor colors[4]) {
    // The lambdas below divide by dest's width and height, so they may only run for a dest where
    // both are nonzero.
    if (isEmptyRect(dest) || isEmptyRect(src))
        return;
    Rect2i d = dest, s = src;
    if (clip) {
        d = clipRect(dest, *clip);
        if (isEmptyRect(d))
            return;
        // An uncut piece keeps src unchanged and avoids any rounding.
        if (!(d == dest)) {
            // The source follows the cut proportionally, widened to whole texels.
            const auto mapLo = [](int32_t v, int32_t d0, int32_t d1, int32_t s0, int32_t s1) {
                // mapLo rounds down and mapHi rounds up, using 64-bit products. For dest x 0..100
                // over src 0..10, cut to 25..55, the source becomes 2 (25*10/100 = 2.5 rounded
                // down) to 6 ((550+99)/100 = 6).
                return s0 + int32_t(int64_t(v - d0) * (s1 - s0) / (d1 - d0));
            };
            const auto mapHi = [](int32_t v, int32_t d0, int32_t d1, int32_t s0, int32_t s1) {
                const int64_t num = int64_t(v - d0) * (s1 - s0);
                return s0 + int32_t((num + (d1 - d0) - 1) / (d1 - d0));
            };
            s.upperLeft.x = mapLo(d.upperLeft.x, dest.upperLeft.x, dest.lowerRight.x, src.upperLeft.x, src.lowerRight.x);
            s.lowerRight.x = mapHi(d.lowerRight.x, dest.upperLeft.x, dest.lowerRight.x, src.upperLeft.x, src.lowerRight.x);
            s.upperLeft.y = mapLo(d.upperLeft.y, dest.upperLeft.y, dest.lowerRight.y, src.upperLeft.y, src.lowerRight.y);
            s.lowerRight.y = mapHi(d.lowerRight.y, dest.upperLeft.y, dest.lowerRight.y, src.upperLeft.y, src.lowerRight.y);
            // Forces at least one texel, so that a very thin cut still samples a non-empty source.
            if (s.lowerRight.x <= s.upperLeft.x)
                s.lowerRight.x = s.upperLeft.x + 1;
            if (s.lowerRight.y <= s.upperLeft.y)
                s.lowerRight.y = s.upperLeft.y + 1;
        }
    }
    const Pos2f ul(float(d.upperLeft.x), float(d.upperLeft.y)), lr(float(d.lowerRight.x), float(d.lowerRight.y));
    driver->draw2DImageQuad(texture, ul, Pos2f(lr.x, ul.y), Pos2f(ul.x, lr.y), lr, s, colors, true);
}

} // namespace

void drawSliced(video::IVideoDriver* driver, ISpriteAnimationState* state, const Rect2i& dest, const Rect2i* clip,
                int32_t border, video::ArgbColor color) {
    // A missing state or driver, or an empty target, draws nothing.
    if (!state || !driver || isEmptyRect(dest))
        return;
    video::ITexture* texture = state->getTexture();
    if (!texture)
        return;
    const Rect2i src = state->getSourceRect();
    const video::ArgbColor colors[4] = {color, color, color, color};
    // A picture wholly inside its clipping rectangle needs no cutting, piece by piece.
    if (clip && dest.upperLeft.x >= clip->upperLeft.x && dest.upperLeft.y >= clip->upperLeft.y &&
        dest.lowerRight.x <= clip->lowerRight.x && dest.lowerRight.y <= clip->lowerRight.y)
        clip = nullptr;
    // b is clamped to half of every side of both the source and the target, so opposite slices
    // never overlap. For example, border 6 on a 10-pixel-high target gives 5, and border 0 or a
    // negative border draws the whole picture as one stretched piece.
    int32_t b = std::max(0, border);
    b = std::min({b, src.getWidth() / 2, src.getHeight() / 2, dest.getWidth() / 2, dest.getHeight() / 2});
    if (b <= 0) {
        drawPiece(driver, texture, src, dest, clip, colors);
        return;
    }
    // Four cut lines per axis make three bands. Source and target use the same b, so the corners
    // keep their pixel size while the edge bands and the middle stretch.
    const int32_t sx[4] = {src.upperLeft.x, src.upperLeft.x + b, src.lowerRight.x - b, src.lowerRight.x};
    const int32_t sy[4] = {src.upperLeft.y, src.upperLeft.y + b, src.lowerRight.y - b, src.lowerRight.y};
    const int32_t dx[4] = {dest.upperLeft.x, dest.upperLeft.x + b, dest.lowerRight.x - b, dest.lowerRight.x};
    const int32_t dy[4] = {dest.upperLeft.y, dest.upperLeft.y + b, dest.lowerRight.y - b, dest.lowerRight.y};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawPiece(driver, texture, Rect2i(sx[col], sy[row], sx[col + 1], sy[row + 1]),
                      Rect2i(dx[col], dy[row], dx[col + 1], dy[row + 1]), clip, colors);
}

void drawFramed(video::IVideoDriver* driver, ISpriteAnimationState* const parts[9], const Rect2i& dest,
                const Rect2i* clip, video::ArgbColor color) {
    // A missing part counts as size (0, 0), which collapses the space it would take.
    const auto sz = [&](int i) { return parts[i] ? parts[i]->getSize() : Size2i(0, 0); };
    // Each border is as thick as the thickest corner or edge part on that side. This insets the
    // background past every border piece.
    const int32_t left = std::max(sz(0).width, sz(5).width), right = std::max(sz(1).width, sz(6).width);
    const int32_t top = std::max({sz(0).height, sz(1).height, sz(4).height});
    const int32_t bottom = std::max({sz(2).height, sz(3).height, sz(7).height});
    const Rect2i& d = dest;
    const int32_t x1 = d.upperLeft.x, y1 = d.upperLeft.y, x2 = d.lowerRight.x, y2 = d.lowerRight.y;
    // Background first, under the borders.
    drawSliced(driver, parts[8], Rect2i(x1 + left, y1 + top, x2 - right, y2 - bottom), clip, 0, color);
    // Each edge runs between its own two corners, using those corners' actual sizes rather than
    // the maxima, and is stretched with border 0.
    drawSliced(driver, parts[4], Rect2i(x1 + sz(0).width, y1, x2 - sz(1).width, y1 + sz(4).height), clip, 0, color);
    drawSliced(driver, parts[7], Rect2i(x1 + sz(2).width, y2 - sz(7).height, x2 - sz(3).width, y2), clip, 0, color);
    drawSliced(driver, parts[5], Rect2i(x1, y1 + sz(0).height, x1 + sz(5).width, y2 - sz(2).height), clip, 0, color);
    drawSliced(driver, parts[6], Rect2i(x2 - sz(6).width, y1 + sz(1).height, x2, y2 - sz(3).height), clip, 0, color);
    // The corners come last, drawn at their natural size on top of the edge ends.
    drawState(parts[0], Pos2i(x1, y1), clip, color);
    drawState(parts[1], Pos2i(x2 - sz(1).width, y1), clip, color);
    drawState(parts[2], Pos2i(x1, y2 - sz(2).height), clip, color);
    drawState(parts[3], Pos2i(x2 - sz(3).width, y2 - sz(3).height), clip, color);
}

} // namespace kiln::gui
