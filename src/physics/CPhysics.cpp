#include "physics/CPhysics.h"

#include <algorithm>
#include <cmath>

namespace kiln::box2d {

namespace {

// Box2D's own sleep thresholds (b2_linearSleepTolerance, b2_angularSleepTolerance) and time
// to sleep, used to mirror the body's private sleep timer.
constexpr float kLinearSleepTolerance = b2_linearSleepTolerance;
constexpr float kAngularSleepTolerance = b2_angularSleepTolerance;
constexpr float kTimeToSleep = b2_timeToSleep;

b2Shape* childShape(const b2Fixture* f, int child, b2EdgeShape& scratch) {
    b2Shape* s = const_cast<b2Fixture*>(f)->GetShape();
    if (s->GetType() == b2Shape::e_chain) {
        static_cast<b2ChainShape*>(s)->GetChildEdge(&scratch, child);
        return &scratch;
    }
    return s;
}

// Box2D does not build manifolds for sensor contacts, yet scripts ask where a sensor is
// touched. This computes the manifold the solid pair would have, in Box2D's fixed
// argument order; swapped reports whether A and B had to trade places.
bool collidePair(b2Manifold& m, const b2Shape* a, const b2Transform& xfA, const b2Shape* b,
                 const b2Transform& xfB, bool& swapped) {
    using T = b2Shape::Type;
    T ta = a->GetType(), tb = b->GetType();
    swapped = false;
    auto rank = [](T t) { return t == b2Shape::e_circle ? 2 : t == b2Shape::e_polygon ? 1 : 0; };
    // Edges first, then polygons, then circles: that is the order the collide functions take.
    if (rank(ta) > rank(tb)) {
        std::swap(a, b);
        std::swap(ta, tb);
        swapped = true;
    }
    const b2Transform& xa = swapped ? xfB : xfA;
    const b2Transform& xb = swapped ? xfA : xfB;
    m.pointCount = 0;
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle)
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(a), xa,
                         static_cast<const b2CircleShape*>(b), xb);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle)
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(a), xa,
                                  static_cast<const b2CircleShape*>(b), xb);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_polygon)
        b2CollidePolygons(&m, static_cast<const b2PolygonShape*>(a), xa,
                          static_cast<const b2PolygonShape*>(b), xb);
    else if (ta == b2Shape::e_edge && tb == b2Shape::e_circle)
        b2CollideEdgeAndCircle(&m, static_cast<const b2EdgeShape*>(a), xa,
                               static_cast<const b2CircleShape*>(b), xb);
    else if (ta == b2Shape::e_edge && tb == b2Shape::e_polygon)
        b2CollideEdgeAndPolygon(&m, static_cast<const b2EdgeShape*>(a), xa,
                                static_cast<const b2PolygonShape*>(b), xb);
    return m.pointCount > 0;
}

} // namespace

float CPhysicsEntity::getFatigue() const {
    if (m_body && !m_body->IsAwake())
        return kTimeToSleep;
    return m_fatigue;
}

SContactView CPhysicsEntity::view(SContactRecord& r) const {
    CPhysics::resolveGeometry(r);
    bool isA = r.entityA == this;
    const CPhysicsEntity* other = isA ? r.entityB : r.entityA;
    const b2Fixture* otherFixture = isA ? r.fixtureB : r.fixtureA;
    SContactView v;
    v.point = r.points[0];
    v.normal = isA ? r.normal : -r.normal;
    v.otherId = other ? other->m_id : 0;
    v.otherUserData = otherFixture ? CPhysics::getUserData(otherFixture) : nullptr;
    v.impulse = r.impulses[0];
    return v;
}

