/*
 * Draws sprite images for a sprite package: single frames cut from a page texture, and bundles of
 * pieces laid out in a grid. A frame turns its source rectangle and offset into four screen
 * corners and hands them, with one colour per corner, to the driver through drawQuad. The scaled,
 * rotated, mirrored, gradient and free-shape variants differ only in where they put those corners
 * and which colours they give them, while draw3d builds a textured two-triangle mesh in scene
 * space. Release goes back through the owning package when there is one.
 */
#include "video/content/CSpriteAnimationImage.h"

#include <algorithm>
#include <cmath>

#include "video/content/CSpritePackage.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

namespace {
// Rectangles come from files; their sizes are taken with wrap-around, never undefined.
int32_t widthOf(const Rect2i& r) { return int32_t(uint32_t(r.lowerRight.x) - uint32_t(r.upperLeft.x)); }
// Subtracting as unsigned and casting back wraps: lowerRight.y = INT32_MIN and upperLeft.y = 1
// give INT32_MAX.
int32_t heightOf(const Rect2i& r) { return int32_t(uint32_t(r.lowerRight.y) - uint32_t(r.upperLeft.y)); }
// Keeps the low 32 bits of a 64-bit sum, so offsets added to positions wrap instead of
// overflowing.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
} // namespace

// With a package, the package decides what happens to the image; without one, the image drops its
// own reference.
void CSpriteAnimationImageBase::release() {
    if (m_package)
        m_package->releaseImage(this);
    else
        drop();
}

// The texture is the package's page for this frame; without a package it stays null and every draw
// call does nothing.
CSpriteAnimationImage::CSpriteAnimationImage(CSpritePackage* package, IVideoDriver* driver, const SSpriteFrame& frame)
    : CSpriteAnimationImageBase(package, driver, frame.id, frame.offset, frame.baseOffset),
      m_texture(package ? package->getPageTexture(frame.page) : nullptr), m_source(frame.source),
      m_fullSize(frame.fullSize) {}

void CSpriteAnimationImage::drawQuad(const Pos2f& ul, const Pos2f& ur, const Pos2f& ll, const Pos2f& lr,
                                     const Rect2i& source, const ArgbColor colors[4]) {
    if (m_texture && m_driver)
        m_driver->draw2DImageQuad(m_texture, ul, ur, ll, lr, source, colors, true);
}

void CSpriteAnimationImage::draw(const Pos2i& position, const Rect2i* clip, ArgbColor color) {
    if (m_texture && m_driver)
        m_driver->draw2DImage(m_texture, position + m_offset, m_source, clip, color, true);
}

// g is a 3×3 colour grid in rows: g[0] upper-left, g[2] upper-right, g[4] centre, g[6] lower-left,
// g[8] lower-right. The image is split into four quads that meet at the centre and the edge
// midpoints, each with its quarter of the source rectangle.
void CSpriteAnimationImage::drawGradient(const Pos2f c[4], const ArgbColor g[9]) {
    // c: upper-left, upper-right, lower-left, lower-right.
    const Pos2f centre((c[0].x + c[1].x + c[2].x + c[3].x) * 0.25f, (c[0].y + c[1].y + c[2].y + c[3].y) * 0.25f);
    auto mid = [](const Pos2f& a, const Pos2f& b) { return Pos2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); };
    const Pos2f top = mid(c[0], c[1]), left = mid(c[0], c[2]), right = mid(c[1], c[3]), bottom = mid(c[2], c[3]);
    const int32_t x0 = m_source.upperLeft.x, y0 = m_source.upperLeft.y;
    const int32_t x1 = m_source.lowerRight.x, y1 = m_source.lowerRight.y;
    // An odd size leaves the extra pixel to the right or lower half: a source 0..9 gives hw = 4,
    // so the halves are 0..4 and 4..9.
    const int32_t hw = (x1 - x0) >> 1, hh = (y1 - y0) >> 1;
    // Colour lists go in the driver's order: upper-left, lower-left, lower-right, upper-right.
    const ArgbColor ulq[4] = {g[0], g[3], g[4], g[1]};
    const ArgbColor urq[4] = {g[1], g[4], g[5], g[2]};
    const ArgbColor llq[4] = {g[3], g[6], g[7], g[4]};
    const ArgbColor lrq[4] = {g[4], g[7], g[8], g[5]};
    drawQuad(c[0], top, left, centre, Rect2i(x0, y0, x0 + hw, y0 + hh), ulq);
    drawQuad(top, c[1], centre, right, Rect2i(x0 + hw, y0, x1, y0 + hh), urq);
    drawQuad(left, centre, c[2], bottom, Rect2i(x0, y0 + hh, x0 + hw, y1), llq);
    drawQuad(centre, right, bottom, c[3], Rect2i(x0 + hw, y0 + hh, x1, y1), lrq);
}

