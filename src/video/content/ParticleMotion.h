#pragma once
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/VideoTypes.h"
#include "video/content/ParticlePackageRecords.h"

namespace brindle::video {

inline constexpr float PARTICLE_DEG_TO_RAD = 0.01745329f;
// The emission timer of a particle with nothing to emit, after its one round.
inline constexpr float PARTICLE_PARKED_TIMER = 1000000.f;

// What an effect's particles share, worked out once when the package loads: the numbers the
// per-update arithmetic needs, and whether that arithmetic is all an update does.
struct SParticleEffectPlan {
    // Every wave controller is a constant: an update adds the same acceleration each time.
    bool constantWaves = false;
    // Drawn as a plain turned sprite (no mirroring by direction, no turning along the path).
    bool plainDraw = false;
    bool shadow = false;
    bool normalise = true;
    // No birth names and nothing to spawn: the first update reports nothing and its one
    // emission round only parks the timer.
    bool quiet = false;
    // No impacts: a particle whose lifetime runs out only ends.
    bool endsQuietly = false;
    float speed = 0.f;          // the speed controller's base (constant waves only)
    kiln::video::Vec3f accel;   // the acceleration controllers' bases (constant waves only)
    float rotationSpeed = 0.f;  // degrees per second; 0 when the particle does not turn by itself
    float birthScale = 0.f, scaleChange = 0.f;
    // Blue, green, red, alpha (the order of the bytes of an ArgbColor in memory): at birth,
    // and death minus birth.
    alignas(16) float birthChannel[4] = {};
    alignas(16) float channelChange[4] = {};

    explicit SParticleEffectPlan(const SParticleEffect& e);
    SParticleEffectPlan() = default;
};

// What one update of length dt does to the velocity and angle: the controller values times dt.
struct SParticleStep {
    float speed;            // the speed controller's value x dt
    kiln::video::Vec3f accel; // the acceleration controllers' values x dt
    float turn;             // radians (0 without rotation)
    bool normalise;
    bool turns;

    SParticleStep(const SParticleEffectPlan& plan, float dt, float speedValue, float ax, float ay, float az)
        : speed(speedValue * dt), accel(ax * dt, ay * dt, az * dt),
          turn(plan.rotationSpeed > 0.f ? dt * plan.rotationSpeed * PARTICLE_DEG_TO_RAD : 0.f),
          normalise(plan.normalise), turns(plan.rotationSpeed > 0.f) {}
    // Constant controllers: the plan's bases.
    SParticleStep(const SParticleEffectPlan& plan, float dt)
        : SParticleStep(plan, dt, plan.speed, plan.accel.x, plan.accel.y, plan.accel.z) {}
};

// The part of a particle that changes on every update, as plain values: the particle keeps
// it, and so does a manager that keeps the particle's moving state next to its position.
struct SParticleMotion {
    kiln::video::Vec3f velocity;
    float age = 0.f;
    float lifetime = 0.f; // 0: no limit
    float emitTimer = 0.f;
    float scale = 1.f;
    float angle = 0.f; // radians
    kiln::video::ArgbColor color;

    // Scale and colour at the current age (lifetime not 0, age below it).
    void applyAge(const SParticleEffectPlan& plan) {
        const float f = age / lifetime;
        scale = plan.birthScale + plan.scaleChange * f;
        // Each channel: birth + change x f, truncated and clamped to 0..255.
#if defined(__SSE2__)
        // Four at once; the saturating packs are the clamp (and, like the scalar conversion,
        // turn a value out of the int range into 0).
        const __m128 v = _mm_add_ps(_mm_load_ps(plan.birthChannel), _mm_mul_ps(_mm_load_ps(plan.channelChange),
                                                                               _mm_set1_ps(f)));
        const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(v), _mm_setzero_si128());
        const uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        color = kiln::video::ArgbColor(packed);
#else
        auto channel = [&](int i) {
            const float v = plan.birthChannel[i] + plan.channelChange[i] * f;
            return uint32_t(std::clamp(int32_t(v), 0, 255));
        };
        color = kiln::video::ArgbColor(channel(3), channel(2), channel(1), channel(0));
#endif
    }

    // One step of motion: the speed controller's value scales the velocity, the acceleration
    // values add to it, the particle turns and moves.
    void move(const SParticleStep& step, float dt, kiln::video::Vec3f& position) {
        const float s = step.speed;
        if (s != 0.f) {
            if (step.normalise) {
                const float length = velocity.getLength();
                if (length > 0.f)
                    velocity = velocity + velocity * (s / length);
            } else {
                velocity = velocity + velocity * s;
            }
        }
        velocity.x += step.accel.x;
        velocity.y += step.accel.y;
        velocity.z += step.accel.z;
        if (step.turns)
            angle += step.turn;
        position = position + velocity * dt;
    }
};

} // namespace brindle::video
