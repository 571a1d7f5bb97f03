#include "video/content/CParticleManager.h"

#include <algorithm>
#include <cmath>

#include "video/content/CParticleState.h"
#include "video/content/CSpriteAnimationImage.h"
#include "video/content/IParticlePackage.h"
#include "video/content/IParticleState.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

namespace {

void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
// x - x is 0 for a finite x and NaN for an infinite or NaN one.
bool finite(const Vec3f& v) {
    const float t = (v.x - v.x) + (v.y - v.y) + (v.z - v.z);
    return t == t;
}
} // namespace

CParticleManager::~CParticleManager() {
    m_updating = false;
    clear();
}

void CParticleManager::push(SList& list, IParticleState* particle, const Vec3f& position, int64_t id) {
    list.hot.emplace_back().position = position;
    SCold& c = list.cold.emplace_back();
    c.particle = particle;
    c.id = id;
    if (auto* state = dynamic_cast<CParticleState*>(particle)) {
        c.kept = true;
        state->setKeeper(this);
        takeBack(list, list.size() - 1);
    }
}

int64_t CParticleManager::start(IParticlePackage* package, const stringc& effect, const Vec3f& position) {
    if (!package || !package->maySpawn(effect))
        return 0;
    IParticleState* particle = package->createParticle(effect);
    if (!particle)
        return 0;
    const int64_t id = m_nextId++;
    push(m_started, particle, position, id);
    return id;
}

ptrdiff_t CParticleManager::find(int64_t id) const {
    const std::vector<SCold>& cold = m_started.cold;
    auto it = std::lower_bound(cold.begin(), cold.end(), id, [](const SCold& c, int64_t v) { return c.id < v; });
    if (it == cold.end() || it->id != id)
        return -1;
    const ptrdiff_t i = it - cold.begin();
    return m_started.hot[size_t(i)].ended ? -1 : i;
}

bool CParticleManager::move(int64_t id, const Vec3f& position) {
    const ptrdiff_t i = find(id);
    if (i >= 0)
        m_started.hot[size_t(i)].position = position;
    return i >= 0;
}

bool CParticleManager::setVelocity(int64_t id, const Vec3f& velocity) {
    const ptrdiff_t i = find(id);
    if (i < 0)
        return false;
    // Both copies: a callback of the particle's own update may set it while the particle
    // holds its state.
    m_started.cold[size_t(i)].particle->setVelocity(velocity);
    m_started.hot[size_t(i)].motion.velocity = velocity;
    return true;
}

bool CParticleManager::getPosition(int64_t id, Vec3f& position) const {
    const ptrdiff_t i = find(id);
    if (i >= 0)
        position = m_started.hot[size_t(i)].position;
    return i >= 0;
}

bool CParticleManager::stop(int64_t id) {
    const ptrdiff_t i = find(id);
    if (i < 0)
        return false;
    // A callback of the running update may stop a particle that is being updated: it goes
    // when the update is over.
    markEnded(m_started, size_t(i));
    if (!m_updating)
        releaseEnded();
    return true;
}

void CParticleManager::clear() {
    for (size_t i = 0; i < m_started.size(); ++i)
        markEnded(m_started, i);
    for (size_t i = 0; i < m_spawned.size(); ++i)
        markEnded(m_spawned, i);
    if (!m_updating)
        releaseEnded();
}

void CParticleManager::markEnded(SList& list, size_t index) {
    SHot& h = list.hot[index];
    if (!h.ended) {
        h.ended = true;
        ++m_ended;
        m_pending.push_back({&list == &m_spawned, uint32_t(index)});
    }
}

void CParticleManager::releaseEnded() {
    // Indices stay valid: nothing moves entries while an update runs, and this runs after it.
    std::vector<SPending> pending;
    pending.swap(m_pending);
    // The particles' objects are scattered: ask for all of them before the first is needed.
    for (const SPending& p : pending)
        prefetch((p.spawned ? m_spawned : m_started).cold[p.index].particle);
    for (const SPending& p : pending) {
        SList& list = p.spawned ? m_spawned : m_started;
        SCold& c = list.cold[p.index];
        if (c.kept)
            static_cast<CParticleState*>(c.particle)->setKeeper(nullptr);
        c.particle->release();
        c.particle = nullptr;
        c.frame = nullptr;
        c.released = true;
        --m_ended;
        ++m_holes;
    }
    pending.clear();
    if (m_pending.empty())
        m_pending.swap(pending); // keep the capacity
    // Holes are skipped until they are a good part of the lists: closing them moves every
    // entry behind them, so that waits until it pays.
    const size_t total = m_started.size() + m_spawned.size();
    if (m_holes > 0 && (m_holes * 4 >= total || m_holes == total)) {
        compact(m_started);
        compact(m_spawned);
        m_holes = 0;
    }
}

