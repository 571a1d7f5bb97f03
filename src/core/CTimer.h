#pragma once
#include <chrono>

#include "core/ITimer.h"

namespace kiln {

// Steady-clock timer. Tests replace it with their own ITimer where they need control.
class CTimer : public ITimer {
public:
    uint32_t getTime() const override {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - m_start).count());
    }
    double getTimeSeconds() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace kiln
