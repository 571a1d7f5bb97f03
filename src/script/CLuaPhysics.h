#pragma once
// The script class `Physics`: one physics world per value, entities and joints named by the
// world's integer ids. Methods never raise script errors for bad arguments; missing
// arguments and unknown ids give no results (or the failure value the method documents).
#include <memory>

#include <lua.hpp>

#include "physics/CPhysics.h"
#include "script/LuaBinding.h"
#include "script/LuaLibraries.h"

namespace kiln::lua {

class CLuaPhysics {
public:
    static const char className[];
    static const Lunar<CLuaPhysics>::RegType methods[];

    // Physics([lower x -1000], [lower y -1000], [upper x 1000], [upper y 1000], [gravity x 0],
    // [gravity y 0]); sleeping is allowed.
    explicit CLuaPhysics(lua_State* L);
    ~CLuaPhysics();

    box2d::CPhysics* getPhysics() const { return m_physics.get(); }

    int update(lua_State* L);
    int setGravity(lua_State* L);
    int createEntity(lua_State* L);
    int deleteEntity(lua_State* L);
    int addCircleShape(lua_State* L);
    int addBoxShape(lua_State* L);
    int addPolygonShape(lua_State* L);
    int addEdgeShape(lua_State* L);
    int setEntityShapeFilters(lua_State* L);
    int activateEntity(lua_State* L);
    int deactivateEntity(lua_State* L);
    int isEntityActive(lua_State* L);
    int getEntityPosition(lua_State* L);
    int getEntityXForm(lua_State* L);
    int getEntitySpeed(lua_State* L);
    int getEntityAngle(lua_State* L);
    int getEntityAngleSpeed(lua_State* L);
    int getEntityMass(lua_State* L);
    int getEntityShapes(lua_State* L);
    int getEntityCollisions(lua_State* L);
    int getEntityCollisionCount(lua_State* L);
    int getEntityCollision(lua_State* L);
    int getEntitySensorPoints(lua_State* L);
    int getEntitySensorPointCount(lua_State* L);
    int getEntitySensorPoint(lua_State* L);
    int setEntityPosition(lua_State* L);
    int setEntitySpeed(lua_State* L);
    int setEntityAngleSpeed(lua_State* L);
    int applyEntityTorque(lua_State* L);
    int setEntityAngle(lua_State* L);
    int setEntityGravityEnable(lua_State* L);
    int isEntitySleeping(lua_State* L);
    int getEntityFatigue(lua_State* L);
    int wakeUpEntity(lua_State* L);
    int putEntityToSleep(lua_State* L);
    int applyEntityForce(lua_State* L);
    int applyEntityImpulse(lua_State* L);
    int deleteJoint(lua_State* L);
    int createDistanceJoint(lua_State* L);
    int createRevoluteJoint(lua_State* L);
    int createPrismaticJoint(lua_State* L);
    int getJointData(lua_State* L);
    int setJointMotorEnabled(lua_State* L);
    int setJointLimitEnabled(lua_State* L);
    int setJointMotorForce(lua_State* L);
    int setJointMotorSpeed(lua_State* L);
    int getCurrentJointMotorSpeed(lua_State* L);
    int raycastDirection(lua_State* L);
    int raycastPoints(lua_State* L);

private:
    box2d::CPhysicsEntity* entityArg(lua_State* L, int index) const;
    b2Body* bodyArg(lua_State* L, int index) const;
    b2Joint* jointArg(lua_State* L, int index) const;
    // ownKeys: the shape kind's own keys ("x y radius"), named with the common ones when the
    // table holds a key that is neither (a warning; the key is ignored as before).
    int addShape(lua_State* L, box2d::CPhysicsEntity* entity, box2d::b2ShapeDef& def,
                 int shapeTable, const char* ownKeys);
    int contactList(lua_State* L, bool sensors);
    int contactCount(lua_State* L, bool sensors);
    int contactAt(lua_State* L, bool sensors);
    int rayCast(lua_State* L, const b2Vec2& p1, const b2Vec2& p2, int solidIndex);

    std::unique_ptr<box2d::CPhysics> m_physics;
};

// Registers the class `Physics`.
class CLuaBox2dLibrary : public ILuaLibrary {
public:
    explicit CLuaBox2dLibrary(lua_State* L);
};

} // namespace kiln::lua
