#pragma once
// A Box2D world that hands out small integer ids instead of pointers (entities for bodies,
// joints for joints) and records, per entity, what it touches. Scripts only ever hold ids, so
// a stale id is a failed lookup rather than a dangling pointer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "physics/Box2DDefinitions.h"
#include "physics/CContactRecordMap.h"

namespace kiln::box2d {

class CPhysicsEntity;

// One per Box2D contact between two bodies that both have entities, from begin contact to
// end contact (or until a one-way edge lets the body through).
//
// Post-solve writes the first fields of every touching record in every step; they come first
// and the record is aligned so that they share one cache line.
struct alignas(32) SContactRecord {
    float impulses[4]{0.0f, 0.0f, 0.0f, 0.0f}; // normal impulses of both points, then tangent
    bool touching = false;
    // Set by post-solve: normal and points are worked out from the contact when first read
    // (or before a body of the contact is moved), not for every contact in every step.
    bool geometryPending = false;
    bool sensor = false;
    uint32_t id = 0;
    b2Vec2 normal{0.0f, 0.0f};         // from entity A towards entity B
    b2Vec2 points[2]{{0.0f, 0.0f}, {0.0f, 0.0f}}; // world points; the first is reported
    CPhysicsEntity* entityA = nullptr;
    CPhysicsEntity* entityB = nullptr;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Contact* contact = nullptr; // the Box2D contact the record belongs to

    // A collision of the entity: touching and not involving a sensor.
    bool isCollision() const { return touching && !sensor; }
    // A sensor point: touching and involving a sensor.
    bool isSensorPoint() const { return touching && sensor; }
};

// What one entity sees of a contact record.
struct SContactView {
    b2Vec2 point;
    b2Vec2 normal;          // from the entity towards the other one
    int32_t otherId;        // 0 when the other body has no entity (cannot happen for records)
    const char* otherUserData; // the other fixture's user data, or null
    float impulse;          // first normal impulse
};

class CPhysicsEntity {
public:
    int32_t getId() const { return m_id; }
    b2Body* getBody() const { return m_body; }
    // Contacts involving this entity in the order they began. Not owned.
    const std::vector<SContactRecord*>& getContacts() const { return m_contacts; }
    // Seconds the body has been slow enough to fall asleep; Box2D keeps its own timer private.
    float getFatigue() const;
    bool isFrozen() const { return m_frozen; }

    // The record from this entity's side; brings the record's normal and points up to date.
    SContactView view(SContactRecord& record) const;

private:
    friend class CPhysics;
    explicit CPhysicsEntity(int32_t id) : m_id(id) {}

    int32_t m_id;
    b2Body* m_body = nullptr;
    std::vector<SContactRecord*> m_contacts;
    std::vector<std::unique_ptr<std::string>> m_userStrings; // fixture user data, owned
    float m_fatigue = 0.0f;
    bool m_frozen = false;
};

// A fixture that is never attached to a body; it only carries filter data, so ray casts can be
// filtered with the same rule that decides whether two fixtures collide.
class FilterFixture : public b2Fixture {
public:
    FilterFixture(uint16_t category, uint16_t mask, int16_t group) {
        m_filter.categoryBits = category;
        m_filter.maskBits = mask;
        m_filter.groupIndex = group;
    }
};

struct SRayHit {
    b2Fixture* fixture = nullptr;
    float fraction = 0.0f;
    b2Vec2 normal{0.0f, 0.0f};
};

class CPhysics : public b2ContactListener, public b2DestructionListener {
public:
    CPhysics(float lowerX, float lowerY, float upperX, float upperY, float gravityX,
             float gravityY, bool allowSleep);
    ~CPhysics() override;
    CPhysics(const CPhysics&) = delete;
    CPhysics& operator=(const CPhysics&) = delete;

    b2World* getWorld() const { return m_world; }
    const b2WorldBox& getWorldBox() const { return m_worldBox; }

    // Creates a body and returns its id: the lowest free id from 1 up. -1 when the world
    // refuses (it is in the middle of a step).
    int32_t createEntity(const b2BodyDef& def);
    void deleteEntity(int32_t id);
    CPhysicsEntity* getEntity(int32_t id) const;
    const std::map<int32_t, std::unique_ptr<CPhysicsEntity>>& getEntities() const {
        return m_entities;
    }

    // Joint ids count up from 1 and are never reused; -1 when the world refuses the joint.
    int32_t createJoint(const b2JointDef& def);
    void deleteJoint(int32_t id);
    b2Joint* getJoint(int32_t id) const;
    // Number of joint map entries, including the null entries of deleted joints.
    size_t getJointSlotCount() const { return m_joints.size(); }

    void step(float timeStep, int iterations);
    uint32_t getStepCount() const { return m_stepCounter; }

    // Adds a fixture to the entity's body; the entity keeps its own copy of userData (may be
    // null). Returns the fixture, or null when the world refuses.
    b2Fixture* addFixture(CPhysicsEntity* entity, const b2FixtureDef& def,
                          const char* userData = nullptr);
    void refilter(b2Fixture* fixture);

    // Moves a body; a frozen body moved back inside the world box takes part again.
    void setEntityTransform(CPhysicsEntity* entity, const b2Vec2& position, float angle);

    // First fixture along the segment from p1 to p2. With a filter, only fixtures that would
    // collide with it count. With solidShapes, a fixture containing p1 is hit at fraction 0.
    bool rayCast(const b2Vec2& p1, const b2Vec2& p2, const FilterFixture* filter,
                 bool solidShapes, SRayHit& hit) const;

    static const char* getUserData(const b2Fixture* fixture) {
        return reinterpret_cast<const char*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    }
    static CPhysicsEntity* getEntityOf(const b2Body* body) {
        return reinterpret_cast<CPhysicsEntity*>(const_cast<b2Body*>(body)->GetUserData().pointer);
    }

    size_t getContactRecordCount() const { return m_records.size(); }

    // b2ContactListener
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // b2DestructionListener: joints that go away with their body leave a null entry.
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override {}

private:
    void removeRecord(b2Contact* contact);
    static void updateGeometry(SContactRecord& record, b2Contact* contact);
    friend class CPhysicsEntity;
    static void resolveGeometry(SContactRecord& record) {
        if (record.geometryPending) {
            record.geometryPending = false;
            updateGeometry(record, record.contact);
        }
    }
    void afterStep(float timeStep);

    b2World* m_world = nullptr;
    int32_t m_nextEntityId = 1;
    std::map<int32_t, std::unique_ptr<CPhysicsEntity>> m_entities;
    int32_t m_jointCounter = 0;
    std::map<int32_t, b2Joint*> m_joints;
    uint32_t m_stepCounter = 0;
    uint32_t m_nextContactId = 0;
    // Box2D 2.4 contacts have no user slot, so the records live here, keyed by the contact.
    CContactRecordMap m_records;
    b2WorldBox m_worldBox;
};

} // namespace kiln::box2d
