// The script class Physics on a bare Lua state: the same snippets a game would run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/CLuaPhysics.h"

using kiln::lua::CLuaBox2dLibrary;
using kiln::lua::CLuaPhysics;
using kiln::lua::Lunar;

namespace {

// Each test gets a fresh Lua state with the standard libraries and the Box2D script library. print
// is replaced so that lines are recorded instead of written, which lets tests check warnings and
// refusals by their exact text.
class LuaPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        library = std::make_unique<CLuaBox2dLibrary>(L);
        // The fixture pointer becomes a light userdata upvalue of the print closure; that is how
        // the static capturePrint reaches printed.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, capturePrint, 1);
        lua_setglobal(L, "print");
    }
    void TearDown() override { lua_close(L); }

    // Joins the arguments with tabs, as the standard print does; print(nil, 3) records "nil\t3".
    // lua_tostring gives null for anything other than strings and numbers, so a boolean is
    // recorded as "boolean" unless it is passed through tostring first.
    static int capturePrint(lua_State* L) {
        auto* self = static_cast<LuaPhysics*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::string line;
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (i > 1)
                line += "\t";
            const char* s = lua_tostring(L, i);
            line += s ? s : luaL_typename(L, i);
        }
        self->printed.push_back(line);
        return 0;
    }

    // Runs a chunk; an empty result means it ran to the end without error.
    std::string run(const std::string& code) {
        // With the chunk name "=case", messages read like "case:3: text". Both load errors and
        // runtime errors leave one message on the stack, and it is popped here so the stack stays
        // balanced between runs.
        if (luaL_loadbuffer(L, code.data(), code.size(), "=case") || lua_pcall(L, 0, 0, 0)) {
            // A non-string error value, such as a table, is reported as "?".
            std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return err;
        }
        return "";
    }

    // Returns the C++ world behind a global when that global holds a Physics value. Lunar's test
    // yields null for any other value, so a missing or wrong global gives nullptr instead of a Lua
    // error.
    kiln::box2d::CPhysics* world(const char* global) {
        lua_getglobal(L, global);
        CLuaPhysics* p = Lunar<CLuaPhysics>::test(L, -1);
        lua_pop(L, 1);
        return p ? p->getPhysics() : nullptr;
    }

    lua_State* L = nullptr;
    std::unique_ptr<CLuaBox2dLibrary> library;
    std::vector<std::string> printed;
};

// A ground slab at y 5 (top face at 4.5) and a 1x1 crate resting on it; gravity +y.
const char* kRestingScene = R"(
p = Physics(-1000, -1000, 1000, 1000, 0, 10)
ground = p:createEntity({}, 0, 5)
assert(p:addBoxShape(ground, {width = 20, height = 1, userData = "ground"}))
crate = p:createEntity({}, 0, 3.9)
assert(p:addBoxShape(crate, {width = 1, height = 1, density = 1, userData = "crate"}))
p:activateEntity(crate)
assert(p:isEntityActive(crate) and not p:isEntityActive(ground))
for i = 1, 120 do p:update(1/60, 10) end
)";

