#pragma once
#include <cstdint>

namespace brindle {

// Multi-click detection of the window device: a press continues the count when it is the same
// button as the previous press, at most 250 ms later, and within 10 pixels (each axis) of the
// press that started the count. The reference position only moves when the count restarts.
class CClickCounter {
public:
    static constexpr uint32_t kMaxIntervalMs = 250;
    static constexpr int kMaxDistance = 10;

    // Records a press of button (0 left, 1 right, 2 middle) at time nowMs; returns its count.
    int press(int button, int x, int y, uint32_t nowMs);
    // The count of the latest press (button releases carry it).
    int current() const { return m_clickCount; }

private:
    uint32_t m_lastClickTime = 0;
    int m_lastButton = -1;
    int m_lastX = 0, m_lastY = 0;
    int m_clickCount = 0;
};

} // namespace brindle
