#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "video/IVideoDriver.h"
#include "video/content/IParticleManager.h"
#include "video/content/ParticleMotion.h"

namespace kiln::video {
class IParticlePackage;
}

namespace brindle::video {

class CParticleState;
class CSpriteAnimationImage;

// The engine's own particle manager: keeps every live particle with its position, updates and
// draws them each frame and releases those that end. Effects started by the owner get an id
// to move and stop them by; the particles they spawn live on their own.
//
// The manager keeps each particle's moving state by value next to its position, in one array
// per list, and runs the plain updates (nothing but motion, age, colour and scale) and the
// plain draws (turned sprites, batched per frame image) there; anything else an update or a
// draw does goes to the particle, with the state handed over and taken back.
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
    bool isAlive(int64_t id) const { return find(id) >= 0; }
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
    size_t getCount() const { return m_started.size() + m_spawned.size() - m_ended - m_holes; }

    void setSurfaceQuery(SurfaceQuery query) { m_surfaceQuery = std::move(query); }
    void setBirthHandler(BirthHandler handler) { m_birthHandler = std::move(handler); }

    void addParticle(kiln::video::IParticleState* particle, const kiln::video::Vec3f& position) override;
    bool getSurfaceName(const kiln::video::Vec3f& position, kiln::stringc& name) override;
    void onBirth(const kiln::stringc& name, const kiln::video::Vec3f& position) override;

    // A kept particle lost its package: its entry is brought up to date before the next use.
    void noteDetached() { m_detached = true; }

private:
    // What the plain update reads and writes, one cache line per particle.
    struct alignas(64) SHot {
        SParticleMotion motion; // the particle's own while `kept`
        kiln::video::Vec3f position;
        const SParticleEffectPlan* plan = nullptr; // null: nothing runs here
        bool plain = false; // its next update is the plain one
        bool firstPlain = false; // its next update is its first, and plain
        bool ended = false; // released once the update is over (or already: a hole)
    };
    struct SCold {
        kiln::video::IParticleState* particle;
        const CSpriteAnimationImage* frame = nullptr; // what a plain draw shows (null: the particle draws)
        int64_t id;            // 0 for spawned particles
        bool kept = false;     // a CParticleState whose moving state lives in the SHot
        bool released = false; // a hole, dropped at the next compaction
    };
    // Parallel arrays, entry by entry.
    struct SList {
        std::vector<SHot> hot;
        std::vector<SCold> cold;
        size_t size() const { return hot.size(); }
    };
    // An entry marked ended and not yet released: its list and index.
    struct SPending {
        bool spawned;
        uint32_t index;
    };

    // The index of a live started particle in m_started, or -1.
    ptrdiff_t find(int64_t id) const;
    void push(SList& list, kiln::video::IParticleState* particle, const kiln::video::Vec3f& position, int64_t id);
    void updateList(SList& list, size_t count, float dt);
    // The particle's own update, with the moving state handed over and taken back.
    void fullUpdate(SList& list, size_t index, float dt);
    // Takes the particle's moving state and what it decides about plain updates and draws.
    void takeBack(SList& list, size_t index);
    void handOver(const SList& list, size_t index);
    void markEnded(SList& list, size_t index);
    void releaseEnded();
    void compact(SList& list);
    // Entries of particles whose package went: nothing runs in the entry any more.
    void refreshDetached();
    // Draws the pending run of plain sprites of one frame image.
    void flushRun();

    SList m_started; // by rising id
    SList m_spawned;
    std::vector<SPending> m_pending;
    int64_t m_nextId = 1;
    size_t m_ended = 0; // entries marked ended and not yet released
    size_t m_holes = 0; // released entries not yet compacted away
    bool m_updating = false;
    bool m_detached = false;
    const CSpriteAnimationImage* m_runFrame = nullptr;
    std::vector<kiln::video::S2DSprite> m_run;
    SurfaceQuery m_surfaceQuery;
    BirthHandler m_birthHandler;
};

} // namespace brindle::video