CPhysics::CPhysics(float lowerX, float lowerY, float upperX, float upperY, float gravityX,
                   float gravityY, bool allowSleep) {
    m_worldBox.lowerBound.Set(std::min(lowerX, upperX), std::min(lowerY, upperY));
    m_worldBox.upperBound.Set(std::max(lowerX, upperX), std::max(lowerY, upperY));
    m_world = new b2World(b2Vec2(gravityX, gravityY));
    m_world->SetAllowSleeping(allowSleep);
    m_world->SetContactListener(this);
    m_world->SetDestructionListener(this);
}

CPhysics::~CPhysics() {
    // Entities go first, exactly as deleteEntity does, so every contact record is released
    // through the end-contact callbacks before the world disappears.
    while (!m_entities.empty())
        deleteEntity(m_entities.begin()->first);
    m_world->SetContactListener(nullptr);
    m_world->SetDestructionListener(nullptr);
    delete m_world;
    m_world = nullptr;
    m_entities.clear();
    m_joints.clear();
    m_records.clear();
    // The solver arrays Box2D kept for the next step are not needed any more.
    b2ReleaseCachedMemory();
}

int32_t CPhysics::createEntity(const b2BodyDef& def) {
    if (!m_world || m_world->IsLocked())
        return -1;
    // Box2D only asserts on these (and our build has no assertions): a non-finite value would
    // spread through the whole island. Refuse or tame them here.
    if (!def.position.IsValid() || !b2IsValid(def.angle) || !def.linearVelocity.IsValid() ||
        !b2IsValid(def.angularVelocity))
        return -1;
    int32_t id = m_nextEntityId;
    while (m_entities.count(id))
        ++id;
    m_nextEntityId = id + 1;
    b2BodyDef bd = def;
    if (!(bd.linearDamping >= 0.0f) || !b2IsValid(bd.linearDamping))
        bd.linearDamping = 0.0f;
    if (!(bd.angularDamping >= 0.0f) || !b2IsValid(bd.angularDamping))
        bd.angularDamping = 0.0f;
    if (!b2IsValid(bd.gravityScale))
        bd.gravityScale = 1.0f;
    auto entity = std::unique_ptr<CPhysicsEntity>(new CPhysicsEntity(id));
    bd.userData.pointer = reinterpret_cast<uintptr_t>(entity.get());
    entity->m_body = m_world->CreateBody(&bd);
    m_entities.emplace(id, std::move(entity));
    return id;
}

void CPhysics::deleteEntity(int32_t id) {
    auto it = m_entities.find(id);
    if (it == m_entities.end() || m_world->IsLocked())
        return;
    CPhysicsEntity* e = it->second.get();
    for (b2Fixture* f = e->m_body->GetFixtureList(); f; f = f->GetNext())
        f->GetUserData().pointer = 0;
    e->m_userStrings.clear();
    m_world->DestroyBody(e->m_body);
    // Records of contacts that were not touching got no end-contact call; drop what is left.
    for (SContactRecord* r : std::vector<SContactRecord*>(e->m_contacts))
        removeRecord(r->contact);
    m_entities.erase(it);
    if (id < m_nextEntityId)
        m_nextEntityId = id;
}

CPhysicsEntity* CPhysics::getEntity(int32_t id) const {
    auto it = m_entities.find(id);
    return it == m_entities.end() ? nullptr : it->second.get();
}

int32_t CPhysics::createJoint(const b2JointDef& def) {
    if (!m_world || m_world->IsLocked() || !def.bodyA || !def.bodyB || def.bodyA == def.bodyB)
        return -1;
    b2JointDef* d = const_cast<b2JointDef*>(&def);
    b2JointUserData saved = d->userData;
    int32_t id = m_jointCounter + 1;
    d->userData.pointer = static_cast<uintptr_t>(id);
    b2Joint* joint = m_world->CreateJoint(d);
    d->userData = saved;
    if (!joint)
        return -1;
    m_jointCounter = id;
    m_joints[id] = joint;
    return id;
}

void CPhysics::deleteJoint(int32_t id) {
    auto it = m_joints.find(id);
    if (it == m_joints.end() || !it->second || m_world->IsLocked())
        return;
    b2Joint* joint = it->second;
    it->second = nullptr;
    m_world->DestroyJoint(joint);
}

