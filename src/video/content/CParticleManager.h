#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "video/content/IParticleManager.h"

namespace kiln::video {
class IParticlePackage;
}

namespace brindle::video {

// The engine's own particle manager: keeps every live particle with its position, updates and
// draws them each frame and releases those that end. Effects started by the owner get an id
// to move and stop them by; the particles they spawn live on their own.
class CParticleManager : public kiln::video::IParticleManager {
public:
    // The surface at a position for impacts ("@water"); false for none.
    using SurfaceQuery = std::function<bool(const kiln::video::Vec3f& position, kiln::stringc& name)>;
    using BirthHandler = std::function<void(const kiln::stringc& name, const kiln::video::Vec3f& position)>;

    CParticleManager() = default;
    ~CParticleManager() override;
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // A particle of the effect at the position; its id (> 0), or 0 when the package made none
    // (unknown effect, detail level, no sprite package, the package's limit).
    int64_t start(kiln::video::IParticlePackage* package, const kiln::stringc& effect,
                  const kiln::video::Vec3f& position);
    // False when the id is not (or no longer) alive.
    bool move(int64_t id, const kiln::video::Vec3f& position);
    bool setVelocity(int64_t id, const kiln::video::Vec3f& velocity);
    bool getPosition(int64_t id, kiln::video::Vec3f& position) const;
    bool isAlive(int64_t id) const { return find(id) != nullptr; }
    // Ends a started particle at once, without its impacts.
    bool stop(int64_t id);
    // Releases every particle.
    void clear();

    // Advances every particle by dt seconds; those that end (or fly off to infinity) are
    // released. Particles spawned during the update wait for the next one.
    void update(float dt);
    void draw(float sizeFactor = 1.f);
    // Shadows of the effects that have them, offset from each particle.
    void drawShadows(float offsetX, float offsetY, float alphaFactor = 1.f, float sizeFactor = 1.f);
    size_t getCount() const { return m_started.size() + m_spawned.size() - m_ended; }

    void setSurfaceQuery(SurfaceQuery query) { m_surfaceQuery = std::move(query); }
    void setBirthHandler(BirthHandler handler) { m_birthHandler = std::move(handler); }

    void addParticle(kiln::video::IParticleState* particle, const kiln::video::Vec3f& position) override;
    bool getSurfaceName(const kiln::video::Vec3f& position, kiln::stringc& name) override;
    void onBirth(const kiln::stringc& name, const kiln::video::Vec3f& position) override;

private:
    struct SEntry {
        kiln::video::IParticleState* particle;
        kiln::video::Vec3f position;
        int64_t id;        // 0 for spawned particles
        bool ended = false; // released once the update is over
    };

    SEntry* find(int64_t id);
    const SEntry* find(int64_t id) const;
    void updateList(std::vector<SEntry>& list, size_t count, float dt);
    void markEnded(SEntry& entry);
    void releaseEnded(std::vector<SEntry>& list);
    template <class Draw>
    void forEach(const Draw& draw);

    std::vector<SEntry> m_started; // by rising id
    std::vector<SEntry> m_spawned;
    int64_t m_nextId = 1;
    size_t m_ended = 0; // entries marked ended and not yet released
    bool m_updating = false;
    SurfaceQuery m_surfaceQuery;
    BirthHandler m_birthHandler;
};

} // namespace brindle::video
