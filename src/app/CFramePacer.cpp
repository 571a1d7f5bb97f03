#include "app/CFramePacer.h"

#include <thread>

namespace marrow {

CFramePacer::CFramePacer(int framesPerSecond) {
    if (framesPerSecond > 0)
        m_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
}

void CFramePacer::waitForNextFrame() {
    if (!isPaced())
        return;
    const Clock::time_point now = Clock::now();
    if (!m_started) {
        m_started = true;
        m_next = now;
    }
    m_next += m_period;
    if (m_next <= now) {
        // Behind by a whole frame or more: start a fresh schedule from here.
        m_next = now;
        return;
    }
    std::this_thread::sleep_until(m_next);
}

} // namespace marrow
