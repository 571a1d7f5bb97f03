/*
 * Reads a particle package file and then serves its effects and creates particles from them. load
 * checks the file size and version, bounds the effect count by the smallest possible record, and
 * reads each record according to the version. It then sorts the effects by name and rebuilds the
 * plans, the name list and the spawn-index tables in that same order. Created particles are
 * tracked in m_live with a swap-remove index, and the destructor detaches any still there. Cached
 * still sprites and replaced sprite packages are set aside in the former lists and let go only at
 * destruction.
 */
#include "video/content/CParticlePackage.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/ILogger.h"
#include "video/content/CParticleState.h"
#include "video/content/IParticleManager.h"
#include "video/content/CSpriteAnimationState.h"
#include "video/content/ISpritePackage.h"
#include "video/content/RecordCursor.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

namespace {

// The smallest record a version can have (every string empty, every list empty): a count of
// effects must fit in the file at this size each.
size_t effectRecordMinSize(int32_t v) {
    // Each term follows a group of fields that readEffect reads, in the same order and under the
    // same version tests; if readEffect gains a field, this sum has to grow with it, or the effect
    // count check lets through counts the file cannot hold.
    size_t n = 2 + (v >= 6 ? 1 : 0);     // name, sprite list, birth list
    n += EPW_COUNT * (v >= 3 ? 20 : 4);   // wave controllers
    n += (v >= 4 ? 4 : 0) + (v >= 5 ? 8 : 0); // report; shadow, normalise
    n += v >= 2 ? 28 : 0;                 // angles, speeds, inheritance
    n += 8 + (v >= 8 ? 4 : 0);            // bounce factor, maximum bounces, weight
    n += 4 + (v >= 3 ? 16 : 0) + 4;       // lifetimes, three flags, end with animation
    n += 32 + 8;                          // colours, scales
    n += v >= 4 ? 4 : 1;                  // impacts
    n += 4 + 28 + 24 + 4;                 // rotation, spawn numbers, offsets, spawn list
    n += v >= 7 ? 4 : 0;                  // detail level
    return n;
}

// "a//b/" gives a and b.
std::vector<stringc> splitNames(const stringc& list) {
    std::vector<stringc> names;
    size_t start = 0;
    // Using <= lets the text after the last slash be taken. Trace of "a//b/": slash at 1 pushes a,
    // the empty piece at 2 is skipped, slash at 4 pushes b, then start 5 finds no slash and stops
    // at 6.
    while (start <= list.size()) {
        size_t slash = list.find('/', start);
        if (slash == stringc::npos)
            slash = list.size();
        if (slash > start)
            names.push_back(list.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// Non-finite floats from a damaged file would poison every position they touch.
float finite(float v) { return std::isfinite(v) ? v : 0.f; }

// Any nonzero integer counts as true.
bool flag(CRecordCursor& in) { return in.readInt() != 0; }

ArgbColor readColor(CRecordCursor& in) {
    const uint32_t r = uint32_t(in.readInt()), g = uint32_t(in.readInt()), b = uint32_t(in.readInt()),
                   a = uint32_t(in.readInt());
    // The file stores red, green, blue, alpha, while ArgbColor takes alpha first.
    return ArgbColor(a, r, g, b);
}

SParticleWaveDef readWave(CRecordCursor& in, int32_t version) {
    SParticleWaveDef w;
    // Versions before 3 store only an integer base, so the other wave fields keep their defaults.
    if (version < 3) {
        w.base = float(in.readInt());
        return w;
    }
    w.base = finite(in.readFloat());
    // Frequency and phase are stored 1000 times larger than the values kept here.
    w.frequency = finite(in.readFloat()) * 0.001f;
    w.phase = finite(in.readFloat()) * 0.001f;
    w.type = in.readInt();
    w.mode = in.readInt();
    return w;
}

std::vector<stringc> readStringList(CRecordCursor& in) {
    // The count is checked at one byte per string, the same way the effect count is checked at the
    // minimum record size.
    const int32_t count = in.readCount(1);
    std::vector<stringc> list(static_cast<size_t>(count));
    for (stringc& s : list)
        in.readString(&s);
    return list;
}

SParticleEffect readEffect(CRecordCursor& in, int32_t v) {
    SParticleEffect e;
    in.readString(&e.name);
    stringc list;
    in.readString(&list);
    e.sprites = splitNames(list);
    if (v >= 6) {
        in.readString(&list);
        e.births = splitNames(list);
    }
    for (SParticleWaveDef& w : e.waves)
        w = readWave(in, v);
    if (v >= 4)
        e.report = flag(in);
    if (v >= 5) {
        e.shadow = flag(in);
        e.normalise = flag(in);
    }
    if (v >= 2) {
        e.angleAMin = in.readInt();
        e.angleBMin = in.readInt();
        e.speedMin = in.readInt();
        e.angleAMax = in.readInt();
        e.angleBMax = in.readInt();
        e.speedMax = in.readInt();
        e.inherit = finite(in.readFloat());
    }
    e.bounceFactor = finite(in.readFloat());
    e.maxBounces = in.readInt();
    if (v >= 8)
        e.weight = finite(in.readFloat());
    e.lifetimeMinMs = in.readInt();
    if (v >= 3) {
        e.lifetimeMaxMs = in.readInt();
        e.delayedStart = flag(in);
        e.faceDirection = flag(in);
        e.followPath = flag(in);
    } else {
        // Before version 3 the lifetime is fixed, because maximum equals minimum.
        e.lifetimeMaxMs = e.lifetimeMinMs;
    }
    e.endWithAnimation = flag(in);
    e.birthColor = readColor(in);
    e.deathColor = readColor(in);
    e.birthScale = finite(in.readFloat());
    e.deathScale = finite(in.readFloat());
    if (v >= 4) {
        e.impacts = readStringList(in);
    } else {
        // Older versions hold one impact name, and an empty string means none.
        in.readString(&list);
        if (!list.empty())
            e.impacts.push_back(list);
    }
    e.rotationSpeed = float(in.readInt());
    e.spawnCountMin = in.readInt();
    e.spawnCountMax = in.readInt();
    e.burstMinMs = in.readInt();
    e.burstMaxMs = in.readInt();
    e.intervalMinMs = in.readInt();
    e.intervalMaxMs = in.readInt();
    e.maxRounds = in.readInt();
    e.offsetMin.x = float(in.readInt());
    e.offsetMin.y = float(in.readInt());
    e.offsetMin.z = float(in.readInt());
    e.offsetMax.x = float(in.readInt());
    e.offsetMax.y = float(in.readInt());
    e.offsetMax.z = float(in.readInt());
    e.spawns = readStringList(in);
    if (v >= 7)
        e.detailLevel = in.readInt();
    return e;
}

} // namespace

CParticlePackage::~CParticlePackage() {
    // Particles still held by someone lose their package and end at their next update.
    std::vector<CParticleState*> live;
    // m_live is emptied before any detach, so a removeParticle call made while detaching finds
    // nothing and returns at once.
    live.swap(m_live);
    for (CParticleState* particle : live)
        particle->detach();
    // This moves the current still sprites into m_formerStillSprites, so the loop below releases
    // them along with the ones retired earlier.
    retireStillSprites();
    for (ISpriteAnimationState* state : m_formerStillSprites)
        state->release();
    for (ISpritePackage* sprites : m_formerSprites)
        sprites->drop();
    if (m_sprites)
        m_sprites->drop();
}

bool CParticlePackage::load(io::IReadFile* file) {
    // A reload is refused while any particle created from this package is still live.
    if (!file || !m_live.empty())
        return false;
    const int64_t size = file->getSize();
    const stringc name = file->getFileName();
    // read takes an int32_t, so the size is clamped into that range. Fewer than 8 bytes cannot
    // hold the version and the count.
    std::vector<uint8_t> bytes(size_t(std::clamp<int64_t>(size, 0, INT32_MAX)));
    if (bytes.size() < 8 || !file->seek(0) || file->read(bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size())) {
        logText("Particle package is cut short", name.c_str(), ELL_ERROR);
        return false;
    }
    CRecordCursor in(bytes.data(), bytes.size());
    const int32_t version = in.readInt();
    if (version < 0 || version > PARTICLE_PACKAGE_VERSION_MAX) {
        logFormat(ELL_ERROR, "Unsupported particle package version %d: %s", version, name.c_str());
        return false;
    }
    // Limiting the count to what the remaining bytes can hold keeps a damaged count from making
    // the reserve below ask for huge memory.
    const int32_t count = in.readCount(effectRecordMinSize(version));
    std::vector<SParticleEffect> effects;
    effects.reserve(size_t(count));
    // The loop stops at the first failed read, and the check after it rejects the whole file.
    for (int32_t i = 0; i < count && in.ok(); ++i)
        effects.push_back(readEffect(in, version));
    if (!in.ok()) {
        logText("Particle package is cut short or damaged", name.c_str(), ELL_ERROR);
        return false;
    }

    // Nothing in the package changes until the whole file has parsed.
    m_version = version;
    // The stable sort keeps file order among equal names, so findEffectIndex's lower_bound returns
    // the first effect with a repeated name.
    std::stable_sort(effects.begin(), effects.end(),
                     [](const SParticleEffect& a, const SParticleEffect& b) { return a.name < b.name; });
    m_effects = std::move(effects);
    m_effectNames.clear();
    for (const SParticleEffect& e : m_effects)
        m_effectNames.push_back(e.name);
    retireStillSprites();
    // Sorting changes the effect indices, so the cache starts empty, one slot per effect.
    m_stillSprites.assign(m_effects.size(), {});
    m_plans.clear();
    for (const SParticleEffect& e : m_effects)
        m_plans.emplace_back(e);
    m_spawnIndices.assign(m_effects.size(), {});
    for (size_t i = 0; i < m_effects.size(); ++i)
        for (const stringc& spawn : m_effects[i].spawns)
            m_spawnIndices[i].push_back(findEffectIndex(spawn));
    m_birthNames.clear();
    // Birth names are rebuilt on the next getBirthNames call.
    m_birthNamesBuilt = false;
    return true;
}

const std::vector<stringc>& CParticlePackage::getBirthNames() {
    if (!m_birthNamesBuilt) {
        m_birthNamesBuilt = true;
        // Names keep the order in which they first appear, and repeats are dropped.
        std::unordered_set<stringc> seen;
        for (const SParticleEffect& e : m_effects)
            for (const stringc& birth : e.births)
                if (seen.insert(birth).second)
                    m_birthNames.push_back(birth);
    }
    return m_birthNames;
}

int32_t CParticlePackage::findEffectIndex(const stringc& name) const {
    auto it = std::lower_bound(m_effects.begin(), m_effects.end(), name,
                               [](const SParticleEffect& e, const stringc& n) { return e.name < n; });
    return it != m_effects.end() && it->name == name ? int32_t(it - m_effects.begin()) : -1;
}

const SParticleEffect* CParticlePackage::findEffect(const stringc& name) const {
    const int32_t i = findEffectIndex(name);
    return i >= 0 ? &m_effects[size_t(i)] : nullptr;
}

bool CParticlePackage::maySpawn(const stringc& effect) const { return maySpawn(findEffectIndex(effect)); }

void CParticlePackage::attachSpritePackage(ISpritePackage* sprites) {
    // Re-attaching the same package changes nothing and keeps the still sprites.
    if (sprites == m_sprites)
        return;
    if (sprites)
        sprites->grab();
    // The old package is kept until destruction rather than dropped, since states made from it may
    // still be in use.
    if (m_sprites)
        m_formerSprites.push_back(m_sprites);
    m_sprites = sprites;
    retireStillSprites();
}

void CParticlePackage::retireStillSprites() {
    for (std::vector<SStillSprite>& picks : m_stillSprites)
        for (SStillSprite& s : picks) {
            if (s.state)
                m_formerStillSprites.push_back(s.state);
            s = SStillSprite();
        }
}

ISpriteAnimationState* CParticlePackage::getStillSprite(const SParticleEffect& effect, size_t pick) {
    if (!m_sprites || effect.endWithAnimation || pick >= effect.sprites.size())
        return nullptr;
    // effect must be an element of m_effects, because its slot is found by pointer difference.
    std::vector<SStillSprite>& picks = m_stillSprites[size_t(&effect - m_effects.data())];
    if (picks.size() < effect.sprites.size())
        picks.resize(effect.sprites.size());
    SStillSprite& s = picks[pick];
    // known is set even when nothing is cached, so a failed or animated sprite is not looked up
    // again.
    if (!s.known) {
        s.known = true;
        ISpriteAnimationState* state = m_sprites->createStateByName(effect.sprites[pick]);
        const auto* animation = dynamic_cast<const CSpriteAnimationState*>(state);
        // Only a sprite with at most one image is kept as still; any other state is released at
        // once.
        if (animation && animation->getImageCount() <= 1)
            s.state = state;
        else if (state)
            state->release();
    }
    return s.state;
}

void CParticlePackage::setParticleLimit(int32_t limit) { m_limit = std::clamp(limit, 0, PARTICLE_LIMIT_MAX); }

uint32_t CParticlePackage::random() {
    // xorshift32: cheap, and the same sequence for the same seed on every platform.
    uint32_t x = m_random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_random = x;
    // The shift drops the top bit, so results run from 0 to 2^31 - 1.
    return x >> 1;
}

CParticleState* CParticlePackage::create(int32_t effectIndex) {
    // Without a sprite package, with an unknown index or at the limit, no particle is made.
    if (!m_sprites || effectIndex < 0 || isFull())
        return nullptr;
    auto* particle = new CParticleState(this, m_sprites, m_effects[size_t(effectIndex)]);
    // The stored position lets removeParticle find the particle without a search.
    particle->setLiveIndex(m_live.size());
    m_live.push_back(particle);
    return particle;
}

IParticleState* CParticlePackage::createParticle(const stringc& effect) { return create(findEffectIndex(effect)); }

void CParticlePackage::removeParticle(IParticleState* particle) {
    auto* p = static_cast<CParticleState*>(particle);
    const size_t i = p ? p->getLiveIndex() : SIZE_MAX;
    // A particle that is not in the list, or was already removed (index SIZE_MAX), is ignored.
    if (i >= m_live.size() || m_live[i] != p)
        return;
    // This is a swap-remove: the last entry fills the gap and its index is updated, so order is
    // not kept. When p is itself last, it is rewritten, popped, and then marked SIZE_MAX.
    m_live[i] = m_live.back();
    m_live[i]->setLiveIndex(i);
    m_live.pop_back();
    p->setLiveIndex(SIZE_MAX);
}

bool CParticlePackage::spawn(int32_t effectIndex, const Vec3f& position, const Vec3f& parentVelocity) {
    if (!m_manager || !maySpawn(effectIndex))
        return false;
    CParticleState* particle = create(effectIndex);
    if (!particle)
        return false;
    // The parent's velocity is scaled by the effect's inherit factor. For example, inherit 0.5
    // with a parent moving at (10, 0, 0) adds (5, 0, 0).
    particle->addVelocity(parentVelocity * m_effects[size_t(effectIndex)].inherit);
    m_manager->addParticle(particle, position);
    return true;
}

} // namespace brindle::video