b2Joint* CPhysics::getJoint(int32_t id) const {
    auto it = m_joints.find(id);
    return it == m_joints.end() ? nullptr : it->second;
}

void CPhysics::SayGoodbye(b2Joint* joint) {
    auto it = m_joints.find(static_cast<int32_t>(joint->GetUserData().pointer));
    if (it != m_joints.end() && it->second == joint)
        it->second = nullptr;
}

void CPhysics::step(float timeStep, int iterations) {
    if (!m_world || m_world->IsLocked())
        return;
    m_world->Step(timeStep, iterations, iterations);
    ++m_stepCounter;
    afterStep(timeStep);
}

void CPhysics::afterStep(float timeStep) {
    const float linTol2 = kLinearSleepTolerance * kLinearSleepTolerance;
    const float angTol2 = kAngularSleepTolerance * kAngularSleepTolerance;
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody || !b->IsEnabled())
            continue;
        CPhysicsEntity* e = getEntityOf(b);
        if (e) {
            if (!b->IsAwake())
                e->m_fatigue = 0.0f;
            else if (!b->IsSleepingAllowed() ||
                     b->GetAngularVelocity() * b->GetAngularVelocity() > angTol2 ||
                     b2Dot(b->GetLinearVelocity(), b->GetLinearVelocity()) > linTol2)
                e->m_fatigue = 0.0f;
            else
                e->m_fatigue += timeStep;
        }
        // Freeze bodies that left the world box completely.
        bool inside = false;
        const b2Fixture* f = b->GetFixtureList();
        if (!f) {
            inside = m_worldBox.contains(b->GetPosition());
        } else {
            // Only chains have more than one child; asking the shape is a virtual call per
            // body per step.
            for (; f && !inside; f = f->GetNext()) {
                int children = f->GetType() == b2Shape::e_chain ? f->GetShape()->GetChildCount() : 1;
                for (int c = 0; c < children && !inside; ++c)
                    inside = m_worldBox.overlaps(f->GetAABB(c));
            }
        }
        if (!inside) {
            b->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            b->SetAngularVelocity(0.0f);
            b->SetEnabled(false);
            if (e)
                e->m_frozen = true;
        }
    }
}

b2Fixture* CPhysics::addFixture(CPhysicsEntity* entity, const b2FixtureDef& def,
                                const char* userData) {
    if (!entity || !m_world || m_world->IsLocked())
        return nullptr;
    if (!def.shape || !massIsComputable(*def.shape, def.density))
        return nullptr;
    b2Body* body = entity->m_body;
    if (body->GetType() == b2_dynamicBody && def.density > 0.0f) {
        // Box2D recomputes the mass at once; make sure it gets a usable inertia doing so.
        b2MassData md;
        def.shape->ComputeMass(&md, def.density);
        if (!inertiaIsSafe(body, &md))
            fixRotationForSafety(body);
    }
    b2FixtureDef d = def;
    d.userData.pointer = 0;
    std::unique_ptr<std::string> text;
    if (userData) {
        text = std::make_unique<std::string>(userData);
        d.userData.pointer = reinterpret_cast<uintptr_t>(text->c_str());
    }
    b2Fixture* fixture = body->CreateFixture(&d);
    if (fixture && text)
        entity->m_userStrings.push_back(std::move(text));
    return fixture;
}

void CPhysics::refilter(b2Fixture* fixture) {
    if (fixture)
        fixture->Refilter();
}

void CPhysics::setEntityTransform(CPhysicsEntity* entity, const b2Vec2& position, float angle) {
    if (!entity || m_world->IsLocked())
        return;
    // Contacts report where they were after the last step, so settle them before moving.
    for (SContactRecord* r : entity->m_contacts)
        resolveGeometry(*r);
    b2Body* b = entity->m_body;
    b->SetTransform(position, angle);
    if (entity->m_frozen && m_worldBox.contains(position)) {
        entity->m_frozen = false;
        b->SetEnabled(true);
    }
}

