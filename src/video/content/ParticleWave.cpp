#include "video/content/ParticleWave.h"

#include <cmath>

namespace brindle::video {

double rawWave(int32_t type, double x, double prevX, double dt) {
    switch (type) {
    case EPWT_CONSTANT:
        return 1.0;
    case EPWT_LINEAR:
        return x;
    case EPWT_SINE:
        return std::sin(x);
    case EPWT_TRIANGLE: {
        // Period 2: up from 0 to 1 at 0.5, down to -1 at 1.5, back to 0 at 2.
        const double even = 2.0 * std::floor(std::trunc(x) / 2.0);
        const double g = x - even;
        return g < 0.5 ? 2.0 * g : g < 1.5 ? 2.0 * (1.0 - g) : 2.0 * (g - 2.0);
    }
    case EPWT_SQUARE:
        return x - std::trunc(x) < 0.5 ? 1.0 : -1.0;
    case EPWT_IMPULSE: {
        // One spike of area 1 each time x crosses an integer (and at a start from exactly 0);
        // the sign alternates with the parity of the integer reached.
        const double whole = std::trunc(x);
        if (whole == std::trunc(prevX) && prevX != 0.0)
            return 0.0;
        const double value = 1.0 / dt;
        return std::fmod(whole, 2.0) != 0.0 ? -value : value;
    }
    case EPWT_EXP:
        return std::exp(x);
    case EPWT_EXP_NEGATIVE:
        return std::exp(-x);
    default:
        return 0.0;
    }
}

float SParticleWaveState::advance(float dt) {
    const SParticleWaveDef& d = *def;
    if (d.type == EPWT_CONSTANT) {
        // A constant does not run its clock.
        value = d.base;
        return value;
    }
    const double before = double(t) * d.frequency + d.phase;
    t += dt;
    const double x = double(t) * d.frequency + d.phase;
    double raw = rawWave(d.type, x, before, dt);
    if (raw < 0.0) {
        if (d.mode == EPWM_ABSOLUTE)
            raw = -raw;
        else if (d.mode == EPWM_CLAMP)
            raw = 0.0;
    }
    value = float(raw * d.base);
    return value;
}

} // namespace brindle::video
