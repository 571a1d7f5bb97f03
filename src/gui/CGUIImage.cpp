/*
 * Shows a grabbed texture. draw copies it at native size from the element's upper-left corner,
 * clipped, or, with scaling on, stretches it over the element through a quad tinted by m_color.
 */
#include "gui/CGUIImage.h"

#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"
#include "video/ITexture.h"

namespace brindle::gui {

using namespace kiln;

CGUIImage::CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const Rect2i& rect)
    : IGUIElement(environment, parent, id, rect) {}

CGUIImage::~CGUIImage() {
    if (m_texture)
        m_texture->drop();
}

void CGUIImage::setImage(video::ITexture* texture) {
    // Grabbing before dropping keeps the texture alive when the same one is set again.
    if (texture)
        texture->grab();
    if (m_texture)
        m_texture->drop();
    m_texture = texture;
}

void CGUIImage::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    video::IVideoDriver* driver = driverOf(m_environment);
    if (driver && m_texture) {
        const Size2i size = m_texture->getImageSize();
        const Rect2i src(0, 0, size.width, size.height);
        if (m_scale) {
            const video::ArgbColor colors[4] = {m_color, m_color, m_color, m_color};
            const Rect2i d = clipRect(m_absoluteRect, m_clipRect);
            // Stretching is done only when the element is wholly unclipped. A partly clipped
            // element falls back to an unscaled, clipped draw, and a fully clipped one draws
            // nothing.
            if (!isEmptyRect(d) && d == m_absoluteRect) {
                const Pos2f ul(float(d.upperLeft.x), float(d.upperLeft.y)), lr(float(d.lowerRight.x), float(d.lowerRight.y));
                driver->draw2DImageQuad(m_texture, ul, Pos2f(lr.x, ul.y), Pos2f(ul.x, lr.y), lr, src, colors, m_useAlpha);
            } else if (!isEmptyRect(d)) {
                driver->draw2DImage(m_texture, m_absoluteRect.upperLeft, src, &m_clipRect, m_color, m_useAlpha);
            }
        } else {
            driver->draw2DImage(m_texture, m_absoluteRect.upperLeft, src, &m_clipRect, m_color, m_useAlpha);
        }
    }
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
