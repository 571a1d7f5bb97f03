#include "video/content/CParticleManager.h"

#include <algorithm>
#include <cmath>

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

int64_t CParticleManager::start(IParticlePackage* package, const stringc& effect, const Vec3f& position) {
    if (!package || !package->maySpawn(effect))
        return 0;
    IParticleState* particle = package->createParticle(effect);
    if (!particle)
        return 0;
    const int64_t id = m_nextId++;
    m_started.push_back({particle, position, id});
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
    if (e)
        e->particle->setVelocity(velocity);
    return e != nullptr;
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
    markEnded(*e);
    if (!m_updating)
        releaseEnded(m_started);
    return true;
}

void CParticleManager::clear() {
    for (std::vector<SEntry>* list : {&m_started, &m_spawned})
        for (SEntry& e : *list)
            markEnded(e);
    if (!m_updating) {
        releaseEnded(m_started);
        releaseEnded(m_spawned);
    }
}

void CParticleManager::markEnded(SEntry& entry) {
    if (!entry.ended) {
        entry.ended = true;
        ++m_ended;
    }
}

void CParticleManager::releaseEnded(std::vector<SEntry>& list) {
    auto kept = list.begin();
    for (SEntry& e : list) {
        if (e.ended) {
            e.particle->release();
            --m_ended;
        } else {
            *kept++ = e;
        }
    }
    list.erase(kept, list.end());
}

void CParticleManager::updateList(std::vector<SEntry>& list, size_t count, float dt) {
    // Spawning appends to the lists while this runs: index them, and hand the particle a
    // copy of its position, never a reference into a vector that may move.
    for (size_t i = 0; i < count; ++i) {
        if (list[i].ended)
            continue;
        IParticleState* particle = list[i].particle;
        Vec3f position = list[i].position;
        const bool alive = particle->update(dt, position);
        SEntry& e = list[i];
        e.position = position;
        if (!alive || !finite(position))
            markEnded(e);
    }
}

void CParticleManager::update(float dt) {
    if (m_updating)
        return; // a callback asked for an update inside the update
    m_updating = true;
    // Only the particles alive now: what they spawn waits for the next update.
    const size_t started = m_started.size(), spawned = m_spawned.size();
    updateList(m_started, started, dt);
    updateList(m_spawned, spawned, dt);
    m_updating = false;
    releaseEnded(m_started);
    releaseEnded(m_spawned);
}

template <class Draw>
void CParticleManager::forEach(const Draw& draw) {
    for (std::vector<SEntry>* list : {&m_started, &m_spawned})
        for (const SEntry& e : *list)
            if (!e.ended)
                draw(*e.particle, Pos2f(e.position.x, e.position.y));
}

void CParticleManager::draw(float sizeFactor) {
    forEach([&](IParticleState& p, const Pos2f& at) { p.draw(at, sizeFactor); });
}

void CParticleManager::drawShadows(float offsetX, float offsetY, float alphaFactor, float sizeFactor) {
    forEach([&](IParticleState& p, const Pos2f& at) {
        p.drawShadow(Pos2f(at.x + offsetX, at.y + offsetY), sizeFactor, alphaFactor);
    });
}

void CParticleManager::addParticle(IParticleState* particle, const Vec3f& position) {
    if (particle)
        m_spawned.push_back({particle, position, 0});
}

bool CParticleManager::getSurfaceName(const Vec3f& position, stringc& name) {
    return m_surfaceQuery && m_surfaceQuery(position, name);
}

void CParticleManager::onBirth(const stringc& name, const Vec3f& position) {
    if (m_birthHandler)
        m_birthHandler(name, position);
}

} // namespace brindle::video
