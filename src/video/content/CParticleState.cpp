#include "video/content/CParticleState.h"

#include <algorithm>
#include <cmath>

#include "video/content/CParticleManager.h"
#include "video/content/CParticlePackage.h"
#include "video/content/CSpriteAnimationImage.h"
#include "video/content/CSpriteAnimationState.h"
#include "video/content/IParticleManager.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

namespace {

constexpr float DEG_TO_RAD = PARTICLE_DEG_TO_RAD;

// a + random value modulo (b - a) when a < b, else a; in 64 bits so no difference overflows.
int64_t between(CParticlePackage& package, int32_t a, int32_t b) {
    return a < b ? int64_t(a) + package.randomBelow(int64_t(b) - a) : a;
}

bool equalsIgnoringAsciiCase(const stringc& a, const stringc& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

const stringc kEmpty;

const CSpriteAnimationImage* frameOf(const ISpriteAnimationState* sprite) {
    const auto* state = dynamic_cast<const CSpriteAnimationState*>(sprite);
    return state ? dynamic_cast<const CSpriteAnimationImage*>(state->getCurrentImage()) : nullptr;
}

// Blocks of particle-sized slots and a stack of the free ones; the main thread alone makes and
// ends particles. Slots are reused, never returned: the pool stays as large as the most
// particles alive at once. The free slots are listed apart from the slots themselves, so taking
// one does not wait for its memory (a list threaded through them would read each in turn).
class CParticlePool {
public:
    void* take() {
        if (m_free.empty()) {
            auto* block = static_cast<Slot*>(::operator new(sizeof(Slot) * kBlock));
            m_blocks.push_back(block);
            for (size_t i = kBlock; i-- > 0;)
                give(&block[i]);
        }
        Slot* slot = m_free.back();
        m_free.pop_back();
        return slot;
    }
    void give(void* p) { m_free.push_back(static_cast<Slot*>(p)); }

private:
    struct Slot {
        alignas(CParticleState) unsigned char bytes[sizeof(CParticleState)];
    };
    static constexpr size_t kBlock = 512;
    std::vector<Slot*> m_free;
    std::vector<Slot*> m_blocks;
};

CParticlePool& pool() {
    static CParticlePool* p = new CParticlePool(); // lives to the end of the process
    return *p;
}

} // namespace

void* CParticleState::operator new(size_t size) {
    return size == sizeof(CParticleState) ? pool().take() : ::operator new(size);
}

void CParticleState::operator delete(void* p, size_t size) {
    if (!p)
        return;
    if (size == sizeof(CParticleState))
        pool().give(p);
    else
        ::operator delete(p);
}

CParticleState::CParticleState(CParticlePackage* package, ISpritePackage* sprites, const SParticleEffect& effect)
    : m_package(package), m_effect(&effect), m_plan(&package->getPlan(effect)) {
    const SParticleEffect& e = effect;
    if (sprites && !e.sprites.empty()) {
        const size_t pick = e.sprites.size() > 1 ? size_t(package->randomBelow(int64_t(e.sprites.size()))) : 0;
        // A state of one image never changes what it shows; unless its wrap ends the
        // particle, updating it is wasted, and one state serves every such particle.
        m_sprite = package->getStillSprite(e, pick);
        m_spriteShared = m_sprite != nullptr;
        if (!m_sprite) {
            m_sprite = sprites->createStateByName(e.sprites[pick]);
            const auto* state = dynamic_cast<const CSpriteAnimationState*>(m_sprite);
            m_spriteAnimated = m_sprite && (e.endWithAnimation || !state || state->getImageCount() > 1);
        }
        if (!m_spriteAnimated)
            m_frame = frameOf(m_sprite);
    }
    m_m.color = e.birthColor;
    m_m.scale = e.birthScale;
    if (e.speedMax > 0) {
        const float speed = float(between(*package, e.speedMin, e.speedMax));
        const float a = float(between(*package, e.angleAMin, e.angleAMax)) * DEG_TO_RAD;
        const float b = float(between(*package, e.angleBMin, e.angleBMax)) * DEG_TO_RAD;
        // (speed, 0, 0) turned by B in the x-z plane, then by A in the x-y plane.
        const float horizontal = speed * std::cos(b);
        m_m.velocity = Vec3f(horizontal * std::cos(a), horizontal * std::sin(a), speed * std::sin(b));
    }
    int64_t lifetimeMs = e.lifetimeMinMs;
    if (e.lifetimeMaxMs > 0 && e.lifetimeMaxMs > e.lifetimeMinMs)
        lifetimeMs += package->randomBelow(int64_t(e.lifetimeMaxMs) - e.lifetimeMinMs);
    m_m.lifetime = float(lifetimeMs) * 0.001f;
    for (int i = 0; i < EPW_COUNT; ++i)
        m_waves[i].def = &e.waves[i];
}

CParticleState::~CParticleState() { releaseSprite(); }

void CParticleState::releaseSprite() {
    if (m_sprite && !m_spriteShared)
        m_sprite->release();
    m_sprite = nullptr;
    m_frame = nullptr;
}

void CParticleState::detach() {
    releaseSprite();
    m_spriteAnimated = false;
    m_package = nullptr;
    m_effect = nullptr;
    m_plan = nullptr;
    if (m_keeper)
        m_keeper->noteDetached();
}

const CSpriteAnimationImage* CParticleState::getFrame() const { return m_spriteAnimated ? frameOf(m_sprite) : m_frame; }

void CParticleState::release() {
    releaseSprite();
    if (m_package)
        m_package->removeParticle(this);
    drop();
}

const stringc& CParticleState::getEffectName() const { return m_effect ? m_effect->name : kEmpty; }

const stringc& CParticleState::getSpriteName() const {
    return m_effect && !m_effect->sprites.empty() ? m_effect->sprites.front() : kEmpty;
}

bool CParticleState::update(float dt, Vec3f& position) {
    if (!m_effect)
        return false;
    if (!(dt > 0.f))
        return true;
    const SParticleEffect& e = *m_effect;

    if (!m_born) {
        m_born = true;
        IParticleManager* manager = m_package->getParticleManager();
        if (manager && !e.births.empty())
            manager->onBirth(e.births[size_t(m_package->randomBelow(int64_t(e.births.size())))], position);
    }

    m_m.age += dt;
    if (m_m.lifetime != 0.f) {
        if (m_m.age >= m_m.lifetime)
            return end(position);
        m_m.applyAge(*m_plan);
    }

    if (m_spriteAnimated && m_sprite->update(dt) && e.endWithAnimation)
        return end(position);

    // The controllers are independent of each other: all four advance, then the motion uses them.
    const float speed = m_waves[EPW_SPEED].advance(dt);
    const float ax = m_waves[EPW_ACCEL_X].advance(dt), ay = m_waves[EPW_ACCEL_Y].advance(dt),
                az = m_waves[EPW_ACCEL_Z].advance(dt);
    m_m.move(SParticleStep(*m_plan, dt, speed, ax, ay, az), dt, position);

    m_m.emitTimer -= dt;
    if (m_burstLeft > 0.f) {
        m_burstLeft -= dt;
        m_nextBurstSpawn -= dt;
        if (m_nextBurstSpawn <= 0.f) {
            m_nextBurstSpawn += m_burstInterval;
            spawnOne(position);
        }
    } else if (m_m.emitTimer <= 0.f) {
        if (e.spawns.empty()) {
            // Nothing to emit: one round, and the timer is parked.
            ++m_rounds;
            m_m.emitTimer = PARTICLE_PARKED_TIMER;
        } else {
            if (e.maxRounds > 0 && m_rounds >= e.maxRounds)
                return end(position);
            emit(position);
        }
    }
    return true;
}

void CParticleState::emit(const Vec3f& position) {
    const SParticleEffect& e = *m_effect;
    if (!(m_rounds == 0 && e.delayedStart)) {
        int64_t n = e.spawnCountMin, m = e.spawnCountMax;
        if (n > 0) {
            spawnOne(position);
            --n;
            --m;
        }
        if (m > 0) {
            int64_t k = n < m ? n + m_package->randomBelow(m - n) : n;
            if (k > 0) {
                if (e.burstMaxMs > 0 && e.burstMaxMs > e.burstMinMs) {
                    const int64_t d = between(*m_package, e.burstMinMs, e.burstMaxMs);
                    m_burstLeft = float(d) * 0.001f;
                    m_burstInterval = float(d / k) * 0.001f;
                    m_nextBurstSpawn = m_burstInterval;
                } else {
                    // Never more than the package can still hold: a count of two billion
                    // must not loop two billion times.
                    k = std::min<int64_t>(k, m_package->getParticleLimit() - m_package->getLiveParticleCount());
                    for (int64_t i = 0; i < k; ++i)
                        spawnOne(position);
                }
            }
        }
    }
    int64_t intervalMs = e.intervalMinMs;
    if (e.intervalMinMs > 0 && e.intervalMinMs < e.intervalMaxMs)
        intervalMs += m_package->randomBelow(int64_t(e.intervalMaxMs) - e.intervalMinMs);
    m_m.emitTimer += float(intervalMs) * 0.001f;
    ++m_rounds;
}

void CParticleState::spawnOne(const Vec3f& position) {
    const SParticleEffect& e = *m_effect;
    if (e.spawns.empty())
        return;
    const std::vector<int32_t>& indices = m_package->getSpawnIndices(e);
    const int32_t effect = indices[size_t(m_package->randomBelow(int64_t(indices.size())))];
    if (!m_package->maySpawn(effect))
        return;
    Vec3f at = position + e.offsetMin;
    if (e.offsetMax.x > e.offsetMin.x)
        at.x += float(m_package->randomBelow(1000)) * 0.001f * (e.offsetMax.x - e.offsetMin.x);
    if (e.offsetMax.y > e.offsetMin.y)
        at.y += float(m_package->randomBelow(1000)) * 0.001f * (e.offsetMax.y - e.offsetMin.y);
    if (e.offsetMax.z > e.offsetMin.z)
        at.z += float(m_package->randomBelow(1000)) * 0.001f * (e.offsetMax.z - e.offsetMin.z);
    m_package->spawn(effect, at, m_m.velocity);
}

bool CParticleState::end(const Vec3f& position) {
    spawnImpacts(position);
    return false;
}

void CParticleState::spawnImpacts(const Vec3f& position) {
    IParticleManager* manager = m_package ? m_package->getParticleManager() : nullptr;
    if (!manager || !m_effect || m_effect->impacts.empty())
        return;
    // Copies: spawning may make the manager call back into scripts.
    const std::vector<stringc>& impacts = m_effect->impacts;
    const Vec3f velocity = m_m.velocity;
    stringc surface;
    const bool onSurface = manager->getSurfaceName(position, surface) && !surface.empty();

    // Entries before the first "@" condition serve a position without a surface; those after a
    // condition that names the surface serve that surface, up to the next condition.
    bool active = !onSurface, spawned = false, sawCondition = false;
    for (const stringc& entry : impacts) {
        if (!entry.empty() && entry[0] == '@') {
            if (active)
                break;
            sawCondition = true;
            if (equalsIgnoringAsciiCase(entry, surface))
                active = true;
        } else if (active) {
            spawned |= m_package->spawn(m_package->findEffectIndex(entry), position, velocity);
        }
    }
    // A list without conditions serves every position.
    if (!spawned && !sawCondition)
        for (const stringc& entry : impacts)
            m_package->spawn(m_package->findEffectIndex(entry), position, velocity);
}

bool CParticleState::bounce(const Vec3f& position, const Vec3f& normal) {
    if (!m_effect)
        return false;
    // The reflection needs a unit normal; a zero normal leaves the direction alone.
    const Vec3f n = normal.normalized();
    m_m.velocity = (m_m.velocity - n * (2.f * m_m.velocity.dot(n))) * m_effect->bounceFactor;
    ++m_bounces;
    if (m_effect->maxBounces < 0 || m_effect->maxBounces >= m_bounces)
        return true;
    return end(position);
}

void CParticleState::draw(const Pos2f& position, float sizeFactor) {
    if (m_effect && m_effect->followPath) {
        const bool first = !m_drawn;
        const Pos2f last = m_lastDrawn;
        m_drawn = true;
        m_lastDrawn = position;
        if (first)
            return;
        // Standing still has no direction: the particle keeps the one it had.
        if (position.x != last.x || position.y != last.y)
            m_m.angle = std::atan2(position.y - last.y, position.x - last.x);
    } else {
        m_drawn = true;
        m_lastDrawn = position;
    }
    if (!m_sprite)
        return;
    const float scale = m_m.scale * sizeFactor;
    if (m_effect && m_effect->faceDirection) {
        if (m_m.velocity.x < 0.f)
            m_sprite->drawMirrored(position, scale, m_m.color);
        else
            m_sprite->drawRotated(position, 0.f, scale, m_m.color);
    } else {
        m_sprite->drawRotated(position, m_m.angle, scale, m_m.color);
    }
}

void CParticleState::drawShadow(const Pos2f& position, float sizeFactor, float alphaFactor) {
    if (!m_sprite || !m_effect || !m_effect->shadow)
        return;
    const float alpha = std::clamp(float(m_m.color.getAlpha()) * alphaFactor, 0.f, 255.f);
    m_sprite->drawRotated(position, m_m.angle, m_m.scale * sizeFactor, ArgbColor(uint32_t(alpha), 0, 0, 0));
}

void CParticleState::drawPlain(const Pos2f& position) {
    if (m_sprite)
        m_sprite->drawRotated(position, 0.f, m_m.scale, m_m.color);
}

} // namespace brindle::video