// Entity ids start at 1, and a deleted id is handed out again before any new one: after deleting 2
// from 1..3, the next two ids are 2 and then 4. A missing or non-table first argument gives -1,
// and unknown ids answer false or nothing. The transform comes back as six values.
TEST_F(LuaPhysics, EntityIdsAndDefaults) {
    EXPECT_EQ(run(R"(
        local p = Physics()
        assert(tostring(p):match("^Physics %(.+%)$"), tostring(p))
        assert(p:createEntity({}) == 1)
        assert(p:createEntity({}) == 2)
        assert(p:createEntity({}) == 3)
        p:deleteEntity(2)
        assert(select('#', p:getEntityPosition(2)) == 0)
        assert(p:createEntity({}) == 2)
        assert(p:createEntity({}) == 4)
        local x, y = p:getEntityPosition(1)
        assert(x == 0 and y == 0)
        x, y = p:getEntityPosition(p:createEntity({}, 3, -4))
        assert(x == 3 and y == -4)
        assert(p:createEntity() == -1)
        assert(p:createEntity(5) == -1)
        assert(not p:isEntityActive(99) and not p:isEntityActive())
        assert(p:addBoxShape(99, {}) == false)
        assert(select('#', p:addBoxShape(1)) == 0)
        assert(select('#', p:getEntityXForm(1)) == 6)
    )"), "");
    // None of the refused calls prints a warning.
    EXPECT_TRUE(printed.empty());
}

TEST_F(LuaPhysics, IdsBeyondTheFilterGroupRangeWarn) {
    EXPECT_EQ(run(R"(
        local p = Physics()
        for i = 1, 32767 do p:createEntity({}) end
        last = p:createEntity({})
        assert(last == 32768)
    )"), "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Warning, entity id is too big for collision groups! Too many entities!");
}

// Unlike entity ids, joint ids keep counting: after joint 1 is deleted, the next joint is 2.
// Joints to an unknown entity (42) or from an entity to itself return nil without using an id, so
// the next distance joint is 4. Deleting entity b removes joints 2 to 4, a later deleteJoint(2) is
// harmless, and the new joint is 5.
TEST_F(LuaPhysics, JointIdsAfterADeletion) {
    EXPECT_EQ(run(R"(
        local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
        local a = p:createEntity({}, 0, 0)
        local b = p:createEntity({}, 2, 0)
        p:addCircleShape(a, {radius = 0.5, density = 1})
        p:addCircleShape(b, {radius = 0.5, density = 1})
        p:activateEntity(b)
        assert(p:createDistanceJoint(a, b, 0, 0, 2, 0) == 1)
        p:deleteJoint(1)
        assert(select('#', p:getJointData(1)) == 0)
        assert(p:createRevoluteJoint(a, b, 1, 0) == 2)
        assert(p:createPrismaticJoint(a, b, 1, 0, 1, 0) == 3)
        assert(p:createRevoluteJoint(a, 42) == nil)
        assert(p:createRevoluteJoint(a, a) == nil)
        local d = p:getJointData(2)
        assert(d.type == "revolute" and d.a1x == 1 and d.a1y == 0 and d.angle == 0)
        assert(p:getJointData(3).type == "prismatic")
        assert(p:createDistanceJoint(a, b) == 4)
        assert(p:getJointData(4).type == "distance")
        p:deleteEntity(b) -- takes its joints along
        assert(select('#', p:getJointData(2)) == 0)
        p:deleteJoint(2)
        b = p:createEntity({}, 2, 0)
        assert(p:createRevoluteJoint(a, b) == 5)
    )"), "");
}

// One addPolygonShape call: Lua expressions for the x and y lists, the single line it must print,
// and whether it reports success.
struct PolygonCase {
    const char* xs;
    const char* ys;
    const char* message; // printed line, or null
    bool added;
};

// Two vertices are too few and nine are one more than Box2D's eight-vertex limit. The last outline
// prints a warning and is still added.
TEST_F(LuaPhysics, PolygonValidation) {
    const PolygonCase cases[] = {
        {"{0, 1, 1, 0}", "{0, 0, 1, 1}", nullptr, true},                   // counter-clockwise square
        {"{0, 0, 1, 1}", "{0, 1, 1, 0}", "Polygon is not convex", false},  // clockwise square
        {"{0, 1, 0}", "{0, 0, 1, 1}", "X and Y counts mis-match", false},
        {"{0, 1}", "{0, 0}", "Illegal polygon vertex count", false},
        {"{0, 1, 2, 3, 4, 5, 6, 7, 8}", "{0, 1, 2, 3, 4, 5, 6, 7, 8}", "Illegal polygon vertex count", false},
        {"big", "big", "Illegal polygon vertex count", false},               // 1000 values each
        {"{0, 1e-8, 1}", "{0, 0, 1}", "Polygon vertices are too close", false},
        {"{0, 2, 1, 2}", "{0, 0, 1, 2}", "Polygon is not convex", false},   // dent
        {"{-100, 0, 100, 0}", "{0, -0.2, 0, 50}", "Polygon is not counter-clockwise", true},
    };
    // Sets up the shared entity e that every case adds to, and the 1000-element table big used by
    // one case.
    ASSERT_EQ(run("p = Physics() e = p:createEntity({}) big = {} for i = 1, 1000 do big[i] = i end"), "");
    for (const PolygonCase& c : cases) {
        SCOPED_TRACE(std::string(c.xs) + " / " + c.ys);
        printed.clear();
        // added is a global so that the C++ side can read it after the chunk has finished.
        ASSERT_EQ(run(std::string("added = p:addPolygonShape(e, {}, ") + c.xs + ", " + c.ys + ")"), "");
        lua_getglobal(L, "added");
        // A nil or false result both count as not added.
        EXPECT_EQ(lua_toboolean(L, -1) != 0, c.added);
        lua_pop(L, 1);
        if (c.message) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0], c.message);
        } else {
            EXPECT_TRUE(printed.empty());
        }
    }
    // Exactly the two accepted outlines became fixtures.
    ASSERT_EQ(run(R"(
        local shapes = p:getEntityShapes(e)
        assert(#shapes == 2 and shapes[1].type == "polygon" and #shapes[1].xCoordinates == 4)
    )"), "");
}

// The crate's bottom starts at 4.4, 0.1 above the slab's top at 4.5, and falls onto it. With
// gravity +y, the normal points +y as seen from the crate and -y as seen from the ground. The two
// normals cancel, and the contact point lies on the top face. Collision indices start at 1; 0 and
// indices past the end return nothing.
TEST_F(LuaPhysics, BoxesRestingOnEachOtherReportOneCollisionEach) {
    ASSERT_EQ(run(kRestingScene), "");
    EXPECT_EQ(run(R"(
        assert(p:getEntityCollisionCount(ground) == 1 and p:getEntityCollisionCount(crate) == 1)
        local g = p:getEntityCollisions(ground)
        local c = p:getEntityCollisions(crate)
        assert(#g == 1 and #c == 1)
        g, c = g[1], c[1]
        assert(g.id == crate and c.id == ground, g.id .. " " .. c.id)
        assert(g.userData == "crate" and c.userData == "ground")
        assert(math.abs(g.nx + c.nx) < 1e-6 and math.abs(g.ny + c.ny) < 1e-6)
        assert(math.abs(c.ny - 1) < 1e-4 and math.abs(g.ny + 1) < 1e-4)
        assert(math.abs(c.y - 4.5) < 0.02)
        assert(c.impulse > 0)
        local x, y, nx, ny, id, ud, imp = p:getEntityCollision(crate, 1)
        assert(x == c.x and y == c.y and nx == c.nx and ny == c.ny and id == ground
               and ud == "ground" and imp == c.impulse)
        assert(select('#', p:getEntityCollision(crate, 2)) == 0)
        assert(select('#', p:getEntityCollision(crate, 0)) == 0)
        assert(#p:getEntitySensorPoints(crate) == 0)
        local lonely = p:createEntity({}, 50, 50)
        assert(select('#', p:getEntityCollisions(lonely)) == 0)
        assert(p:getEntityCollisionCount(lonely) == 0)
    )"), "");
}

// A sensor fixture gives sensor points to both sides and no collision entries. The zone's record
// has no userData because the ball's circle was given none. Gravity is off, so the ball stays
// inside the 4x4 zone for both steps.
TEST_F(LuaPhysics, SensorReportsASensorPointAndNoCollision) {
    EXPECT_EQ(run(R"(
        local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
        local zone = p:createEntity({}, 0, 0)
        p:addBoxShape(zone, {width = 4, height = 4, isSensor = true, userData = "zone"})
        local ball = p:createEntity({}, 0.5, 0.5)
        p:addCircleShape(ball, {radius = 0.5, density = 1})
        p:activateEntity(ball)
        p:setEntityGravityEnable(ball, false)
        p:update(1/60, 10)
        p:update(1/60, 10)
        local c = p:getEntityCollisions(ball)
        assert(type(c) == "table" and #c == 0)
        assert(p:getEntityCollisionCount(ball) == 0)
        assert(p:getEntitySensorPointCount(ball) == 1)
        local s = p:getEntitySensorPoints(ball)[1]
        assert(s.id == zone and s.userData == "zone")
        assert(math.abs(s.x) <= 2 and math.abs(s.y) <= 2)
        local x, y, nx, ny, id, ud = p:getEntitySensorPoint(ball, 1)
        assert(id == zone and ud == "zone")
        local z = p:getEntitySensorPoints(zone)[1]
        assert(z.id == ball and z.userData == nil)
    )"), "");
}

// The faller comes from y -3 moving +y and lands with its centre at -0.5, half its height above
// the edge. The riser starts at y 3 moving -y at 6 per second and passes through; 90 steps take
// 1.5 s, which brings it to about 3 - 9 = -6. An edge is listed as one empty shape table.
TEST_F(LuaPhysics, OneWayEdge) {
    EXPECT_EQ(run(R"(
        local p = Physics(-1000, -1000, 1000, 1000, 0, 10)
        local floor = p:createEntity({}, 0, 0)
        -- from left to right: the normal (dy, -dx) points to -y, up on screen
        p:addEdgeShape(floor, {startX = -5, startY = 0, endX = 5, endY = 0})
        local faller = p:createEntity({}, -2, -3)
        p:addBoxShape(faller, {width = 1, height = 1, density = 1})
        p:activateEntity(faller)
        for i = 1, 120 do p:update(1/60, 10) end
        local x, y = p:getEntityPosition(faller)
        assert(math.abs(y + 0.5) < 0.05, "landed at " .. y)
        assert(p:getEntityCollisionCount(faller) == 1)
        assert(#p:getEntityShapes(floor) == 1 and next(p:getEntityShapes(floor)[1]) == nil)

        local riser = p:createEntity({}, 2, 3)
        p:addBoxShape(riser, {width = 1, height = 1, density = 1})
        p:activateEntity(riser)
        p:setEntityGravityEnable(riser, false)
        p:setEntitySpeed(riser, 0, -6)
        for i = 1, 90 do p:update(1/60, 10) end
        x, y = p:getEntityPosition(riser)
        assert(y < -5, "stopped at " .. y)
    )"), "");
}

// A zero-length ray returns false followed by six nils, seven values in all; three arguments
// return nothing. The downward ray at x 5 meets the slab's top at 4.5 with normal (0, -1). The
// angle pi/2 points along +y from the origin, so that ray meets the crate's top at about 3.5. The
// sixth and seventh arguments filter by category: mask 2 misses the ground until its category is
// set to 2. With the solid flag, a ray starting inside the slab reports its start point.
TEST_F(LuaPhysics, RayCasts) {
    ASSERT_EQ(run(kRestingScene), "");
    EXPECT_EQ(run(R"(
        local r = {p:raycastPoints(3, 3, 3, 3)}
        assert(select('#', p:raycastPoints(3, 3, 3, 3)) == 7 and r[1] == false)
        for i = 2, 7 do assert(r[i] == nil) end
        assert(select('#', p:raycastPoints(1, 2, 3)) == 0)

        local hit, x, y, nx, ny, ud, id = p:raycastPoints(5, 0, 5, 10)
        assert(hit == true and math.abs(x - 5) < 1e-4 and math.abs(y - 4.5) < 1e-3)
        assert(nx == 0 and ny == -1 and ud == "ground" and id == ground)

        hit, x, y, nx, ny, ud, id = p:raycastDirection(0, 0, math.pi / 2)
        assert(hit and id == crate and ud == "crate" and math.abs(y - 3.5) < 0.02)

        -- a mask that excludes category 1 sees nothing; the same ray unfiltered hits
        assert(p:raycastPoints(5, 0, 5, 10, false, 0xFFFF, 2) == false)
        assert(p:raycastPoints(5, 0, 5, 10, false, nil) == true)
        p:setEntityShapeFilters(ground, "ground", 2, 0xFFFF, 0)
        assert(p:raycastPoints(5, 0, 5, 10, false, 0xFFFF, 2) == true)

        -- solid shapes: a ray starting inside the slab hits it at once
        assert(p:raycastPoints(5, 5, 5, 10) == false)
        hit, x, y, nx, ny, ud, id = p:raycastPoints(5, 5, 5, 10, true)
        assert(hit and x == 5 and y == 5 and id == ground)
    )"), "");
}

// Limits given with lower above upper end up at 0 for both. The revolute joint, limited to 0..0,
// stays near angle 0 although its motor pushes at speed 1. The prismatic limits are clamped the
// same way, while its limit flag is left as given.
TEST_F(LuaPhysics, RevoluteAndPrismaticLimitsAreClamped) {
    ASSERT_EQ(run(R"(
        p = Physics(-1000, -1000, 1000, 1000, 0, 10)
        local a = p:createEntity({}, 0, 0)
        local b = p:createEntity({}, 1, 0)
        p:addBoxShape(b, {density = 1})
        p:activateEntity(b)
        rev = p:createRevoluteJoint(a, b, 1, 0, {lowerAngle = 0.5, upperAngle = -1,
            enableLimit = true, enableMotor = true, motorSpeed = 1, maxMotorTorque = 10})
        pri = p:createPrismaticJoint(a, b, 1, 0, 0, 1, {lowerTranslation = 2, upperTranslation = -2})
        for i = 1, 30 do p:update(1/60, 10) end
        local d = p:getJointData(rev)
        assert(math.abs(d.angle) < 0.05, "angle " .. d.angle)
    )"), "");
    kiln::box2d::CPhysics* w = world("p");
    ASSERT_NE(w, nullptr);
    lua_getglobal(L, "rev");
    // getJoint returns a plain Box2D joint; the static_casts rely on each global naming a joint of
    // that type.
    auto* rev = static_cast<b2RevoluteJoint*>(w->getJoint(static_cast<int32_t>(lua_tointeger(L, -1))));
    lua_getglobal(L, "pri");
    auto* pri = static_cast<b2PrismaticJoint*>(w->getJoint(static_cast<int32_t>(lua_tointeger(L, -1))));
    lua_pop(L, 2);
    ASSERT_TRUE(rev && pri);
    EXPECT_EQ(rev->GetLowerLimit(), 0.0f);
    EXPECT_EQ(rev->GetUpperLimit(), 0.0f);
    EXPECT_TRUE(rev->IsMotorEnabled());
    EXPECT_EQ(rev->GetMaxMotorTorque(), 10.0f);
    EXPECT_EQ(pri->GetLowerLimit(), 0.0f);
    EXPECT_EQ(pri->GetUpperLimit(), 0.0f);
    EXPECT_FALSE(pri->IsLimitEnabled()); // unset keys keep Box2D's defaults
    // On a revolute joint, setJointMotorForce sets the maximum motor torque, as the checks below
    // confirm.
    EXPECT_EQ(run(R"(
        p:setJointMotorSpeed(rev, -2)
        p:setJointMotorForce(rev, 3)
        p:setJointLimitEnabled(pri, true)
        p:setJointMotorEnabled(pri, true)
    )"), "");
    EXPECT_EQ(rev->GetMotorSpeed(), -2.0f);
    EXPECT_EQ(rev->GetMaxMotorTorque(), 3.0f);
    EXPECT_TRUE(pri->IsLimitEnabled());
    EXPECT_TRUE(pri->IsMotorEnabled());
}

// Passing only an id zeroes category, mask and group, so the crate meets nothing and falls through
// the slab. Starting near y 4, one second of gravity 10 carries it about 5 further, well past 6.
// An unknown id (77) returns false.
TEST_F(LuaPhysics, ShapeFiltersWithOnlyAnIdCollideWithNothing) {
    ASSERT_EQ(run(kRestingScene), "");
    ASSERT_EQ(run("assert(p:setEntityShapeFilters(crate, nil) == true)"
                  "assert(p:setEntityShapeFilters(77, nil) == false)"
                  "for i = 1, 60 do p:update(1/60, 10) end"),
              "");
    kiln::box2d::CPhysics* w = world("p");
    lua_getglobal(L, "crate");
    b2Body* crate = w->getEntity(static_cast<int32_t>(lua_tointeger(L, -1)))->getBody();
    lua_pop(L, 1);
    // The crate has a single fixture, so the first one in the list is the box.
    const b2Filter& f = crate->GetFixtureList()->GetFilterData();
    EXPECT_EQ(f.categoryBits, 0);
    EXPECT_EQ(f.maskBits, 0);
    EXPECT_EQ(f.groupIndex, 0);
    EXPECT_EQ(run(R"(
        assert(p:getEntityCollisionCount(crate) == 0)
        local x, y = p:getEntityPosition(crate)
        assert(y > 6, "fell through to " .. y)
    )"), "");
}

// A 1x1 box of density 1 has mass 1; the static ground has mass 0. After 240 steps in all, the
// crate is asleep. The transform's second column is (-sin, cos), so c2x equals -sin 0.25.
// setEntityAngle and setEntityPosition each keep the other value. An impulse of 3 along x at the
// centre of a unit mass gives vx 3. A circle at local x 1 on a body at (1, 2) reports the world
// centre (2, 2).
TEST_F(LuaPhysics, BodyStateMethods) {
    ASSERT_EQ(run(kRestingScene), "");
    EXPECT_EQ(run(R"(
        assert(math.abs(p:getEntityMass(crate) - 1) < 1e-6 and p:getEntityMass(ground) == 0)
        for i = 1, 120 do p:update(1/60, 10) end
        assert(p:isEntitySleeping(crate) and p:getEntityFatigue(crate) == 0.5)
        p:wakeUpEntity(crate)
        assert(not p:isEntitySleeping(crate) and p:getEntityFatigue(crate) == 0)
        p:setEntitySpeed(crate, 1, 0)
        p:putEntityToSleep(crate)
        local vx, vy = p:getEntitySpeed(crate)
        assert(p:isEntitySleeping(crate) and vx == 0 and vy == 0)
        p:setEntityAngle(crate, 0.25)
        local x, y = p:getEntityPosition(crate)
        assert(math.abs(p:getEntityAngle(crate) - 0.25) < 1e-6 and math.abs(x) < 0.01)
        local px, py, c1x, c1y, c2x, c2y = p:getEntityXForm(crate)
        assert(math.abs(c1x - math.cos(0.25)) < 1e-6 and math.abs(c2x + math.sin(0.25)) < 1e-6)
        p:setEntityPosition(crate, 7, 1)
        x, y = p:getEntityPosition(crate)
        assert(x == 7 and y == 1 and math.abs(p:getEntityAngle(crate) - 0.25) < 1e-6)
        p:setEntityAngleSpeed(crate, 2)
        assert(p:getEntityAngleSpeed(crate) == 2)
        p:deactivateEntity(crate)
        assert(not p:isEntityActive(crate) and p:getEntityMass(crate) == 0)
        p:activateEntity(crate)
        p:applyEntityImpulse(crate, 7, 1, 3, 0)
        vx, vy = p:getEntitySpeed(crate)
        assert(math.abs(vx - 3) < 1e-5)
        local shapes = p:getEntityShapes(crate)
        assert(#shapes == 1 and #shapes[1].yCoordinates == 4)
        local circle = p:createEntity({}, 1, 2)
        p:addCircleShape(circle, {x = 1, radius = 0.25})
        local s = p:getEntityShapes(circle)[1]
        assert(s.type == "circle" and s.x == 2 and s.y == 2 and s.radius == 0.25)
    )"), "");
}

// The world belongs to its Lua value: once p is out of scope, the collections finalize it.
// Physics.update called on a plain table raises an error, and pcall catches it.
TEST_F(LuaPhysics, CollectingTheValueDestroysItsWorld) {
    EXPECT_EQ(run(R"(
        do
            local p = Physics()
            local e = p:createEntity({}, 0, 0)
            p:addBoxShape(e, {userData = "x", density = 1})
            p:activateEntity(e)
            p:update()
        end
        collectgarbage()
        collectgarbage()
        local ok = pcall(Physics.update, {})
        assert(not ok)
    )"), "");
}

// Box2D as packaged aborts the process on degenerate mass data and invalid body definitions;
// such script arguments must come back as refusals (or tamed values), never end the game.
TEST_F(LuaPhysics, DegenerateShapesAndBodiesAreRefusedNotFatal) {
    struct Case {
        const char* code;
        const char* expected; // the printed result
    };
    // Zero, negative or tiny box sizes with density, and a negative density, are refused. A
    // zero-size box without density is accepted. Tiny shapes far from the body origin are
    // accepted. A zero-radius circle adds no mass, so the body stays static after activateEntity.
    const Case cases[] = {
        {"print(tostring(p:addBoxShape(e, {width = 0, height = 0, density = 1})))", "false"},
        {"print(tostring(p:addBoxShape(e, {width = -1, height = 1, density = 1})))", "false"},
        {"print(tostring(p:addBoxShape(e, {width = 1e-4, height = 1e-4, density = 1})))", "false"},
        {"print(tostring(p:addCircleShape(e, {density = -1})))", "false"},
        {"print(tostring(p:addBoxShape(e, {width = 0, height = 0})))", "true"}, // no mass, no harm
        {"print(tostring(p:createEntity({linearDamping = -1, angularDamping = -2}) > 0))", "true"},
        // tiny shapes far from the body origin: inertia about the centre rounds to 0
        {"local f = p:createEntity({}, 0, 0)"
         " p:addCircleShape(f, {x = 100, radius = 0.001, density = 1}) p:activateEntity(f)"
         " print(tostring(p:addCircleShape(f, {x = -300, radius = 0.001, density = 1})))", "true"},
        {"local f = p:createEntity({}, 0, 0) p:addCircleShape(f, {radius = 1, density = 1})"
         " p:activateEntity(f)"
         " print(tostring(p:addBoxShape(f, {x = 1000, width = 0.01, height = 0.01, density = 1})))", "true"},
        {"local f = p:createEntity({}, 0, 0)"
         " p:addCircleShape(f, {x = 100, radius = 0, density = 1}) p:activateEntity(f)"
         " print(tostring(p:isEntityActive(f)))", "false"}, // no mass: stays static
    };
    // One world and one entity e are shared by every case, so accepted shapes accumulate on e.
    ASSERT_EQ(run("p = Physics(-1000, -1000, 1000, 1000, 0, 10) e = p:createEntity({}, 0, 0)"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        printed.clear();
        // Each case is followed by 30 steps, so a degenerate value that got through would also
        // pass through the solver.
        ASSERT_EQ(run(std::string(c.code) + " for i = 1, 30 do p:update(1/60, 10) end"), "");
        // Only the case's own print appears: these refusals print no warning line.
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0], c.expected);
    }
}

// One NaN, infinity or absurd size must not reach Box2D: it would spread through the contacts
// to every body. Each call is refused with the failure value and one printed line, and the
// resting crate of the scene stays where it was, still colliding and still hit by rays.
TEST_F(LuaPhysics, NonFiniteAndHugeNumbersAreRefusedEverywhere) {
    // The warning text printed once for each refused call.
    const char* const kRefused = "Physics refused a number that is not finite or too large";
    struct Case {
        const char* call;
        const char* result; // tostring of the first result
    };
    // The limits are tight: 1e-39 lies below the smallest normal float (about 1.18e-38), and its
    // reciprocal, 1e39, exceeds the float maximum of about 3.4e38. Iteration counts above 1000 or
    // below 0 are refused, while 1000 and 0 are accepted in the next test.
    const Case cases[] = {
        {"p:setEntityPosition(crate, 0/0, 0)", "false"},
        {"p:setEntityPosition(crate, 0, 1/0)", "false"},
        {"p:setEntityPosition(crate, 1e30, 0)", "false"},
        {"p:setEntityAngle(crate, 0/0)", "false"},
        {"p:setEntityAngle(crate, -1/0)", "false"},
        {"p:setEntitySpeed(crate, 0/0, 0)", "false"},
        {"p:setEntityAngleSpeed(crate, 1/0)", "false"},
        {"p:applyEntityTorque(crate, 0/0)", "false"},
        {"p:applyEntityForce(crate, 0, 0, 0/0, 0)", "false"},
        {"p:applyEntityForce(crate, 1/0, 0, 1, 0)", "false"},
        {"p:applyEntityImpulse(crate, 0, 0, 0, 1e300)", "false"},
        {"p:setGravity(0/0, 10)", "false"},
        {"p:update(0/0, 10)", "false"},
        {"p:update(1/0, 10)", "false"},
        // A step whose reciprocal overflows a float poisons a world with a joint for good;
        // huge iteration counts block the thread for minutes.
        {"p:update(1e-39, 10)", "false"},
        {"p:update(-1e-39, 10)", "false"},
        {"p:update(1/60, 1e15)", "false"},
        {"p:update(1/60, 1001)", "false"},
        {"p:update(1/60, -1)", "false"},
        {"p:update(1/60, 0/0)", "false"},
        {"p:createEntity({}, 0/0, 0)", "-1"},
        {"p:createEntity({linearDamping = 1/0}, 0, 0)", "-1"},
        {"p:addCircleShape(crate, {radius = 1e30, density = 1})", "false"},
        {"p:addCircleShape(crate, {x = 0/0, radius = 1})", "false"},
        {"p:addBoxShape(crate, {width = 1e30, height = 1, density = 1})", "false"},
        {"p:addBoxShape(crate, {angle = 0/0, density = 1})", "false"},
        {"p:addBoxShape(crate, {density = 1/0})", "false"},
        {"p:addPolygonShape(crate, {}, {0, 1, 0/0}, {0, 0, 1})", "false"},
        {"p:addPolygonShape(crate, {}, {0, 1e30, 0}, {0, 0, 1e30})", "false"},
        {"p:addEdgeShape(crate, {startX = -1/0, endX = 1})", "false"},
        {"p:createDistanceJoint(crate, ground, 0/0, 0, 1, 0)", "nil"},
        {"p:createRevoluteJoint(crate, ground, 0, 1e30)", "nil"},
        {"p:createRevoluteJoint(crate, ground, 0, 0, {lowerAngle = -1/0, enableLimit = true})", "nil"},
        {"p:createPrismaticJoint(crate, ground, 0, 0, 0/0, 1)", "nil"},
        {"p:createPrismaticJoint(crate, ground, 0, 0, 1, 0, {motorSpeed = 0/0})", "nil"},
        {"p:setJointMotorSpeed(joint, 0/0)", "false"},
        {"p:setJointMotorForce(joint, 1/0)", "false"},
    };
    ASSERT_EQ(run(kRestingScene), "");
    // The second box and the revolute joint give the joint cases a live joint, and later checks
    // can see whether it has spread bad values.
    ASSERT_EQ(run("other = p:createEntity({}, 5, 3.9) p:addBoxShape(other, {width = 1, height = 1, density = 1})"
                  " p:activateEntity(other) joint = p:createRevoluteJoint(crate, other, 2.5, 3.9)"
                  " assert(joint)"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        printed.clear();
        // The extra parentheses keep only the first result of the call; the ten steps that follow
        // let any bad value that got through show up.
        ASSERT_EQ(run(std::string("print(tostring((") + c.call + ")))"
                      " for i = 1, 10 do p:update(1/60, 10) end"), "");
        // Two lines: the refusal warning first, then the call's result.
        ASSERT_EQ(printed.size(), 2u);
        EXPECT_EQ(printed[0], kRefused);
        EXPECT_EQ(printed[1], c.result);
        printed.clear();
        // The crate must stay finite (x == x fails for NaN), near (0, 4), touching the ground, and
        // be the first thing a vertical ray at x 0 meets.
        ASSERT_EQ(run(R"(
            local x, y = p:getEntityPosition(crate)
            assert(x == x and y == y and math.abs(x) < 1 and math.abs(y - 4) < 0.2, x .. " " .. y)
            assert(p:getEntityAngle(crate) == p:getEntityAngle(crate))
            assert(p:getEntityCollisionCount(crate) >= 1)
            local hit, hx, hy, nx, ny, ud = p:raycastPoints(0, -10, 0, 10)
            assert(hit and ud == "crate", tostring(ud))
        )"), "");
    }

    // A world built from such numbers does not exist: its methods answer as without a world.
    printed.clear();
    // A NaN gravity or an infinite bound leaves q and r without a world; createEntity then returns
    // -1 and prints nothing more.
    ASSERT_EQ(run("q = Physics(-1000, -1000, 1000, 1000, 0, 0/0) print(tostring(q:createEntity({})))"
                  " r = Physics(-1/0) print(tostring(r:createEntity({})))"), "");
    EXPECT_EQ(printed, (std::vector<std::string>{kRefused, "-1", kRefused, "-1"}));
    // Rays with non-finite ends meet nothing.
    ASSERT_EQ(run("assert(p:raycastPoints(0/0, -10, 0, 10) == false)"
                  " assert(p:raycastDirection(0, -10, 1/0) == false)"), "");
}

// The time steps and iteration counts next to the refused ones still step the world.
TEST_F(LuaPhysics, SmallStepsAndIterationCountsWithinTheBoundsStep) {
    ASSERT_EQ(run(kRestingScene), "");
    ASSERT_EQ(run("other = p:createEntity({}, 5, 3.9) p:addBoxShape(other, {width = 1, height = 1, density = 1})"
                  " p:activateEntity(other) joint = p:createRevoluteJoint(crate, other, 2.5, 3.9)"
                  " assert(joint)"), "");
    printed.clear();
    // 1e-38 * 1e8 is 1e-30 when computed in Lua's double, so it lies within the bounds. Zero steps
    // and zero iterations are accepted, and update with no iteration count uses the default.
    for (const char* step : {"p:update(1e-30, 10)", "p:update(1e-38 * 1e8, 10)", "p:update(0, 10)",
                             "p:update(1/60, 1000)", "p:update(1/60, 0)", "p:update(1/60)"}) {
        SCOPED_TRACE(step);
        // An accepted update returns nothing, which compares equal to nil, while a refused one
        // returns false.
        ASSERT_EQ(run(std::string("assert((") + step + ") == nil) for i = 1, 10 do p:update(1/60, 10) end"
                      " local x, y = p:getEntityPosition(other) assert(x == x and y == y, 'NaN')"),
                  "");
    }
    EXPECT_TRUE(printed.empty());
}

// A finalizer that deletes bodies and joints while a method builds its answer: the answer is
// read from the world before any table is made, so nothing freed is read.
TEST_F(LuaPhysics, FinalizersDeletingBodiesWhileAnswersAreBuiltReadNothingFreed) {
    ASSERT_EQ(run(kRestingScene), "");
    ASSERT_EQ(run(R"(
        other = p:createEntity({}, 5, 3.9)
        p:addBoxShape(other, {width = 1, height = 1, density = 1, userData = "other"})
        p:addCircleShape(other, {radius = 0.5, density = 1, userData = "round"})
        p:activateEntity(other)
        joint = p:createRevoluteJoint(crate, other, 2.5, 3.9)
        for i = 1, 30 do p:update(1/60, 10) end
        -- Each answer below runs the collector at its first allocation; the finalizer that
        -- runs then deletes what the answer is about.
        function deleteDuringNextAllocation(what)
            -- After a full collection with pause 0 the next allocation check runs a whole
            -- cycle (finalizers included); the proxy is garbage by then.
            collectgarbage("setpause", 0)
            collectgarbage("setstepmul", 1000000)
            collectgarbage("collect")
            local proxy = newproxy(true)
            getmetatable(proxy).__gc = function()
                collectgarbage("setpause", 200)
                collectgarbage("setstepmul", 200)
                what()
                deleted = true
            end
        end
    )"), "");
    // Each call builds a table or several results, and so allocates while the data it reports is
    // being deleted.
    const char* const calls[] = {
        "p:getEntityShapes(other)",
        "p:getEntityCollisions(crate)",
        "p:getEntitySensorPoints(crate)",
        "p:getJointData(joint)",
        "p:raycastPoints(2.5, -10, 2.5, 10)",
        "p:getEntityCollision(crate, 1)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // Each pass rebuilds other and its joint when the previous pass deleted them.
        // getEntityPosition returns nothing for a deleted id. crate is recreated at the end
        // because the finalizer deletes it too.
        ASSERT_EQ(run(R"(
            if not p:getEntityPosition(other) then
                other = p:createEntity({}, 5, 3.9)
                p:addBoxShape(other, {width = 1, height = 1, density = 1, userData = "other"})
                p:addCircleShape(other, {radius = 0.5, density = 1, userData = "round"})
                p:activateEntity(other)
                joint = p:createRevoluteJoint(crate, other, 2.5, 3.9)
                for i = 1, 30 do p:update(1/60, 10) end
            end
            deleted = false
            deleteDuringNextAllocation(function()
                p:deleteJoint(joint)
                p:deleteEntity(other)
                p:deleteEntity(crate)
            end)
            local answer = )" + std::string(call) + R"(
            assert(deleted, "the finalizer did not run during the call")
            collectgarbage("setpause", 200)
            collectgarbage("setstepmul", 200)
            crate = p:createEntity({}, 0, 4)
            p:addBoxShape(crate, {width = 1, height = 1, density = 1, userData = "crate"})
            p:activateEntity(crate)
        )"),
                  "");
    }
}

} // namespace
