#pragma once
#include <cstdint>
#include <vector>

#include "core/Strings.h"
#include "video/VideoTypes.h"

namespace brindle::video {

// Newest particle package version the reader knows.
inline constexpr int32_t PARTICLE_PACKAGE_VERSION_MAX = 8;

// The four wave controllers of an effect, in file order.
enum EParticleWave : int32_t { EPW_SPEED = 0, EPW_ACCEL_X, EPW_ACCEL_Y, EPW_ACCEL_Z, EPW_COUNT };

// Wave types of a controller.
enum EParticleWaveType : int32_t {
    EPWT_CONSTANT = 0,
    EPWT_LINEAR,
    EPWT_SINE,
    EPWT_TRIANGLE,
    EPWT_SQUARE,
    EPWT_IMPULSE,
    EPWT_EXP,
    EPWT_EXP_NEGATIVE,
};

// Modes: what happens to a negative raw value.
enum EParticleWaveMode : int32_t { EPWM_KEEP = 0, EPWM_ABSOLUTE = 1, EPWM_CLAMP = 2 };

struct SParticleWaveDef {
    float base = 0.f;
    float frequency = 1.f; // per second (the file stores thousandths)
    float phase = 0.f;     // the file stores thousandths
    int32_t type = EPWT_CONSTANT;
    int32_t mode = EPWM_KEEP;
};

// One effect record, with the defaults older versions leave to the reader.
struct SParticleEffect {
    kiln::stringc name;
    std::vector<kiln::stringc> sprites; // sprite state names
    std::vector<kiln::stringc> births;  // names handed to the manager on a particle's first update
    SParticleWaveDef waves[EPW_COUNT];
    bool report = false;
    bool shadow = false;
    bool normalise = true;
    int32_t angleAMin = 0, angleBMin = 0, speedMin = 0; // degrees, units per second
    int32_t angleAMax = 0, angleBMax = 0, speedMax = 0;
    float inherit = 0.f; // share of the parent's velocity a spawned particle gets
    float bounceFactor = 0.f;
    int32_t maxBounces = 0; // negative: no limit
    float weight = 1.f;
    int32_t lifetimeMinMs = 0, lifetimeMaxMs = 0;
    bool delayedStart = false;
    bool faceDirection = false;
    bool followPath = false;
    bool endWithAnimation = false;
    kiln::video::ArgbColor birthColor, deathColor;
    float birthScale = 0.f, deathScale = 0.f;
    std::vector<kiln::stringc> impacts; // "@" entries are surface conditions
    float rotationSpeed = 0.f;          // degrees per second
    int32_t spawnCountMin = 0, spawnCountMax = 0;
    int32_t burstMinMs = 0, burstMaxMs = 0;
    int32_t intervalMinMs = 0, intervalMaxMs = 0;
    int32_t maxRounds = 0; // 0 or less: no limit
    kiln::video::Vec3f offsetMin, offsetMax;
    std::vector<kiln::stringc> spawns; // effect names
    int32_t detailLevel = 0;
};

} // namespace brindle::video
