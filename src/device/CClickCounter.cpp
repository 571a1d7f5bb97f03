#include "device/CClickCounter.h"

#include <cstdlib>

namespace brindle {

int CClickCounter::press(int button, int x, int y, uint32_t nowMs) {
    // Unsigned subtraction keeps working across the wrap of the millisecond counter.
    const bool continues = button == m_lastButton && nowMs - m_lastClickTime <= kMaxIntervalMs &&
                           std::abs(m_lastX - x) <= kMaxDistance && std::abs(m_lastY - y) <= kMaxDistance;
    if (!continues) {
        m_clickCount = 0;
        m_lastButton = button;
        m_lastX = x;
        m_lastY = y;
    }
    m_lastClickTime = nowMs;
    ++m_clickCount;
    return m_clickCount;
}

} // namespace brindle
