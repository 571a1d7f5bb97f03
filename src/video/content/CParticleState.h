#pragma once
#include <cstddef>
#include <cstdint>

#include "video/content/IParticleState.h"
#include "video/content/ParticlePackageRecords.h"
#include "video/content/ParticleWave.h"

namespace kiln::video {
class ISpriteAnimationState;
class ISpritePackage;
} // namespace kiln::video

namespace brindle::video {

class CParticlePackage;

// One live particle of an effect. Made by its package (which lists it while it lives); the
// caller of createParticle holds its one reference until release.
class CParticleState : public kiln::video::IParticleState {
public:
    CParticleState(CParticlePackage* package, kiln::video::ISpritePackage* sprites, const SParticleEffect& effect);
    ~CParticleState() override;

    // Particles come from blocks of their own, so the ones updated one after another lie
    // close together in memory instead of between everything else the heap holds.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    void release() override;
    bool update(float dt, kiln::video::Vec3f& position) override;
    void draw(const kiln::Pos2f& position, float sizeFactor) override;
    void drawShadow(const kiln::Pos2f& position, float sizeFactor, float alphaFactor) override;
    void drawPlain(const kiln::Pos2f& position) override;
    kiln::video::Vec3f& getVelocity() override { return m_velocity; }
    bool bounce(const kiln::video::Vec3f& position, const kiln::video::Vec3f& normal) override;
    void addVelocity(const kiln::video::Vec3f& v) override { m_velocity = m_velocity + v; }
    void setVelocity(const kiln::video::Vec3f& v) override { m_velocity = v; }
    const kiln::stringc& getEffectName() const override;
    const kiln::stringc& getSpriteName() const override;
    kiln::video::ArgbColor getColor() const override { return m_color; }
    float getScale() const override { return m_scale; }
    bool getReportFlag() const override { return m_effect && m_effect->report; }
    float getWeight() const override { return m_effect ? m_effect->weight : 1.f; }
    int32_t getDetailLevel() const override { return m_effect ? m_effect->detailLevel : 0; }

    float getAge() const { return m_age; }
    float getLifetime() const { return m_lifetime; }
    float getAngle() const { return m_angle; }
    int32_t getBounceCount() const { return m_bounces; }
    int64_t getRoundCount() const { return m_rounds; }
    const SParticleWaveState& getWave(int32_t i) const { return m_waves[i]; }
    kiln::video::ISpriteAnimationState* getSpriteState() const { return m_sprite; }

    // Position in the package's live list.
    size_t getLiveIndex() const { return m_liveIndex; }
    void setLiveIndex(size_t index) { m_liveIndex = index; }
    // The package is going away: give back the sprite state; the particle ends at its next
    // update and its release only drops it.
    void detach();

private:
    // Ends the particle: spawns the impacts at the position; always false.
    bool end(const kiln::video::Vec3f& position);
    void spawnImpacts(const kiln::video::Vec3f& position);
    // One particle of a random spawn-list entry, at the position plus the spawn offset.
    void spawnOne(const kiln::video::Vec3f& position);
    // One emission round: spawns at once or starts a burst, then rewinds the timer.
    void emit(const kiln::video::Vec3f& position);
    void releaseSprite();

    CParticlePackage* m_package;
    const SParticleEffect* m_effect;
    kiln::video::ISpriteAnimationState* m_sprite = nullptr;
    bool m_spriteAnimated = false; // whether update needs to advance the sprite state
    kiln::video::Vec3f m_velocity;
    float m_age = 0.f;
    float m_lifetime = 0.f; // 0: no limit
    kiln::video::ArgbColor m_color;
    float m_scale = 1.f;
    float m_angle = 0.f; // radians
    kiln::Pos2f m_lastDrawn{-1000.f, -1000.f};
    bool m_drawn = false;
    bool m_born = false;
    int32_t m_bounces = 0;
    int64_t m_rounds = 0;
    float m_emitTimer = 0.f;
    float m_burstLeft = 0.f;
    float m_burstInterval = 0.f;
    float m_nextBurstSpawn = 0.f;
    SParticleWaveState m_waves[EPW_COUNT];
    size_t m_liveIndex = SIZE_MAX;
};

} // namespace brindle::video
