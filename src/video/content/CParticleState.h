#pragma once
#include <cstddef>
#include <cstdint>

#include "video/content/IParticleState.h"
#include "video/content/ParticleMotion.h"
#include "video/content/ParticlePackageRecords.h"
#include "video/content/ParticleWave.h"

namespace kiln::video {
class ISpriteAnimationState;
class ISpritePackage;
} // namespace kiln::video

namespace brindle::video {

class CParticleManager;
class CParticlePackage;
class CSpriteAnimationImage;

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
    kiln::video::Vec3f& getVelocity() override { return m_m.velocity; }
    bool bounce(const kiln::video::Vec3f& position, const kiln::video::Vec3f& normal) override;
    void addVelocity(const kiln::video::Vec3f& v) override { m_m.velocity = m_m.velocity + v; }
    void setVelocity(const kiln::video::Vec3f& v) override { m_m.velocity = v; }
    const kiln::stringc& getEffectName() const override;
    const kiln::stringc& getSpriteName() const override;
    kiln::video::ArgbColor getColor() const override { return m_m.color; }
    float getScale() const override { return m_m.scale; }
    bool getReportFlag() const override { return m_effect && m_effect->report; }
    float getWeight() const override { return m_effect ? m_effect->weight : 1.f; }
    int32_t getDetailLevel() const override { return m_effect ? m_effect->detailLevel : 0; }

    float getAge() const { return m_m.age; }
    float getLifetime() const { return m_m.lifetime; }
    float getAngle() const { return m_m.angle; }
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

    // For a manager that keeps the moving state next to the particle's position and runs the
    // plain updates itself: the state, taken out and put back around anything else the
    // particle does, and whether the next update is nothing but SParticleMotion's arithmetic
    // (born, constant wave controllers, no animated sprite, no burst running). The plan is
    // null once the package is gone.
    const SParticleMotion& getMotion() const { return m_m; }
    void setMotion(const SParticleMotion& motion) { m_m = motion; }
    const SParticleEffectPlan* getPlan() const { return m_plan; }
    bool updatesPlainly() const {
        return m_plan && m_born && !m_spriteAnimated && !(m_burstLeft > 0.f) && m_plan->constantWaves;
    }
    // The same for the first update of a quiet effect (see SParticleEffectPlan::quiet): the
    // manager runs it and tells the particle what it did besides the motion.
    bool firstUpdateIsPlain() const {
        return m_plan && !m_born && !m_spriteAnimated && !(m_burstLeft > 0.f) && m_plan->constantWaves &&
               m_plan->quiet;
    }
    void notePlainFirstUpdate(bool roundEmitted) {
        m_born = true;
        if (roundEmitted)
            ++m_rounds;
        m_waves[EPW_SPEED].value = m_plan->speed;
        m_waves[EPW_ACCEL_X].value = m_plan->accel.x;
        m_waves[EPW_ACCEL_Y].value = m_plan->accel.y;
        m_waves[EPW_ACCEL_Z].value = m_plan->accel.z;
    }
    // The image the particle shows now when it is a single frame (what a batch can draw).
    const CSpriteAnimationImage* getFrame() const;
    // The manager keeping the particle hears when the package goes (detach).
    void setKeeper(CParticleManager* keeper) { m_keeper = keeper; }

private:
    // Ends the particle: spawns the impacts at the position; always false.
    bool end(const kiln::video::Vec3f& position);
    void spawnImpacts(const kiln::video::Vec3f& position);
    // One particle of a random spawn-list entry, at the position plus the spawn offset.
    void spawnOne(const kiln::video::Vec3f& position);
    // One emission round: spawns at once or starts a burst, then rewinds the timer.
    void emit(const kiln::video::Vec3f& position);
    void releaseSprite();

    // What ending a particle touches comes first, in the object's first cache line with the
    // base's: a manager ends particles it otherwise never looks at.
    CParticlePackage* m_package;
    size_t m_liveIndex = SIZE_MAX;
    CParticleManager* m_keeper = nullptr;
    kiln::video::ISpriteAnimationState* m_sprite = nullptr;
    bool m_spriteShared = false;   // the package's still state: not ours to release
    bool m_spriteAnimated = false; // whether update needs to advance the sprite state
    const SParticleEffect* m_effect;
    const SParticleEffectPlan* m_plan;
    const CSpriteAnimationImage* m_frame = nullptr; // what a still sprite shows
    SParticleMotion m_m;
    kiln::Pos2f m_lastDrawn{-1000.f, -1000.f};
    bool m_drawn = false;
    bool m_born = false;
    int32_t m_bounces = 0;
    int64_t m_rounds = 0;
    float m_burstLeft = 0.f;
    float m_burstInterval = 0.f;
    float m_nextBurstSpawn = 0.f;
    SParticleWaveState m_waves[EPW_COUNT];
};

} // namespace brindle::video
