// The id-handing physics world: ids, joints, contact records, one-way edges, ray casts.
// Worlds here use screen-style coordinates: gravity points to +y, so "up" is -y.
#include <gtest/gtest.h>

#include "physics/CPhysics.h"

using namespace kiln::box2d;

namespace {

// Each test gets a fresh world. The four bounds are the world box (BodiesLeavingTheWorldBoxFreeze
// shows a ±10 box freezing bodies past its edge), and gravity 0, 10 pulls towards +y.
struct World : ::testing::Test {
    CPhysics physics{-1000, -1000, 1000, 1000, 0, 10, true};

    // Creates an entity from a default body definition placed at (x, y) and returns the entity id
    // the world hands out.
    int32_t body(float x, float y) {
        b2BodyDef def;
        def.position.Set(x, y);
        return physics.createEntity(def);
    }
    // hw and hh are half extents, so box(id, 1, 1, ...) covers 2 by 2. Density 0 adds no mass.
    // userData is what the touching entity later sees as otherUserData.
    b2Fixture* box(int32_t id, float hw, float hh, float density, const char* userData = nullptr,
                   bool sensor = false) {
        b2PolygonDef def;
        def.SetAsBox(hw, hh);
        def.density = density;
        def.isSensor = sensor;
        return physics.addFixture(physics.getEntity(id), def, userData);
    }
    // With density 1, setMassFromShapes gives a positive mass, returns true and makes the body
    // dynamic. Half extents 0.5 give area 1, so mass 1.
    int32_t dynamicBox(float x, float y, float hw, float hh, const char* userData = nullptr) {
        int32_t id = body(x, y);
        box(id, hw, hh, 1.0f, userData);
        EXPECT_TRUE(setMassFromShapes(physics.getEntity(id)->getBody()));
        return id;
    }
    // Uses a fixed 1/60 s step with 10 iterations, so step counts convert straight to seconds (60
    // steps = 1 s).
    void run(int steps) {
        for (int i = 0; i < steps; ++i)
            physics.step(1.0f / 60.0f, 10);
    }
    // Keeps only the entity's collision records and turns each into a view seen from this entity's
    // side: the other id, the other user data, and a normal whose sign depends on the side.
    std::vector<SContactView> collisions(int32_t id) {
        std::vector<SContactView> out;
        CPhysicsEntity* e = physics.getEntity(id);
        for (SContactRecord* r : e->getContacts())
            if (r->isCollision())
                out.push_back(e->view(*r));
        return out;
    }
    // Same as collisions, but keeps only sensor-point records, which come from fixtures marked as
    // sensors.
    std::vector<SContactView> sensorPoints(int32_t id) {
        std::vector<SContactView> out;
        CPhysicsEntity* e = physics.getEntity(id);
        for (SContactRecord* r : e->getContacts())
            if (r->isSensorPoint())
                out.push_back(e->view(*r));
        return out;
    }
};

// Trace: ids 1, 2, 3 are taken; deleting 2 makes it the lowest free id, so the next two are 2 and
// 4. Deleting 1 and 3 then gives 1, 3 and then 5.
TEST_F(World, EntityIdsReuseTheLowestFreeId) {
    EXPECT_EQ(body(0, 0), 1);
    EXPECT_EQ(body(0, 0), 2);
    EXPECT_EQ(body(0, 0), 3);
    physics.deleteEntity(2);
    EXPECT_EQ(physics.getEntity(2), nullptr);
    EXPECT_EQ(body(0, 0), 2);
    EXPECT_EQ(body(0, 0), 4);
    physics.deleteEntity(1);
    physics.deleteEntity(3);
    EXPECT_EQ(body(0, 0), 1);
    EXPECT_EQ(body(0, 0), 3);
    EXPECT_EQ(body(0, 0), 5);
    physics.deleteEntity(99); // unknown ids are ignored
    EXPECT_EQ(physics.getEntities().size(), 5u);
    // getEntityOf maps a body back to the entity that owns it.
    EXPECT_EQ(CPhysics::getEntityOf(physics.getEntity(4)->getBody()), physics.getEntity(4));
}

// Joint ids come from a counter that only grows. A deleted joint leaves a null slot behind, so ids
// keep matching slot positions.
TEST_F(World, JointIdsAreNeverReused) {
    int32_t a = dynamicBox(0, 0, 1, 1), b = dynamicBox(3, 0, 1, 1), c = dynamicBox(6, 0, 1, 1);
    b2RevoluteJointDef rj;
    rj.Initialize(physics.getEntity(a)->getBody(), physics.getEntity(b)->getBody(), {1.5f, 0});
    EXPECT_EQ(physics.createJoint(rj), 1);
    physics.deleteJoint(1);
    EXPECT_EQ(physics.getJoint(1), nullptr);
    EXPECT_EQ(physics.createJoint(rj), 2);
    EXPECT_EQ(physics.getJointSlotCount(), 2u); // the entry for 1 stays, null

    b2DistanceJointDef dj;
    dj.Initialize(physics.getEntity(b)->getBody(), physics.getEntity(c)->getBody(), {3, 0}, {6, 0});
    EXPECT_EQ(physics.createJoint(dj), 3);
    ASSERT_NE(physics.getJoint(3), nullptr);

    // A joint that goes with its body leaves a null entry, not a dangling pointer.
    physics.deleteEntity(c);
    EXPECT_EQ(physics.getJoint(3), nullptr);
    physics.deleteJoint(3);
    EXPECT_NE(physics.getJoint(2), nullptr);

    // A body joined to itself is refused without an entry.
    rj.bodyB = rj.bodyA;
    EXPECT_EQ(physics.createJoint(rj), -1);
    // Slots for ids 1, 2 and 3 remain; the refused joint added none.
    EXPECT_EQ(physics.getJointSlotCount(), 3u);
    // dj still names c's body, which is gone: join two live bodies for the next id.
    dj.bodyA = physics.getEntity(a)->getBody();
    dj.bodyB = physics.getEntity(b)->getBody();
    EXPECT_EQ(physics.createJoint(dj), 4); // a refusal used up no id
    ASSERT_NE(physics.getJoint(4), nullptr);
    EXPECT_EQ(physics.getJoint(4)->GetBodyB(), physics.getEntity(b)->getBody());
}

// Total mass is density times area over all shapes: 0·4 + 2·4 = 8. A body with only zero-density
// shapes stays static, and setMassFromShapes reports false for it.
TEST_F(World, MassComesOnlyFromShapeDensities) {
    int32_t id = body(0, 0);
    b2Body* b = physics.getEntity(id)->getBody();
    box(id, 1, 1, 0.0f);
    EXPECT_FALSE(setMassFromShapes(b));
    EXPECT_EQ(b->GetType(), b2_staticBody);
    EXPECT_EQ(b->GetMass(), 0.0f);
    box(id, 1, 1, 2.0f);
    EXPECT_TRUE(setMassFromShapes(b));
    EXPECT_EQ(b->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(b->GetMass(), 8.0f);
    clearMass(b);
    EXPECT_EQ(b->GetMass(), 0.0f);
    EXPECT_EQ(b->GetInertia(), 0.0f);
}

// The ground top is at 5 − 0.5 = 4.5. The crate starts with its bottom at 4.4, falls 0.1 and rests
// there, so the contact point's y is near 4.5.
TEST_F(World, BoxesRestingOnEachOtherReportOneCollisionEach) {
    int32_t ground = body(0, 5);
    box(ground, 10, 0.5f, 0.0f, "ground");
    int32_t crate = dynamicBox(0, 3.9f, 0.5f, 0.5f, "crate");
    run(120);

    auto g = collisions(ground);
    auto c = collisions(crate);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(g[0].otherId, crate);
    EXPECT_EQ(c[0].otherId, ground);
    EXPECT_STREQ(g[0].otherUserData, "crate");
    EXPECT_STREQ(c[0].otherUserData, "ground");
    // The crate pushes down (+y) on the ground; the ground's normal towards the crate is up.
    EXPECT_NEAR(c[0].normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(g[0].normal.y, -1.0f, 1e-4f);
    EXPECT_NEAR(c[0].normal.x, -g[0].normal.x, 1e-6f);
    EXPECT_NEAR(c[0].point.y, 4.5f, 0.02f);
    // Resting weight: mass 1 under gravity 10 needs about 10/60 per step across two points.
    EXPECT_GT(c[0].impulse, 0.0f);
    // Two solid fixtures produce only collision records, never sensor points.
    EXPECT_EQ(sensorPoints(crate).size(), 0u);

    // Contacts describe the world after the last step, even when a body is moved afterwards.
    int32_t other = dynamicBox(3, 3.9f, 0.5f, 0.5f);
    run(60);
    physics.setEntityTransform(physics.getEntity(other), {40, -20}, 0);
    auto moved = collisions(other);
    ASSERT_EQ(moved.size(), 1u);
    // The contact points lie along the box bottom between x 2.5 and 3.5, so they sit within 0.6 of
    // the old x = 3, not near the new x = 40.
    EXPECT_NEAR(moved[0].point.x, 3.0f, 0.6f);
    EXPECT_NEAR(moved[0].point.y, 4.5f, 0.02f);
}

// The sensor zone spans −2..2 on both axes. The ball has gravity scale 0, so it stays inside the
// zone at (0.5, 0.5).
TEST_F(World, SensorReportsASensorPointAndNoCollision) {
    int32_t zone = body(0, 0);
    box(zone, 2, 2, 0.0f, "zone", true);
    CPhysics& p = physics;
    int32_t ball = body(0.5f, 0.5f);
    b2CircleDef cd;
    cd.circle.m_radius = 0.5f;
    cd.density = 1;
    p.addFixture(p.getEntity(ball), cd, "ball");
    setMassFromShapes(p.getEntity(ball)->getBody());
    p.getEntity(ball)->getBody()->SetGravityScale(0);
    run(2);

    // A sensor overlap gives neither side a collision record.
    EXPECT_TRUE(collisions(ball).empty());
    EXPECT_TRUE(collisions(zone).empty());
    auto s = sensorPoints(ball);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].otherId, zone);
    EXPECT_STREQ(s[0].otherUserData, "zone");
    // The point lies inside both shapes, not at some uninitialised place.
    EXPECT_LE(std::fabs(s[0].point.x), 2.0f);
    EXPECT_LE(std::fabs(s[0].point.y), 2.0f);
    // The zone also gets its own sensor-point record naming the ball.
    EXPECT_EQ(sensorPoints(zone).size(), 1u);
}

// The faller starts at (−3, −3), above the edge on screen, and falls +y onto it. The riser starts
// below at y 3 and moves −y through it.
TEST_F(World, OneWayEdgeStopsFallingBodiesAndLetsRisingOnesThrough) {
    int32_t floor = body(0, 0);
    b2EdgeDef ed;
    ed.SetVertices({-5, 0}, {5, 0}); // normal (dy, -dx) = (0, -1): up on screen
    physics.addFixture(physics.getEntity(floor), ed);

    int32_t faller = dynamicBox(-3, -3, 0.5f, 0.5f);
    b2Body* b = physics.getEntity(faller)->getBody();
    // While it rests there it keeps reporting the edge, step after step.
    int reported = 0;
    for (int i = 0; i < 120; ++i) {
        run(1);
        // Only steps 60 to 119 are counted. Reaching 60 therefore means every one of those steps
        // reported exactly one collision, and it was with the floor.
        if (i >= 60 && collisions(faller).size() == 1 && collisions(faller)[0].otherId == floor)
            ++reported;
    }
    // Resting centre = edge y 0 minus half height 0.5.
    EXPECT_NEAR(b->GetPosition().y, -0.5f, 0.05f);
    EXPECT_EQ(reported, 60);

    int32_t riser = dynamicBox(3, 3, 0.5f, 0.5f);
    b2Body* r = physics.getEntity(riser)->getBody();
    r->SetGravityScale(0);
    r->SetLinearVelocity({0, -6});
    // At −6 units/s for 1.5 s, the riser travels 9 units, from y 3 to about −6. It is well past
    // the edge, and its unchanged velocity shows the edge pushed back on nothing.
    run(90);
    EXPECT_LT(r->GetPosition().y, -1.0f) << "the rising body passed the edge";
    EXPECT_TRUE(collisions(riser).empty());
    EXPECT_NEAR(r->GetLinearVelocity().y, -6.0f, 1e-3f);
}

// The ground is created straight on the b2World with no entity. The crate still lands on it
// (centre 4.5 − 0.5 = 4.0), yet no contact record exists for the crate or in the world.
TEST_F(World, BodiesWithoutEntityGetNoRecords) {
    b2BodyDef gd;
    gd.position.Set(0, 5);
    b2Body* bare = physics.getWorld()->CreateBody(&gd);
    b2PolygonShape shape;
    shape.SetAsBox(10, 0.5f);
    bare->CreateFixture(&shape, 0);
    int32_t crate = dynamicBox(0, 3.9f, 0.5f, 0.5f);
    run(60);
    EXPECT_TRUE(physics.getEntity(crate)->getContacts().empty());
    EXPECT_EQ(physics.getContactRecordCount(), 0u);
    EXPECT_NEAR(physics.getEntity(crate)->getBody()->GetPosition().y, 4.0f, 0.05f);
}

TEST_F(World, DeletingATouchingEntityRemovesItsRecords) {
    int32_t ground = body(0, 5);
    box(ground, 10, 0.5f, 0);
    int32_t a = dynamicBox(-2, 3.9f, 0.5f, 0.5f);
    int32_t b = dynamicBox(2, 3.9f, 0.5f, 0.5f);
    run(60);
    ASSERT_EQ(physics.getEntity(ground)->getContacts().size(), 2u);
    // Deleting a drops the ground's record for a and cuts the world's record count from 2 to 1.
    // The one left names b.
    physics.deleteEntity(a);
    ASSERT_EQ(physics.getEntity(ground)->getContacts().size(), 1u);
    EXPECT_EQ(physics.getEntity(ground)->view(*physics.getEntity(ground)->getContacts()[0]).otherId, b);
    EXPECT_EQ(physics.getContactRecordCount(), 1u);
    run(5);
    // Destroying the world with records alive must release them cleanly (checked by ASan).
}

TEST_F(World, RefilterEndsContactsTheNewFilterForbids) {
    int32_t ground = body(0, 5);
    b2Fixture* g = box(ground, 10, 0.5f, 0);
    int32_t crate = dynamicBox(0, 3.9f, 0.5f, 0.5f);
    run(30);
    ASSERT_EQ(collisions(crate).size(), 1u);
    b2Filter none;
    none.categoryBits = 0;
    none.maskBits = 0;
    // Category 0 with mask 0 matches nothing. Calling refilter after SetFilterData is what ends
    // the contact that already exists.
    g->SetFilterData(none);
    physics.refilter(g);
    run(30);
    EXPECT_TRUE(collisions(crate).empty());
    // With the contact gone, the crate falls through the ground: its centre goes past the ground's
    // y of 5.
    EXPECT_GT(physics.getEntity(crate)->getBody()->GetPosition().y, 5.0f);
}

// The near box's left face is at x 4 and the far box's at x 9. On a ray 20 units long, that gives
// fractions 4/20 = 0.2 and 9/20 = 0.45. The normal faces back towards the ray's start.
TEST_F(World, RayCastFindsTheClosestFixtureThroughTheFilter) {
    int32_t near = body(5, 0);
    b2Fixture* nearFixture = box(near, 1, 1, 0, "near");
    nearFixture->SetFilterData([] { b2Filter f; f.categoryBits = 2; return f; }());
    int32_t far = body(10, 0);
    box(far, 1, 1, 0, "far");

    SRayHit hit;
    ASSERT_TRUE(physics.rayCast({0, 0}, {20, 0}, nullptr, false, hit));
    EXPECT_EQ(hit.fixture, nearFixture);
    EXPECT_NEAR(hit.fraction, 4.0f / 20.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);

    FilterFixture onlyCategory1(0xFFFF, 1, 0); // mask 1: category 2 does not count
    ASSERT_TRUE(physics.rayCast({0, 0}, {20, 0}, &onlyCategory1, false, hit));
    EXPECT_STREQ(CPhysics::getUserData(hit.fixture), "far");
    EXPECT_NEAR(hit.fraction, 9.0f / 20.0f, 1e-4f);

    // A filter with everything zero rejects every fixture.
    FilterFixture nothing(0, 0, 0);
    EXPECT_FALSE(physics.rayCast({0, 0}, {20, 0}, &nothing, false, hit));
    // A zero-length ray hits nothing, and a ray ending at x 3 stops short of the near face at x 4.
    EXPECT_FALSE(physics.rayCast({3, 3}, {3, 3}, nullptr, false, hit));
    EXPECT_FALSE(physics.rayCast({0, 0}, {3, 0}, nullptr, false, hit));

    // From inside a shape: hollow shapes are left, solid ones are hit at once.
    ASSERT_TRUE(physics.rayCast({5, 0}, {20, 0}, nullptr, false, hit));
    EXPECT_STREQ(CPhysics::getUserData(hit.fixture), "far");
    ASSERT_TRUE(physics.rayCast({5, 0}, {20, 0}, nullptr, true, hit));
    EXPECT_EQ(hit.fixture, nearFixture);
    // The ray starts inside the solid near box, so it is hit at fraction 0.
    EXPECT_EQ(hit.fraction, 0.0f);
}

// The body falls +y out of the ±10 box. After 5 s it is frozen just past the edge, between 10 and
// 12, instead of falling on.
TEST_F(World, BodiesLeavingTheWorldBoxFreeze) {
    CPhysics small(-10, -10, 10, 10, 0, 10, true);
    b2BodyDef def;
    int32_t id = small.createEntity(def);
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.5f);
    pd.density = 1;
    CPhysicsEntity* e = small.getEntity(id);
    small.addFixture(e, pd);
    setMassFromShapes(e->getBody());
    for (int i = 0; i < 300; ++i)
        small.step(1.0f / 60.0f, 10);
    EXPECT_TRUE(e->isFrozen());
    float y = e->getBody()->GetPosition().y;
    EXPECT_GT(y, 10.0f);
    EXPECT_LT(y, 12.0f);
    // Moving a frozen body back inside unfreezes it, and one more step moves it down (+y) again.
    small.setEntityTransform(e, {0, 0}, 0);
    EXPECT_FALSE(e->isFrozen());
    small.step(1.0f / 60.0f, 10);
    EXPECT_GT(e->getBody()->GetPosition().y, 0.0f);
}

// The crate starts exactly on the ground top (4.5 − 0.5 = 4.0). Fatigue is low right after the
// start, reads exactly 0.5 once the body sleeps (600 steps at most are allowed for that), and
// drops below 0.1 one step after waking.
TEST_F(World, FatigueGrowsWhileRestingAndIsHalfASecondAsleep) {
    int32_t ground = body(0, 5);
    box(ground, 10, 0.5f, 0);
    int32_t crate = dynamicBox(0, 4.0f, 0.5f, 0.5f);
    CPhysicsEntity* e = physics.getEntity(crate);
    run(2);
    EXPECT_LT(e->getFatigue(), 0.5f);
    int i = 0;
    for (; i < 600 && e->getBody()->IsAwake(); ++i)
        run(1);
    ASSERT_FALSE(e->getBody()->IsAwake());
    EXPECT_EQ(e->getFatigue(), 0.5f);
    e->getBody()->SetAwake(true);
    run(1);
    EXPECT_LT(e->getFatigue(), 0.1f);
}

} // namespace