void CParticleManager::compact(SList& list) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!list.cold[i].released) {
            if (kept != i) {
                list.hot[kept] = list.hot[i];
                list.cold[kept] = list.cold[i];
            }
            ++kept;
        }
    list.hot.resize(kept);
    list.cold.resize(kept);
}

void CParticleManager::takeBack(SList& list, size_t i) {
    const auto* state = static_cast<const CParticleState*>(list.cold[i].particle);
    SHot& h = list.hot[i];
    h.motion = state->getMotion();
    h.plan = state->getPlan();
    h.plain = state->updatesPlainly();
    h.firstPlain = state->firstUpdateIsPlain();
    list.cold[i].frame = h.plan && h.plan->plainDraw ? state->getFrame() : nullptr;
}

void CParticleManager::handOver(const SList& list, size_t i) {
    static_cast<CParticleState*>(list.cold[i].particle)->setMotion(list.hot[i].motion);
}

void CParticleManager::refreshDetached() {
    m_detached = false;
    for (SList* list : {&m_started, &m_spawned})
        for (size_t i = 0; i < list->size(); ++i) {
            SCold& c = list->cold[i];
            if (c.kept && !c.released && !static_cast<const CParticleState*>(c.particle)->getPlan()) {
                SHot& h = list->hot[i];
                h.plan = nullptr;
                h.plain = false;
                h.firstPlain = false;
                c.frame = nullptr;
            }
        }
}

void CParticleManager::fullUpdate(SList& list, size_t i, float dt) {
    // Spawning appends to the lists while this runs: index them, and hand the particle a
    // copy of its position, never a reference into a vector that may move.
    IParticleState* particle = list.cold[i].particle;
    const bool kept = list.cold[i].kept;
    Vec3f position = list.hot[i].position;
    if (kept)
        handOver(list, i);
    const bool alive = particle->update(dt, position);
    list.hot[i].position = position;
    if (kept)
        takeBack(list, i);
    if (!alive || !finite(position))
        markEnded(list, i);
}

void CParticleManager::updateList(SList& list, size_t count, float dt) {
    const bool plainStep = dt > 0.f;
    // The step of the last plan seen: most particles in a row share their effect.
    const SParticleEffectPlan* stepPlan = nullptr;
    SParticleStep step(SParticleEffectPlan(), dt);
    auto stepOf = [&](const SParticleEffectPlan& plan) -> const SParticleStep& {
        if (&plan != stepPlan) {
            stepPlan = &plan;
            step = SParticleStep(plan, dt);
        }
        return step;
    };
    for (size_t i = 0; i < count; ++i) {
        SHot& h = list.hot[i];
        if (h.ended)
            continue;
        if (plainStep && h.plain) {
            // What the particle's update does when it is born, has constant controllers, no
            // animation and no burst, and neither its lifetime nor its emission timer runs out.
            SParticleMotion& m = h.motion;
            const float age = m.age + dt, timer = m.emitTimer - dt;
            const bool lifeOver = m.lifetime != 0.f && age >= m.lifetime;
            if (lifeOver && h.plan->endsQuietly) {
                // The particle's update would count the age and end, spawning nothing.
                m.age = age;
                markEnded(list, i);
                continue;
            }
            if (!lifeOver && timer > 0.f) {
                const SParticleEffectPlan& plan = *h.plan;
                m.age = age;
                if (m.lifetime != 0.f)
                    m.applyAge(plan);
                m.move(stepOf(plan), dt, h.position);
                m.emitTimer = timer;
                if (!finite(h.position))
                    markEnded(list, i);
                continue;
            }
        } else if (plainStep && h.firstPlain) {
            // The same on the first update of a quiet effect, whose one emission round parks
            // the timer.
            SParticleMotion& m = h.motion;
            const float age = m.age + dt;
            const bool lifeOver = m.lifetime != 0.f && age >= m.lifetime;
            if (!lifeOver || h.plan->endsQuietly) {
                if (lifeOver) {
                    m.age = age;
                    markEnded(list, i);
                    continue;
                }
                const SParticleEffectPlan& plan = *h.plan;
                m.age = age;
                if (m.lifetime != 0.f)
                    m.applyAge(plan);
                m.move(stepOf(plan), dt, h.position);
                m.emitTimer -= dt;
                const bool round = m.emitTimer <= 0.f;
                if (round)
                    m.emitTimer = PARTICLE_PARKED_TIMER;
                static_cast<CParticleState*>(list.cold[i].particle)->notePlainFirstUpdate(round);
                h.firstPlain = false;
                h.plain = true;
                if (!finite(h.position))
                    markEnded(list, i);
                continue;
            }
        }
        fullUpdate(list, i, dt);
        if (m_detached) {
            // A callback made a package go: the entries of its particles must not use its plans.
            refreshDetached();
            stepPlan = nullptr;
        }
    }
}

