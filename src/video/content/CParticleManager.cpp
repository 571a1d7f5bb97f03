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
bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

CParticleManager::~CParticleManager() {
    m_updating = false;
    clear();
}

void CParticleManager::push(std::vector<SEntry>& list, IParticleState* particle, const Vec3f& position, int64_t id) {
    SEntry& e = list.emplace_back();
    e.position = position;
    e.particle = particle;
    e.id = id;
    if (auto* state = dynamic_cast<CParticleState*>(particle)) {
        e.kept = true;
        state->setKeeper(this);
        takeBack(e);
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

CParticleManager::SEntry* CParticleManager::find(int64_t id) {
    auto it = std::lower_bound(m_started.begin(), m_started.end(), id,
                               [](const SEntry& e, int64_t v) { return e.id < v; });
    return it != m_started.end() && it->id == id && !it->ended ? &*it : nullptr;
}

const CParticleManager::SEntry* CParticleManager::find(int64_t id) const {
    return const_cast<CParticleManager*>(this)->find(id);
}

bool CParticleManager::move(int64_t id, const Vec3f& position) {
    SEntry* e = find(id);
    if (e)
        e->position = position;
    return e != nullptr;
}

bool CParticleManager::setVelocity(int64_t id, const Vec3f& velocity) {
    SEntry* e = find(id);
    if (!e)
        return false;
    // Both copies: a callback of the particle's own update may set it while the particle
    // holds its state.
    e->particle->setVelocity(velocity);
    e->motion.velocity = velocity;
    return true;
}

bool CParticleManager::getPosition(int64_t id, Vec3f& position) const {
    const SEntry* e = find(id);
    if (e)
        position = e->position;
    return e != nullptr;
}

bool CParticleManager::stop(int64_t id) {
    SEntry* e = find(id);
    if (!e)
        return false;
    // A callback of the running update may stop a particle that is being updated: it goes
    // when the update is over.
    markEnded(m_started, size_t(e - m_started.data()));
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

void CParticleManager::markEnded(std::vector<SEntry>& list, size_t index) {
    SEntry& e = list[index];
    if (!e.ended) {
        e.ended = true;
        ++m_ended;
        m_pending.push_back({&list == &m_spawned, uint32_t(index)});
    }
}

void CParticleManager::releaseEnded() {
    // Indices stay valid: nothing moves entries while an update runs, and this runs after it.
    std::vector<SPending> pending;
    pending.swap(m_pending);
    for (const SPending& p : pending) {
        SEntry& e = (p.spawned ? m_spawned : m_started)[p.index];
        if (e.kept) {
            auto* state = static_cast<CParticleState*>(e.particle);
            state->setKeeper(nullptr);
            state->setMotion(e.motion);
        }
        e.particle->release();
        e.particle = nullptr;
        e.released = true;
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

void CParticleManager::compact(std::vector<SEntry>& list) {
    auto kept = std::remove_if(list.begin(), list.end(), [](const SEntry& e) { return e.released; });
    list.erase(kept, list.end());
}

void CParticleManager::takeBack(SEntry& e) {
    auto* state = static_cast<CParticleState*>(e.particle);
    e.motion = state->getMotion();
    e.plan = state->getPlan();
    e.plain = state->updatesPlainly();
    e.frame = e.plan && e.plan->plainDraw ? state->getFrame() : nullptr;
}

void CParticleManager::handOver(SEntry& e) { static_cast<CParticleState*>(e.particle)->setMotion(e.motion); }

void CParticleManager::refreshDetached() {
    m_detached = false;
    for (std::vector<SEntry>* list : {&m_started, &m_spawned})
        for (SEntry& e : *list)
            if (e.kept && !e.released) {
                const auto* state = static_cast<CParticleState*>(e.particle);
                if (!state->getPlan()) {
                    e.plan = nullptr;
                    e.plain = false;
                    e.frame = nullptr;
                }
            }
}

void CParticleManager::fullUpdate(std::vector<SEntry>& list, size_t i, float dt) {
    // Spawning appends to the lists while this runs: index them, and hand the particle a
    // copy of its position, never a reference into a vector that may move.
    IParticleState* particle = list[i].particle;
    Vec3f position = list[i].position;
    if (list[i].kept)
        handOver(list[i]);
    const bool alive = particle->update(dt, position);
    SEntry& e = list[i];
    e.position = position;
    if (e.kept)
        takeBack(e);
    if (!alive || !finite(position))
        markEnded(list, i);
}

void CParticleManager::updateList(std::vector<SEntry>& list, size_t count, float dt) {
    const bool plainStep = dt > 0.f;
    for (size_t i = 0; i < count; ++i) {
        SEntry& e = list[i];
        if (e.ended)
            continue;
        if (plainStep && e.plain) {
            // What the particle's update does when it is born, has constant controllers, no
            // animation and no burst, and neither its lifetime nor its emission timer runs out.
            SParticleMotion& m = e.motion;
            const float age = m.age + dt, timer = m.emitTimer - dt;
            if (!(m.lifetime != 0.f && age >= m.lifetime) && timer > 0.f) {
                const SParticleEffectPlan& plan = *e.plan;
                m.age = age;
                if (m.lifetime != 0.f)
                    m.applyAge(plan);
                m.move(plan, dt, plan.speed, plan.accel.x, plan.accel.y, plan.accel.z, e.position);
                m.emitTimer = timer;
                if (!finite(e.position))
                    markEnded(list, i);
                continue;
            }
        }
        fullUpdate(list, i, dt);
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
    for (std::vector<SEntry>* list : {&m_started, &m_spawned})
        for (SEntry& e : *list) {
            if (e.ended)
                continue;
            if (e.frame) {
                // The particle's drawRotated, gathered: runs of one frame image go in one call.
                if (e.frame != m_runFrame) {
                    flushRun();
                    m_runFrame = e.frame;
                }
                const float s = e.motion.scale * sizeFactor;
                const float c = std::cos(e.motion.angle) * s, n = std::sin(e.motion.angle) * s;
                m_run.push_back({e.position.x, e.position.y, c, -n, n, c, e.motion.color});
                continue;
            }
            flushRun();
            if (e.kept)
                handOver(e);
            e.particle->draw(Pos2f(e.position.x, e.position.y), sizeFactor);
            // Following its path turns the particle.
            if (e.kept)
                e.motion = static_cast<CParticleState*>(e.particle)->getMotion();
        }
    flushRun();
    m_runFrame = nullptr;
}

void CParticleManager::drawShadows(float offsetX, float offsetY, float alphaFactor, float sizeFactor) {
    if (m_detached)
        refreshDetached();
    for (std::vector<SEntry>* list : {&m_started, &m_spawned})
        for (SEntry& e : *list) {
            if (e.ended || (e.kept && !(e.plan && e.plan->shadow)))
                continue;
            if (e.kept)
                handOver(e);
            e.particle->drawShadow(Pos2f(e.position.x + offsetX, e.position.y + offsetY), sizeFactor, alphaFactor);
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