// Only the four corner colours of the grid are used, in the driver's order upper-left, lower-left,
// lower-right, upper-right.
void CSpriteAnimationImage::drawQuadGrid(const Pos2f c[4], const ArgbColor g[9]) {
    const ArgbColor corners[4] = {g[0], g[6], g[8], g[2]};
    drawQuad(c[0], c[1], c[2], c[3], m_source, corners);
}

// Offset and size scale together about p: s = 2, offset (-3, -4), a 10×8 source at (100, 50) cover
// x 94..114 and y 42..58.
void CSpriteAnimationImage::drawScaled(const Pos2f& p, float s, ArgbColor color) {
    const float x = p.x + s * float(m_offset.x), y = p.y + s * float(m_offset.y);
    const float w = s * float(m_source.getWidth()), h = s * float(m_source.getHeight());
    const ArgbColor colors[4] = {color, color, color, color};
    drawQuad(Pos2f(x, y), Pos2f(x + w, y), Pos2f(x, y + h), Pos2f(x + w, y + h), m_source, colors);
}

void CSpriteAnimationImage::drawRotated(const Pos2f& p, float angle, float s, ArgbColor color) {
    // c and n carry the scale, so map rotates and scales each local point about p; the offset
    // turns with the image.
    const float c = std::cos(angle) * s, n = std::sin(angle) * s;
    auto map = [&](float x, float y) { return Pos2f(p.x + x * c - y * n, p.y + x * n + y * c); };
    const float dx = float(m_offset.x), dy = float(m_offset.y);
    const float w = float(m_source.getWidth()), h = float(m_source.getHeight());
    const ArgbColor colors[4] = {color, color, color, color};
    drawQuad(map(dx, dy), map(dx + w, dy), map(dx, dy + h), map(dx + w, dy + h), m_source, colors);
}

void CSpriteAnimationImage::drawMirrored(const Pos2f& p, float s, ArgbColor color) {
    const float w = float(m_source.getWidth()), h = float(m_source.getHeight());
    // Local x is reflected to 1 - x: an offset.x of -3 with width 10 spans -3..7 and becomes
    // -6..4.
    const float left = p.x + s * (1.f - float(m_offset.x) - w), top = p.y + s * float(m_offset.y);
    const float right = left + s * w, bottom = top + s * h;
    const ArgbColor colors[4] = {color, color, color, color};
    // The right screen corners get the left texture corners.
    drawQuad(Pos2f(right, top), Pos2f(left, top), Pos2f(right, bottom), Pos2f(left, bottom), m_source, colors);
}

void CSpriteAnimationImage::drawFreeShape(const Pos2f& ul, const Pos2f& ur, const Pos2f& ll, const Pos2f& lr,
                                          ArgbColor color) {
    const ArgbColor colors[4] = {color, color, color, color};
    drawQuad(ul, ur, ll, lr, m_source, colors);
}

