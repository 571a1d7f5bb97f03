#pragma once
#include <cstdint>
#include <vector>

#include "io/IReadFile.h"
#include "video/VideoTypes.h"
#include "video/content/IParticlePackage.h"
#include "video/content/ParticleMotion.h"
#include "video/content/ParticlePackageRecords.h"

namespace kiln::video {
class ISpriteAnimationState;
class ISpritePackage;
} // namespace kiln::video

namespace brindle::video {

class CParticleState;

// Default and largest limit of live particles per package: an effect that spawns itself,
// directly or through others, stops growing there.
inline constexpr int32_t PARTICLE_LIMIT_DEFAULT = 20000;
inline constexpr int32_t PARTICLE_LIMIT_MAX = 1000000;

// Reads a particle package (versions 0 to 8) and makes particles of its effects. Effects are
// kept sorted by name and found by binary search; spawn lists are resolved to effects once,
// after loading.
class CParticlePackage : public kiln::video::IParticlePackage {
public:
    CParticlePackage() = default;
    ~CParticlePackage() override;

    // Fails (false) on an unknown version, counts the file cannot hold, strings without their
    // terminating zero and records cut short.
    bool load(kiln::io::IReadFile* file) override;
    const std::vector<kiln::stringc>& getEffectNames() const override { return m_effectNames; }
    const std::vector<kiln::stringc>& getBirthNames() override;
    void attachSpritePackage(kiln::video::ISpritePackage* sprites) override;
    kiln::video::IParticleState* createParticle(const kiln::stringc& effect) override;
    void removeParticle(kiln::video::IParticleState* particle) override;
    void setNumber(int32_t number) override { m_number = number; }
    int32_t getNumber() const override { return m_number; }
    kiln::video::IParticleManager* getParticleManager() const override { return m_manager; }
    bool maySpawn(const kiln::stringc& effect) const override;
    void setParticleManager(kiln::video::IParticleManager* manager) override { m_manager = manager; }
    void setDetailLevel(int32_t level) override { m_detailLevel = level; }
    int32_t getDetailLevel() const override { return m_detailLevel; }
    void setParticleLimit(int32_t limit) override;
    int32_t getParticleLimit() const override { return m_limit; }
    int32_t getLiveParticleCount() const override { return int32_t(m_live.size()); }

    int32_t getVersion() const { return m_version; }
    kiln::video::ISpritePackage* getSpritePackage() const { return m_sprites; }
    const std::vector<SParticleEffect>& getEffects() const { return m_effects; }
    // The effect of that name (the first in file order among equal names), or null.
    const SParticleEffect* findEffect(const kiln::stringc& name) const;
    int32_t findEffectIndex(const kiln::stringc& name) const;
    bool isFull() const { return int32_t(m_live.size()) >= m_limit; }

    // Random values as the particle rules use them: a non-negative 31-bit number, and that
    // number modulo n (0 for n <= 0). Seeded per package; tests set the seed.
    uint32_t random();
    int64_t randomBelow(int64_t n) { return n > 0 ? int64_t(random()) % n : 0; }
    void setRandomSeed(uint32_t seed) { m_random = seed ? seed : 1; }

    const SParticleEffectPlan& getPlan(const SParticleEffect& effect) const {
        return m_plans[size_t(&effect - m_effects.data())];
    }
    // The sprite state of an effect's sprite pick when it never changes what it shows (one
    // image, the effect does not end with the animation): one state, kept by the package and
    // shared by every such particle. Null when the state animates or does not exist: the
    // particle makes its own.
    kiln::video::ISpriteAnimationState* getStillSprite(const SParticleEffect& effect, size_t pick);
    // The spawn-list entries of an effect resolved to effect indices (-1: no such effect).
    const std::vector<int32_t>& getSpawnIndices(const SParticleEffect& effect) const {
        return m_spawnIndices[size_t(&effect - m_effects.data())];
    }
    bool maySpawn(int32_t effectIndex) const {
        return effectIndex >= 0 && m_effects[size_t(effectIndex)].detailLevel <= m_detailLevel;
    }
    // Creates a particle of an effect at a position for the manager: its velocity gets the
    // parent's velocity times the effect's inheritance. False when nothing was spawned (no
    // manager, detail level, limit).
    bool spawn(int32_t effectIndex, const kiln::video::Vec3f& position, const kiln::video::Vec3f& parentVelocity);

private:
    CParticleState* create(int32_t effectIndex);

    int32_t m_version = 0;
    std::vector<SParticleEffect> m_effects; // sorted by name
    std::vector<kiln::stringc> m_effectNames;
    std::vector<std::vector<int32_t>> m_spawnIndices; // parallel to m_effects
    std::vector<SParticleEffectPlan> m_plans;          // parallel to m_effects
    std::vector<kiln::stringc> m_birthNames;
    bool m_birthNamesBuilt = false;
    kiln::video::ISpritePackage* m_sprites = nullptr;
    struct SStillSprite {
        kiln::video::ISpriteAnimationState* state = nullptr;
        bool known = false;
    };
    std::vector<std::vector<SStillSprite>> m_stillSprites; // by effect and pick, for m_sprites
    // Still states of earlier sprite packages or loads: live particles may still draw with them.
    std::vector<kiln::video::ISpriteAnimationState*> m_formerStillSprites;
    void retireStillSprites();
    // Sprite packages attached before the current one: live particles may still draw with them.
    std::vector<kiln::video::ISpritePackage*> m_formerSprites;
    kiln::video::IParticleManager* m_manager = nullptr;
    std::vector<CParticleState*> m_live; // each particle knows its index here
    int32_t m_number = 0;
    int32_t m_detailLevel = INT32_MAX;
    int32_t m_limit = PARTICLE_LIMIT_DEFAULT;
    uint32_t m_random = 0x2545F491u;
};

// Installs the particle package loader in the driver's content factories (idempotent).
void registerParticlePackageFactory();

} // namespace brindle::video