namespace {

class RayCastClosest : public b2RayCastCallback {
public:
    explicit RayCastClosest(const FilterFixture* filter) : m_filter(filter) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        if (m_filter && !filtersCollide(fixture->GetFilterData(), m_filter->GetFilterData()))
            return -1.0f; // not this one, keep going
        hit.fixture = fixture;
        hit.fraction = fraction;
        hit.normal = normal;
        return fraction; // clip the ray so only closer fixtures are reported
    }
    SRayHit hit;

private:
    const FilterFixture* m_filter;
};

class PointQuery : public b2QueryCallback {
public:
    PointQuery(const b2Vec2& p, const FilterFixture* filter) : m_point(p), m_filter(filter) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (m_filter && !filtersCollide(fixture->GetFilterData(), m_filter->GetFilterData()))
            return true;
        if (fixture->TestPoint(m_point)) {
            found = fixture;
            return false;
        }
        return true;
    }
    b2Fixture* found = nullptr;

private:
    b2Vec2 m_point;
    const FilterFixture* m_filter;
};

} // namespace

bool CPhysics::rayCast(const b2Vec2& p1, const b2Vec2& p2, const FilterFixture* filter,
                       bool solidShapes, SRayHit& hit) const {
    hit = SRayHit();
    if (!m_world)
        return false;
    b2Vec2 d = p2 - p1;
    if (!(d.LengthSquared() > 0.0f) || !p1.IsValid() || !p2.IsValid())
        return false;
    if (solidShapes) {
        PointQuery q(p1, filter);
        b2AABB box;
        box.lowerBound = p1 - b2Vec2(b2_epsilon, b2_epsilon);
        box.upperBound = p1 + b2Vec2(b2_epsilon, b2_epsilon);
        m_world->QueryAABB(&q, box);
        if (q.found) {
            hit.fixture = q.found;
            hit.fraction = 0.0f;
            hit.normal.SetZero();
            return true;
        }
    }
    RayCastClosest cb(filter);
    m_world->RayCast(&cb, p1, p2);
    if (!cb.hit.fixture)
        return false;
    hit = cb.hit;
    return true;
}

// ---- contact listener ----

void CPhysics::updateGeometry(SContactRecord& r, b2Contact* contact) {
    b2Fixture* fA = contact->GetFixtureA();
    b2Fixture* fB = contact->GetFixtureB();
    r.sensor = fA->IsSensor() || fB->IsSensor();
    r.touching = contact->IsTouching();
    const b2Transform& xfA = fA->GetBody()->GetTransform();
    const b2Transform& xfB = fB->GetBody()->GetTransform();
    const b2Manifold* manifold = contact->GetManifold();
    b2Manifold own;
    bool swapped = false;
    const b2Shape* sA = fA->GetShape();
    const b2Shape* sB = fB->GetShape();
    b2EdgeShape scratchA, scratchB;
    if (manifold->pointCount == 0) {
        sA = childShape(fA, contact->GetChildIndexA(), scratchA);
        sB = childShape(fB, contact->GetChildIndexB(), scratchB);
        if (collidePair(own, sA, xfA, sB, xfB, swapped))
            manifold = &own;
    }
    if (manifold->pointCount > 0) {
        b2WorldManifold wm;
        if (swapped)
            wm.Initialize(manifold, xfB, sB->m_radius, xfA, sA->m_radius);
        else
            wm.Initialize(manifold, xfA, sA->m_radius, xfB, sB->m_radius);
        r.normal = swapped ? -wm.normal : wm.normal;
        r.points[0] = wm.points[0];
        r.points[1] = manifold->pointCount > 1 ? wm.points[1] : wm.points[0];
        return;
    }
    // No manifold at all (a sensor overlapping without a separating feature): report the
    // middle of the two fixtures' boxes and the direction between them.
    b2Vec2 cA = fA->GetAABB(contact->GetChildIndexA()).GetCenter();
    b2Vec2 cB = fB->GetAABB(contact->GetChildIndexB()).GetCenter();
    b2Vec2 n = cB - cA;
    n.Normalize();
    r.normal = n;
    r.points[0] = r.points[1] = 0.5f * (cA + cB);
}

