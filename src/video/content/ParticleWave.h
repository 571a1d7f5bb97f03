#pragma once
#include "video/content/ParticlePackageRecords.h"

namespace brindle::video {

// A wave controller while a particle lives: its definition, its running time and last value.
struct SParticleWaveState {
    const SParticleWaveDef* def = nullptr;
    float t = 0.f;
    float value = 0.f;

    // Advances by dt (> 0) and returns the new value: base times the wave at t x frequency +
    // phase, a negative wave value turned by the mode.
    float advance(float dt);
};

// The raw wave of a type at x; prevX is x one step (dt) earlier, which the impulse needs.
// Unknown types give 0.
double rawWave(int32_t type, double x, double prevX, double dt);

} // namespace brindle::video
