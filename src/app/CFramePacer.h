#pragma once
#include <chrono>

namespace marrow {

// Holds a loop to a frame rate by sleeping out the rest of each frame, so a headless game (a
// dedicated server) idles between frames instead of spinning a core. The game still measures
// its frame time with the timer; the pacer only decides when the next frame starts.
class CFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // framesPerSecond <= 0: no pacing, waitForNextFrame returns at once.
    explicit CFramePacer(int framesPerSecond);

    // Called once per frame, after it: sleeps until the next frame is due. A frame that ran
    // late moves the schedule instead of being made up by a burst of unpaced frames.
    void waitForNextFrame();

    bool isPaced() const { return m_period.count() > 0; }

private:
    Clock::duration m_period{0};
    Clock::time_point m_next{};
    bool m_started = false;
};

} // namespace marrow