void CPhysics::BeginContact(b2Contact* contact) {
    CPhysicsEntity* eA = getEntityOf(contact->GetFixtureA()->GetBody());
    CPhysicsEntity* eB = getEntityOf(contact->GetFixtureB()->GetBody());
    if (!eA || !eB)
        return;
    bool created = false;
    SContactRecord& r = *m_records.insert(contact, created);
    if (created) {
        r.id = m_nextContactId++;
        r.contact = contact;
        r.entityA = eA;
        r.entityB = eB;
        r.fixtureA = contact->GetFixtureA();
        r.fixtureB = contact->GetFixtureB();
        eA->m_contacts.push_back(&r);
        if (eB != eA)
            eB->m_contacts.push_back(&r);
    }
    r.geometryPending = false;
    updateGeometry(r, contact);
}

void CPhysics::removeRecord(b2Contact* contact) {
    SContactRecord* r = m_records.find(contact);
    if (!r)
        return;
    for (CPhysicsEntity* e : {r->entityA, r->entityB}) {
        auto& v = e->m_contacts;
        auto pos = std::find(v.begin(), v.end(), r);
        if (pos != v.end())
            v.erase(pos);
    }
    m_records.erase(contact);
}

void CPhysics::EndContact(b2Contact* contact) { removeRecord(contact); }

void CPhysics::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    b2Fixture* fA = contact->GetFixtureA();
    b2Fixture* fB = contact->GetFixtureB();
    b2Fixture* edge = nullptr;
    b2Fixture* other = nullptr;
    if (fA->GetType() == b2Shape::e_edge && fB->GetBody()->GetType() == b2_dynamicBody) {
        edge = fA;
        other = fB;
    } else if (fB->GetType() == b2Shape::e_edge && fA->GetBody()->GetType() == b2_dynamicBody) {
        edge = fB;
        other = fA;
    } else {
        return;
    }
    const b2Vec2 velocity = other->GetBody()->GetLinearVelocity();
    b2Vec2 v = velocity;
    if (v.Length() >= b2_epsilon)
        v.Normalize();
    b2Vec2 n = b2Mul(edge->GetBody()->GetTransform().q,
                     edgeNormal(*static_cast<const b2EdgeShape*>(edge->GetShape())));
    // A body at rest on the edge has rounding noise of about 1e-8 in its velocity; were that
    // taken as moving along the normal, the body would drop through its platform for a step
    // every few steps. Speeds along the normal below Box2D's resting speed count as resting.
    if (b2Dot(v, n) > 0.0f && b2Dot(velocity, n) > kLinearSleepTolerance) {
        contact->SetEnabled(false);
        removeRecord(contact);
    } else if (!m_records.find(contact)) {
        // A body resting on the edge jitters upwards now and then, which drops its record for
        // that step. Box2D will not report the begin of a contact that never ended, so the
        // record is made again here; otherwise the body would stand on the edge unreported.
        BeginContact(contact);
    }
}

void CPhysics::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
    SContactRecord* found = m_records.find(contact);
    if (!found)
        return;
    SContactRecord& r = *found;
    int n = std::min<int>(impulse->count, 2);
    for (int i = 0; i < 2; ++i) {
        r.impulses[i] = i < n ? impulse->normalImpulses[i] : 0.0f;
        r.impulses[2 + i] = i < n ? impulse->tangentImpulses[i] : 0.0f;
    }
    r.touching = contact->IsTouching();
    r.geometryPending = true;
}

} // namespace kiln::box2d
