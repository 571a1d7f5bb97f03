/*
 * Builds an effect's plan once from its record. The plan holds flags that let a particle update
 * skip work, the constant controllers' bases, and the birth values and spans of scale and colour
 * that SParticleMotion::applyAge interpolates by age over lifetime.
 */
#include "video/content/ParticleMotion.h"

namespace brindle::video {

SParticleEffectPlan::SParticleEffectPlan(const SParticleEffect& e) {
    constantWaves = std::all_of(std::begin(e.waves), std::end(e.waves),
                                [](const SParticleWaveDef& w) { return w.type == EPWT_CONSTANT; });
    plainDraw = !e.faceDirection && !e.followPath;
    shadow = e.shadow;
    quiet = e.births.empty() && e.spawns.empty();
    endsQuietly = e.impacts.empty();
    normalise = e.normalise;
    speed = e.waves[EPW_SPEED].base;
    accel = kiln::video::Vec3f(e.waves[EPW_ACCEL_X].base, e.waves[EPW_ACCEL_Y].base, e.waves[EPW_ACCEL_Z].base);
    // A path-following particle gets no turn of its own, nor does a zero or negative speed;
    // SParticleStep then leaves the angle alone.
    rotationSpeed = e.rotationSpeed > 0.f && !e.followPath ? e.rotationSpeed : 0.f;
    birthScale = e.birthScale;
    scaleChange = e.deathScale - e.birthScale;
    const kiln::video::ArgbColor from = e.birthColor, to = e.deathColor;
    // Read in blue, green, red, alpha order to match the plan's channel arrays.
    const uint32_t birth[4] = {from.getBlue(), from.getGreen(), from.getRed(), from.getAlpha()};
    const uint32_t death[4] = {to.getBlue(), to.getGreen(), to.getRed(), to.getAlpha()};
    for (int i = 0; i < 4; ++i) {
        birthChannel[i] = float(birth[i]);
        channelChange[i] = float(death[i]) - float(birth[i]);
    }
}

} // namespace brindle::video
