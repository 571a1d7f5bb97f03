/*
 * Tracks the cursor of one SDL window in client pixels. Positions set by the program are stored
 * and, when there is a window, the pointer is warped there. Reads recompute the position from the
 * global mouse state each time. Relative positions are scaled by reciprocals of the window size,
 * which setWindowSize keeps current.
 */
#include "device/CCursorControl.h"

#include <SDL.h>

namespace brindle {

CCursorControl::CCursorControl(const kiln::Size2i& windowSize, SDL_Window* window) : m_window(window) {
    setWindowSize(windowSize);
}

void CCursorControl::setWindowSize(const kiln::Size2i& size) {
    m_width = size.width;
    m_height = size.height;
    // A zero size gives a factor of 0, so relative positions read 0 instead of dividing by zero;
    // for a width of 800 the factor is 0.00125, and x 400 reads 0.5.
    m_invWidth = m_width != 0 ? 1.f / static_cast<float>(m_width) : 0.f;
    m_invHeight = m_height != 0 ? 1.f / static_cast<float>(m_height) : 0.f;
}

void CCursorControl::setVisible(bool visible) {
    m_visible = visible;
    if (m_window)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void CCursorControl::setPosition(int x, int y) {
    m_x = x;
    m_y = y;
    if (m_window)
        SDL_WarpMouseInWindow(m_window, x, y);
}

void CCursorControl::setPosition(float x, float y) {
    // The arguments are fractions of the window size, truncated toward zero: 0.5 on an 800-pixel
    // width warps the pointer to 400.
    setPosition(static_cast<int>(x * static_cast<float>(m_width)), static_cast<int>(y * static_cast<float>(m_height)));
}

void CCursorControl::updatePosition() {
    if (!m_window)
        return;
    // The global position minus the window's place also works while another window has the
    // mouse focus, as the cursor position of the window system does.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(m_window, &wx, &wy);
    m_x = gx - wx;
    m_y = gy - wy;
}

kiln::Pos2i CCursorControl::getPosition() {
    updatePosition();
    return {m_x, m_y};
}

kiln::Pos2f CCursorControl::getRelativePosition() {
    updatePosition();
    return {static_cast<float>(m_x) * m_invWidth, static_cast<float>(m_y) * m_invHeight};
}

bool CCursorControl::isButtonDown(int button) const {
    if (button < 0 || button >= static_cast<int>(m_buttons.size()))
        return false;
    return m_buttons[static_cast<size_t>(button)] != 0;
}

void CCursorControl::setButtonDown(int button, bool down) {
    if (button >= 0 && button < static_cast<int>(m_buttons.size()))
        m_buttons[static_cast<size_t>(button)] = down ? 1 : 0;
}

} // namespace brindle
