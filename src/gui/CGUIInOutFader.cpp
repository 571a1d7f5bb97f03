/*
 * Fills its rectangle with the colour, using an alpha that currentAlpha derives from the time
 * since start last ran.
 */
#include "gui/CGUIInOutFader.h"

#include <algorithm>

#include "gui/GUIElementUtil.h"
#include "video/IVideoDriver.h"

namespace brindle::gui {

using namespace kiln;

void CGUIInOutFader::start(uint32_t ms, bool in) {
    m_start = nowMs(m_environment);
    m_duration = ms;
    m_in = in;
    m_started = true;
}

bool CGUIInOutFader::isReady() const { return !m_started || nowMs(m_environment) - m_start >= m_duration; }

uint32_t CGUIInOutFader::currentAlpha() const {
    const uint32_t full = m_color.color >> 24;
    // Before any fade, alpha is 0 and draw paints nothing.
    if (!m_started)
        return 0;
    const uint32_t elapsed = std::min(nowMs(m_environment) - m_start, m_duration);
    // With a 1000 ms fade in, 250 ms elapsed and full alpha 255, progress is 63, covered is 192
    // and alpha is 192. A zero duration jumps straight to the end.
    const uint32_t progress = m_duration ? uint32_t(uint64_t(elapsed) * 255 / m_duration) : 255;
    const uint32_t covered = m_in ? 255 - progress : progress;
    return full * covered / 255;
}

void CGUIInOutFader::draw() {
    if (!m_visible)
        return;
    reportDraw(EGDR_BEFORE_CHILDREN);
    const uint32_t alpha = currentAlpha();
    if (video::IVideoDriver* driver = driverOf(m_environment); driver && alpha > 0)
        driver->draw2DRectangle((m_color.color & 0x00FFFFFF) | (alpha << 24), m_absoluteRect, &m_clipRect);
    drawChildren();
    reportDraw(EGDR_AFTER_CHILDREN);
}

} // namespace brindle::gui