void CSpriteAnimationImage::draw3d(const Vec3f& position, float angle, float s, bool mirror, ArgbColor color) {
    if (!m_texture || !m_driver)
        return;
    // An empty texture would divide by zero in the texture coordinates below.
    const Size2i texSize = m_texture->getSize();
    if (texSize.width <= 0 || texSize.height <= 0)
        return;
    // Texture coordinates are the source rectangle over the texture size; mirroring swaps u0 and
    // u1 and reflects x as drawMirrored does.
    float u0 = float(m_source.upperLeft.x) / float(texSize.width);
    float u1 = float(m_source.lowerRight.x) / float(texSize.width);
    const float v0 = float(m_source.upperLeft.y) / float(texSize.height);
    const float v1 = float(m_source.lowerRight.y) / float(texSize.height);
    const float w = float(m_source.getWidth()), h = float(m_source.getHeight());
    float xl = float(m_offset.x);
    if (mirror) {
        std::swap(u0, u1);
        xl = 1.f - float(m_offset.x) - w;
    }
    const float xr = xl + w, yt = float(m_offset.y), yb = yt + h;
    const float c = std::cos(angle) * s, n = std::sin(angle) * s;
    // Screen-like local coordinates turn as in drawRotated; y grows upwards in the scene.
    auto corner = [&](float x, float y, float u, float v) {
        // Screen y grows downwards, so the turned y is subtracted; every corner lies at position.z
        // with a normal along -z.
        return Vertex(Vec3f(position.x + (x * c - y * n), position.y - (x * n + y * c), position.z),
                      Vec3f(0.f, 0.f, -1.f), color, u, v);
    };
    const Vertex vertices[4] = {corner(xl, yt, u0, v0), corner(xr, yt, u1, v0), corner(xr, yb, u1, v1),
                                corner(xl, yb, u0, v1)};
    // Two triangles over corners upper-left, upper-right, lower-right, lower-left; culling is off,
    // so their winding does not hide them.
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    // The vertices are already in scene coordinates, so the world transform is reset to identity.
    m_driver->setTransform(ETS_WORLD, Matrix4());
    Material material;
    material.materialType = EMT_TRANSPARENT_ALPHA_CHANNEL;
    material.texture1 = m_texture;
    material.lighting = false;
    material.zBuffer = true;
    material.zWriteEnable = true;
    material.backfaceCulling = false;
    material.bilinearFilter = true;
    m_driver->setMaterial(material);
    m_driver->drawIndexedTriangleList(vertices, 4, indices, 2);
}

CSpriteAnimationImageBundle::CSpriteAnimationImageBundle(CSpritePackage* package, IVideoDriver* driver,
                                                         const SSpritePieceImage& pieceImage)
    : CSpriteAnimationImageBase(package, driver, pieceImage.id, pieceImage.offset, pieceImage.baseOffset),
      m_columns(pieceImage.columns) {
    m_pieces.reserve(pieceImage.pieces.size());
    // Each piece keeps its own page texture, since pieces may come from different pages.
    for (const SSpriteFrame& f : pieceImage.pieces)
        m_pieces.push_back({package ? package->getPageTexture(f.page) : nullptr, f.source});

    // The grid: columns - 1 pieces as wide as the first plus the last piece of the first row;
    // full rows as high as the first piece plus the last row. A last row that is not full
    // still counts as a row, so the size covers everything draw() paints.
    const int32_t count = int32_t(m_pieces.size());
    if (count > 0) {
        // Columns are clamped to 1..count: five pieces in three columns make two rows; width is
        // the first piece's width times two plus the third piece's, height the first piece's
        // height plus the last piece's.
        const int32_t columns = std::clamp(m_columns, 1, count);
        const int32_t rows = (count + columns - 1) / columns;
        const Rect2i& first = m_pieces.front().source;
        m_gridSize.width = wrap(int64_t(widthOf(first)) * (columns - 1) + widthOf(m_pieces[columns - 1].source));
        m_gridSize.height = wrap(int64_t(heightOf(first)) * (rows - 1) + heightOf(m_pieces.back().source));
    }
}

void CSpriteAnimationImageBundle::draw(const Pos2i& p, const Rect2i* clip, ArgbColor color) {
    // remaining counts the slots left in the current row; x advances by each piece's width until
    // the row's last piece, then returns to p.x while y advances by that piece's height. A column
    // count of 1 or less puts every piece on its own row.
    int32_t x = p.x, y = p.y, remaining = m_columns;
    for (const SPiece& piece : m_pieces) {
        if (piece.texture && m_driver)
            m_driver->draw2DImage(piece.texture, Pos2i(wrap(int64_t(x) + m_offset.x), wrap(int64_t(y) + m_offset.y)),
                                  piece.source, clip, color, true);
        if (remaining >= 2) {
            x = wrap(int64_t(x) + widthOf(piece.source));
            --remaining;
        } else {
            x = p.x;
            y = wrap(int64_t(y) + heightOf(piece.source));
            remaining = m_columns;
        }
    }
}

// The first piece's texture and source rectangle stand for the whole bundle.
ITexture* CSpriteAnimationImageBundle::getTexture() const { return m_pieces.empty() ? nullptr : m_pieces[0].texture; }

Rect2i CSpriteAnimationImageBundle::getSourceRect() const {
    return m_pieces.empty() ? Rect2i(0, 0, 0, 0) : m_pieces[0].source;
}

} // namespace brindle::video

namespace brindle::video {
// Uses the wrapping width and height, so a rectangle read from a file cannot overflow here.
kiln::Size2i CSpriteAnimationImage::getSize() const { return {widthOf(m_source), heightOf(m_source)}; }
} // namespace brindle::video