void CParticleManager::update(float dt) {
    if (m_updating)
        return; // a callback asked for an update inside the update
    if (m_detached)
        refreshDetached();
    m_updating = true;
    // Only the particles alive now: what they spawn waits for the next update.
    const size_t started = m_started.size(), spawned = m_spawned.size();
    updateList(m_started, started, dt);
    updateList(m_spawned, spawned, dt);
    m_updating = false;
    releaseEnded();
}

void CParticleManager::flushRun() {
    if (m_run.empty())
        return;
    const CSpriteAnimationImage* f = m_runFrame;
    if (f->getTexture() && f->getDriver())
        f->getDriver()->draw2DSprites(f->getTexture(), f->getSourceRect(), f->getOffset(), m_run.data(),
                                      int32_t(m_run.size()), true);
    m_run.clear();
}

void CParticleManager::draw(float sizeFactor) {
    if (m_detached)
        refreshDetached();
    for (SList* list : {&m_started, &m_spawned})
        for (size_t i = 0; i < list->size(); ++i) {
            SHot& h = list->hot[i];
            if (h.ended)
                continue;
            const SCold& c = list->cold[i];
            if (c.frame) {
                // The particle's drawRotated, gathered: runs of one frame image go in one call.
                if (c.frame != m_runFrame) {
                    flushRun();
                    m_runFrame = c.frame;
                }
                const float s = h.motion.scale * sizeFactor;
                const float cs = std::cos(h.motion.angle) * s, sn = std::sin(h.motion.angle) * s;
                m_run.push_back({h.position.x, h.position.y, cs, -sn, sn, cs, h.motion.color});
                continue;
            }
            flushRun();
            if (c.kept)
                handOver(*list, i);
            c.particle->draw(Pos2f(h.position.x, h.position.y), sizeFactor);
            // Following its path turns the particle.
            if (c.kept)
                h.motion = static_cast<const CParticleState*>(c.particle)->getMotion();
        }
    flushRun();
    m_runFrame = nullptr;
}

void CParticleManager::drawShadows(float offsetX, float offsetY, float alphaFactor, float sizeFactor) {
    if (m_detached)
        refreshDetached();
    for (SList* list : {&m_started, &m_spawned})
        for (size_t i = 0; i < list->size(); ++i) {
            const SHot& h = list->hot[i];
            const SCold& c = list->cold[i];
            if (h.ended || (c.kept && !(h.plan && h.plan->shadow)))
                continue;
            if (c.kept)
                handOver(*list, i);
            c.particle->drawShadow(Pos2f(h.position.x + offsetX, h.position.y + offsetY), sizeFactor, alphaFactor);
        }
}

void CParticleManager::addParticle(IParticleState* particle, const Vec3f& position) {
    if (particle)
        push(m_spawned, particle, position, 0);
}

bool CParticleManager::getSurfaceName(const Vec3f& position, stringc& name) {
    return m_surfaceQuery && m_surfaceQuery(position, name);
}

void CParticleManager::onBirth(const stringc& name, const Vec3f& position) {
    if (m_birthHandler)
        m_birthHandler(name, position);
}

} // namespace brindle::video
