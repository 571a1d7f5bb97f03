/*
 * Exposes a Box2D world to scripts as the class "Physics". The constructor builds one CPhysics
 * world from six numbers, and every registered method looks up bodies, fixtures and joints by
 * integer id and then reads, changes or creates them. Script numbers pass through a CNumberGate
 * first: any value that is not finite or is past its bound fails the whole call, which then
 * changes nothing and, through refuseNumbers, answers false, -1 or nil. When the constructor
 * refuses its numbers, m_physics stays empty, so the lookups return null and methods fall back to
 * their no-entity answers. Methods that answer with tables or strings copy what they need out of
 * the world before pushing anything onto the Lua stack.
 */
#include "script/CLuaPhysics.h"

#include "script/ScriptWarnings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kiln::lua {

using box2d::CPhysics;
using box2d::CPhysicsEntity;
using box2d::SContactRecord;
using box2d::SContactView;

namespace {

// Argument readers that never raise: scripts get "no result" for bad calls, not errors.
int32_t idArg(lua_State* L, int index) {
    // The integer is cut to int32_t by static_cast. lua_tointeger gives 0 for a value it cannot
    // convert, so such an id looks up entity or joint 0.
    expectNumber(L, index);
    return static_cast<int32_t>(lua_tointeger(L, index));
}

// Counts stack slots, so a trailing nil still counts: f(id, nil) passes hasArgs(L, 2).
bool hasArgs(lua_State* L, int n) { return lua_gettop(L) >= n; }

// Box2D computes in single precision. One NaN or infinity that reaches a body spreads through
// the contacts to every body of the world, and coordinates or sizes far beyond any game's scale
// overflow the products Box2D forms from them (areas, inertia, squared lengths). Script numbers
// are therefore checked before they enter the world, against one of two bounds:
constexpr double kMaxLength = 1.0e7;  // positions, sizes, angles, anchors, limits, world box, shape properties, time step
// Both bounds are inclusive because take tests fabs(v) <= limit. A length of 1.0e7 passes and
// 1.00001e7 is refused.
constexpr double kMaxAmount = 1.0e15; // speeds, forces, impulses, torques, gravity, motor values

// update refuses a nonzero step whose magnitude is below this. For example, dt = 1e-31 is refused
// and dt = 0 is accepted.
constexpr double kMinStep = 1.0e-30;    // shortest time step other than 0
// Used as the bound for update's second argument, so 1000 iterations pass and 1001 are refused.
// update refuses negative counts separately.
constexpr double kMaxIterations = 1000; // solver iterations of one step

// Printed both by the constructor, which has no value to return, and by refuseNumbers.
const char kRefusedNumber[] = "Physics refused a number that is not finite or too large";

// Reads numbers for one call and remembers whether any of them was out of bounds; the caller
// refuses the whole call then (nothing of it reaches the world).
class CNumberGate {
public:
    // An absent or nil argument yields def without any check. Any other value goes through
    // lua_tonumber, which gives 0 for a value it cannot convert, and then through take.
    float arg(lua_State* L, int index, double limit, float def = 0.0f) {
        expectNumber(L, index);
        return lua_isnoneornil(L, index) ? def : take(lua_tonumber(L, index), limit);
    }
    // A table value (the key just below it on the stack, as forEachField leaves them).
    float field(lua_State* L, int valueIndex, double limit) {
        // forEachField puts the value on top of the stack with its key directly below it, which is
        // why valueIndex - 1 is the key. A value that is not a number is reported here, then
        // counts as 0 and still passes the gate.
        if (!lua_isnumber(L, valueIndex) && lua_type(L, valueIndex - 1) == LUA_TSTRING)
            warnScript(L, "the table's %s is a %s, a number was expected (it counts as 0)",
                       lua_tostring(L, valueIndex - 1), luaL_typename(L, valueIndex));
        return take(lua_tonumber(L, valueIndex), limit);
    }
    // The negated test also catches NaN, because every comparison with NaN is false. A refused
    // value comes back as 0 so the caller can finish reading its arguments before checking ok().
    float take(double v, double limit) {
        if (!(std::isfinite(v) && std::fabs(v) <= limit)) {
            m_ok = false;
            return 0.0f;
        }
        return static_cast<float>(v);
    }
    bool ok() const { return m_ok; }

private:
    // Once false it stays false, so each call uses a fresh gate and checks it once after all of
    // its reads.
    bool m_ok = true;
};

// Prints the refusal through the script's print and returns the given failure value.
int refuseNumbers(lua_State* L, int failure) {
    printToScript(L, kRefusedNumber);
    // failure picks the answer by Lua type tag: LUA_TBOOLEAN pushes false, LUA_TNUMBER pushes -1,
    // and any other tag pushes nil. Exactly one value is always returned.
    if (failure == LUA_TBOOLEAN)
        lua_pushboolean(L, 0);
    else if (failure == LUA_TNUMBER)
        lua_pushinteger(L, -1);
    else
        lua_pushnil(L);
    return 1;
}

// Sets key on the table just below the pushed number, so the table must be on top of the stack
// when this is called.
void setField(lua_State* L, const char* key, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// Calls fn(key, valueIndex) for every string key of the table at index, in the script's
// table iteration order. Keys of other types are skipped.
template <class Fn>
void forEachField(lua_State* L, int index, Fn&& fn) {
    if (!lua_istable(L, index))
        return;
    // The index is made absolute because lua_next and the pushes below shift relative positions.
    // For example, -1 with 3 values on the stack becomes 3.
    index = index > 0 ? index : lua_gettop(L) + index + 1;
    lua_pushnil(L);
    // lua_next pops the key and pushes the next key and its value. Popping only the value leaves
    // the key on the stack for the next round.
    while (lua_next(L, index)) {
        // The key's type is checked before lua_tostring, because converting a numeric key in place
        // would confuse lua_next. Numeric keys are therefore never passed to fn.
        if (lua_type(L, -2) == LUA_TSTRING)
            fn(lua_tostring(L, -2), lua_gettop(L));
        lua_pop(L, 1);
    }
}

// Follows Lua truthiness: only nil and false give false, so a value of 0 counts as true.
bool fieldBool(lua_State* L, int v) { return lua_toboolean(L, v) != 0; }

// Reads the fixture keys every shape table accepts. Returns true when the key was one of
// them; userData receives the user-data text when present.
bool readShapeProperty(lua_State* L, const char* key, int v, b2FixtureDef& def,
                       std::string& userData, bool& hasUserData, CNumberGate& gate) {
    // The filter values are cast to 16 bits, which wraps them. For example, filterCategory 0x10001
    // becomes categoryBits 1. Non-number filter values give 0.
    if (!std::strcmp(key, "density"))
        def.density = gate.field(L, v, kMaxLength);
    else if (!std::strcmp(key, "friction"))
        def.friction = gate.field(L, v, kMaxLength);
    else if (!std::strcmp(key, "restitution"))
        def.restitution = gate.field(L, v, kMaxLength);
    else if (!std::strcmp(key, "isSensor"))
        def.isSensor = fieldBool(L, v);
    else if (!std::strcmp(key, "filterCategory"))
        def.filter.categoryBits = static_cast<uint16_t>(lua_tointeger(L, v));
    else if (!std::strcmp(key, "filterMask"))
        def.filter.maskBits = static_cast<uint16_t>(lua_tointeger(L, v));
    else if (!std::strcmp(key, "filterGroup"))
        def.filter.groupIndex = static_cast<int16_t>(lua_tointeger(L, v));
    else if (!std::strcmp(key, "userData")) {
        // Values of other types are ignored without a warning and leave hasUserData false.
        // Converting a number value in place with lua_tolstring does not disturb the traversal,
        // since only the key matters to lua_next.
        if (lua_type(L, v) == LUA_TSTRING || lua_type(L, v) == LUA_TNUMBER) {
            size_t len = 0;
            const char* s = lua_tolstring(L, v, &len);
            // The fixture keeps a C string; text after an embedded zero could never be
            // reported back, so it is not kept either.
            userData.assign(s, std::strlen(s) < len ? std::strlen(s) : len);
            hasUserData = true;
        }
    } else
        return false;
    // A recognised key returns true even when its value was ignored, as with a table given for
    // userData, so addShape does not warn about it.
    return true;
}

// Joint limits: a lower limit above 0 and an upper limit below 0 become 0 (so does NaN).
float nonPositive(float v) { return v <= 0.0f ? v : 0.0f; }
float nonNegative(float v) { return v >= 0.0f ? v : 0.0f; }

// Used to pad a ray-cast miss out to the same seven results that a hit returns.
void pushNils(lua_State* L, int n) {
    for (int i = 0; i < n; ++i)
        lua_pushnil(L);
}

// Reads up to kMax numbers of a table in iteration order into out and returns how many
// values the table holds in all; only the first kMax are stored.
template <int kMax>
int readCoordinates(lua_State* L, int index, float (&out)[kMax], CNumberGate& gate) {
    // index must be absolute, because lua_next is called with it while values are pushed. Values
    // past kMax are counted but neither read nor gated: a 10-entry table with kMax 8 returns 10
    // and fills out[0..7]. A value that is not a number is stored as 0.
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (count < kMax)
            out[count] = gate.take(lua_tonumber(L, -1), kMaxLength);
        ++count;
        lua_pop(L, 1);
    }
    return count;
}

} // namespace

// The name under which Lunar registers this class (see CLuaBox2dLibrary below).
const char CLuaPhysics::className[] = "Physics";

// The arguments are lowerX, lowerY, upperX, upperY, gravityX and gravityY. Absent ones default to
// a box from -1000 to 1000 on both axes and to zero gravity.
CLuaPhysics::CLuaPhysics(lua_State* L) {
    CNumberGate gate;
    const float lowerX = gate.arg(L, 1, kMaxLength, -1000.0f), lowerY = gate.arg(L, 2, kMaxLength, -1000.0f);
    const float upperX = gate.arg(L, 3, kMaxLength, 1000.0f), upperY = gate.arg(L, 4, kMaxLength, 1000.0f);
    const float gravityX = gate.arg(L, 5, kMaxAmount), gravityY = gate.arg(L, 6, kMaxAmount);
    // A world built from such numbers would be poisoned from its first step: there is none,
    // and every method answers as it does without a world.
    if (!gate.ok()) {
        printToScript(L, kRefusedNumber);
        return;
    }
    // The world is created only when all six numbers passed the gate.
    m_physics = std::make_unique<CPhysics>(lowerX, lowerY, upperX, upperY, gravityX, gravityY, true);
}

CLuaPhysics::~CLuaPhysics() = default;

// Returns null when there is no world or when the id argument is absent or nil. Otherwise it
// returns whatever getEntity answers for the id.
CPhysicsEntity* CLuaPhysics::entityArg(lua_State* L, int index) const {
    if (!m_physics || lua_isnoneornil(L, index))
        return nullptr;
    return m_physics->getEntity(idArg(L, index));
}

b2Body* CLuaPhysics::bodyArg(lua_State* L, int index) const {
    CPhysicsEntity* e = entityArg(L, index);
    return e ? e->getBody() : nullptr;
}

// Works like entityArg, but looks up joint ids.
b2Joint* CLuaPhysics::jointArg(lua_State* L, int index) const {
    if (!m_physics || lua_isnoneornil(L, index))
        return nullptr;
    return m_physics->getJoint(idArg(L, index));
}

// ---- world ----

int CLuaPhysics::update(lua_State* L) {
    if (!m_physics)
        return 0;
    CNumberGate gate;
    // When the step is absent it defaults to 0.01. A nonzero step below kMinStep is forced to fail
    // through take(NAN, 0), so dt = 1e-31 is refused and dt = 0 is stepped.
    float dt = gate.arg(L, 1, kMaxLength, 0.01f);
    // Box2D divides by the step: a step whose reciprocal overflows a float poisons every joint
    // for good. The iterations bound the solver's loops, so they bound the time a step takes.
    if (dt != 0.0f && std::fabs(dt) < kMinStep)
        gate.take(NAN, 0);
    // Defaults to 10. The float is truncated when cast to int below, so 2.9 runs 2 iterations.
    const float iterations = gate.arg(L, 2, kMaxIterations, 10.0f);
    if (!gate.ok() || iterations < 0.0f)
        return refuseNumbers(L, LUA_TBOOLEAN);
    m_physics->step(dt, static_cast<int>(iterations));
    return 0;
}

int CLuaPhysics::setGravity(lua_State* L) {
    if (!hasArgs(L, 2) || !m_physics)
        return 0;
    CNumberGate gate;
    b2Vec2 gravity(gate.arg(L, 1, kMaxAmount), gate.arg(L, 2, kMaxAmount));
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    b2World* w = m_physics->getWorld();
    w->SetGravity(gravity);
    // Every body is woken, because Box2D does not integrate sleeping bodies, which would otherwise
    // keep resting under the old gravity.
    for (b2Body* b = w->GetBodyList(); b; b = b->GetNext())
        b->SetAwake(true);
    return 0;
}

// ---- entities ----

int CLuaPhysics::createEntity(lua_State* L) {
    // With no arguments or no world, the call answers -1 silently. Only an argument 1 that is not
    // a table produces a warning.
    if (!hasArgs(L, 1) || !m_physics || !lua_istable(L, 1)) {
        if (hasArgs(L, 1) && !lua_istable(L, 1))
            warnScript(L, "argument 1 is a %s, a table of body properties was expected ({} for none); -1",
                       luaL_typename(L, 1));
        lua_pushinteger(L, -1);
        return 1;
    }
    b2BodyDef def; // static until activateEntity gives it mass
    CNumberGate gate;
    // The position comes from arguments 2 and 3, each defaulting to 0. Unknown keys in the table
    // are ignored here without a warning, unlike in the shape tables.
    def.position.Set(gate.arg(L, 2, kMaxLength), gate.arg(L, 3, kMaxLength));
    forEachField(L, 1, [&](const char* key, int v) {
        if (!std::strcmp(key, "linearDamping"))
            def.linearDamping = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "angularDamping"))
            def.angularDamping = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "fixedRotation"))
            def.fixedRotation = fieldBool(L, v);
        else if (!std::strcmp(key, "isBullet"))
            def.bullet = fieldBool(L, v);
        else if (!std::strcmp(key, "allowSleep"))
            def.allowSleep = fieldBool(L, v);
    });
    // The same -1 as a failed creation, so scripts test a single value.
    if (!gate.ok())
        return refuseNumbers(L, LUA_TNUMBER);
    int32_t id = m_physics->createEntity(def);
    // The warning compares against the largest int16_t. filterGroup is stored as int16_t, so an id
    // above it no longer fits a group. The id is still returned.
    if (id > 32767)
        printToScript(L, "Warning, entity id is too big for collision groups! Too many entities!");
    lua_pushinteger(L, id);
    return 1;
}

int CLuaPhysics::deleteEntity(lua_State* L) {
    // Returns nothing in every case. What an unknown id does is up to CPhysics::deleteEntity.
    if (hasArgs(L, 1) && m_physics)
        m_physics->deleteEntity(idArg(L, 1));
    return 0;
}

// Shared tail of the four add*Shape methods. def already holds the geometry, and this pass walks
// the same table again for the fixture keys. Keys that are neither fixture keys nor in ownKeys
// produce a warning.
int CLuaPhysics::addShape(lua_State* L, CPhysicsEntity* entity, box2d::b2ShapeDef& def,
                          int shapeTable, const char* ownKeys) {
    std::string userData;
    bool hasUserData = false;
    CNumberGate gate;
    // Padding with spaces makes the search match whole words only. For the circle's " x y radius
    // ", the key "x" matches as " x ", while "rad" finds no " rad " and is reported.
    const std::string own = std::string(" ") + ownKeys + " ";
    forEachField(L, shapeTable, [&](const char* key, int v) {
        if (!readShapeProperty(L, key, v, def, userData, hasUserData, gate) &&
            own.find(std::string(" ") + key + " ") == std::string::npos)
            warnScript(L,
                       "the shape table has the unknown key \"%s\", which is ignored (keys here: %sdensity, "
                       "friction, restitution, isSensor, filterCategory, filterMask, filterGroup, userData)",
                       key, *ownKeys ? (std::string(ownKeys) + " ").c_str() : "");
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    // The answer is true only when addFixture returns a fixture. User data is passed as a C
    // string, or as null when the table had none.
    b2Fixture* f = m_physics->addFixture(entity, def, hasUserData ? userData.c_str() : nullptr);
    lua_pushboolean(L, f != nullptr);
    return 1;
}

// With fewer than two arguments it returns nothing. An unknown entity or a non-table argument 2
// answers false.
int CLuaPhysics::addCircleShape(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e || !lua_istable(L, 2)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    box2d::b2CircleDef def;
    CNumberGate gate;
    forEachField(L, 2, [&](const char* key, int v) {
        if (!std::strcmp(key, "x"))
            def.circle.m_p.x = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "y"))
            def.circle.m_p.y = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "radius"))
            def.circle.m_radius = gate.field(L, v, kMaxLength);
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    return addShape(L, e, def, 2, "x y radius");
}

int CLuaPhysics::addBoxShape(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e || !lua_istable(L, 2)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The defaults give a 1 by 1 box centred on the body origin with no rotation.
    float x = 0, y = 0, w = 1, h = 1, angle = 0;
    CNumberGate gate;
    forEachField(L, 2, [&](const char* key, int v) {
        if (!std::strcmp(key, "x"))
            x = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "y"))
            y = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "width"))
            w = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "height"))
            h = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "angle"))
            angle = gate.field(L, v, kMaxLength);
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    box2d::b2PolygonDef def;
    // SetAsBox takes half extents, so width 4 and height 2 become 2 and 1 around the point (x, y).
    def.SetAsBox(w * 0.5f, h * 0.5f, b2Vec2(x, y), angle);
    return addShape(L, e, def, 2, "x y width height angle");
}

int CLuaPhysics::addPolygonShape(lua_State* L) {
    if (!hasArgs(L, 4))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e || !lua_istable(L, 2) || !lua_istable(L, 3) || !lua_istable(L, 4)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    constexpr int kMax = b2_maxPolygonVertices;
    float xs[kMax], ys[kMax];
    // Both tables are counted in full but at most kMax values are stored: a longer outline is
    // rejected below, and never written past the vertex storage.
    CNumberGate gate;
    // Argument 3 holds the x values and argument 4 the y values. Table 2 carries only the fixture
    // keys, which addShape reads.
    int nx = readCoordinates(L, 3, xs, gate);
    int ny = readCoordinates(L, 4, ys, gate);
    auto fail = [&](const char* message) {
        printToScript(L, message);
        lua_pushboolean(L, 0);
        return 1;
    };
    // The checks run in order: counts first, then the vertex count, then the gate. A mismatched
    // call therefore reports the mismatch even when its numbers are bad.
    if (nx != ny)
        return fail("X and Y counts mis-match");
    const int n = nx;
    // For example, two points fail with "Illegal polygon vertex count", and so do more points than
    // kMax.
    if (n < 3 || n > kMax)
        return fail("Illegal polygon vertex count");
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);

    b2Vec2 v[kMax], normals[kMax];
    for (int i = 0; i < n; ++i)
        v[i].Set(xs[i], ys[i]);
    // Edge i runs from vertex i to vertex i + 1, the last one closing back to vertex 0.
    for (int i = 0; i < n; ++i) {
        b2Vec2 d = v[(i + 1) % n] - v[i];
        // The negated comparison rejects an edge whose squared length is not above the threshold,
        // for example two equal consecutive vertices.
        if (!(d.LengthSquared() > 1.4210855e-14f))
            return fail("Polygon vertices are too close");
        // (d.y, -d.x) turns the edge clockwise, which points outward for a counter-clockwise
        // outline. The edge (0,0) to (1,0) gets the normal (0,-1).
        normals[i].Set(d.y, -d.x);
        normals[i].Normalize();
    }
    // Every vertex other than the edge's own two must lie more than 0.005 behind each edge's
    // normal. In the square (0,0),(1,0),(1,1),(0,1), the vertex (1,1) against edge 0 gives
    // dot((1,1),(0,-1)) = -1, which passes. Listing the same square clockwise fails here as "not
    // convex".
    for (int i = 0; i < n; ++i) {
        for (int m = 0; m < n; ++m) {
            if (m == i || m == (i + 1) % n)
                continue;
            if (!(b2Dot(v[m] - v[i], normals[i]) < -0.005f))
                return fail("Polygon is not convex");
        }
    }
    for (int i = 0; i < n - 1; ++i) {
        // The cross product of consecutive unit normals is the sine of the turn at their shared
        // vertex. For the square, normals (0,-1) and (1,0) give 1, an angle of about 1.57, so no
        // warning is printed.
        float cross = b2Cross(normals[i], normals[i + 1]);
        float angle = std::asin(b2Clamp(cross, -1.0f, 1.0f));
        if (angle <= 0.005f) {
            // Only a warning: the outline is convex, its corners are merely very flat.
            printToScript(L, "Polygon is not counter-clockwise");
            break;
        }
    }
    box2d::b2PolygonDef def;
    // When SetVertices returns false, the call answers false without a message.
    if (!def.SetVertices(v, n)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The empty key list means the polygon table takes only the fixture keys.
    return addShape(L, e, def, 2, "");
}

int CLuaPhysics::addEdgeShape(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e || !lua_istable(L, 2)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Both ends default to the body origin.
    b2Vec2 a(0, 0), b(0, 0);
    CNumberGate gate;
    forEachField(L, 2, [&](const char* key, int v) {
        if (!std::strcmp(key, "startX"))
            a.x = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "startY"))
            a.y = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "endX"))
            b.x = gate.field(L, v, kMaxLength);
        else if (!std::strcmp(key, "endY"))
            b.y = gate.field(L, v, kMaxLength);
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    box2d::b2EdgeDef def;
    def.SetVertices(a, b);
    return addShape(L, e, def, 2, "startX startY endX endY");
}

int CLuaPhysics::setEntityShapeFilters(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const int t = lua_type(L, 2);
    // A number in argument 2 is converted to text, so 3 selects fixtures whose user data is "3".
    // Any other type, including nil, selects every fixture.
    const char* only = t == LUA_TSTRING || t == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr;
    b2Filter filter;
    // Missing arguments 3 to 5 give 0 through lua_tointeger, so the values are cut to 16 bits just
    // as in readShapeProperty.
    filter.categoryBits = static_cast<uint16_t>(lua_tointeger(L, 3));
    filter.maskBits = static_cast<uint16_t>(lua_tointeger(L, 4));
    filter.groupIndex = static_cast<int16_t>(lua_tointeger(L, 5));
    for (b2Fixture* f = e->getBody()->GetFixtureList(); f; f = f->GetNext()) {
        if (only) {
            const char* ud = CPhysics::getUserData(f);
            if (!ud || std::strcmp(ud, only) != 0)
                continue;
        }
        f->SetFilterData(filter);
        m_physics->refilter(f);
    }
    // The answer is true whenever the entity exists, even if no fixture matched.
    lua_pushboolean(L, 1);
    return 1;
}

int CLuaPhysics::activateEntity(lua_State* L) {
    if (b2Body* b = bodyArg(L, 1))
        box2d::setMassFromShapes(b);
    return 0;
}

int CLuaPhysics::deactivateEntity(lua_State* L) {
    if (b2Body* b = bodyArg(L, 1))
        box2d::clearMass(b);
    return 0;
}

int CLuaPhysics::isEntityActive(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    // Counts as active when Box2D reports a positive mass or a positive rotational inertia.
    lua_pushboolean(L, b && (b->GetMass() > 0.0f || b->GetInertia() > 0.0f));
    return 1;
}

int CLuaPhysics::getEntityPosition(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushnumber(L, b->GetPosition().x);
    lua_pushnumber(L, b->GetPosition().y);
    return 2;
}

// Returns the position followed by both columns of the rotation matrix. At an angle of pi/2 (cos
// 0, sin 1), this gives x, y, 0, 1, -1, 0.
int CLuaPhysics::getEntityXForm(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    const b2Transform& xf = b->GetTransform();
    lua_pushnumber(L, xf.p.x);
    lua_pushnumber(L, xf.p.y);
    lua_pushnumber(L, xf.q.c); // first column (cos, sin)
    lua_pushnumber(L, xf.q.s);
    lua_pushnumber(L, -xf.q.s); // second column (-sin, cos)
    lua_pushnumber(L, xf.q.c);
    return 6;
}

int CLuaPhysics::getEntitySpeed(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushnumber(L, b->GetLinearVelocity().x);
    lua_pushnumber(L, b->GetLinearVelocity().y);
    return 2;
}

int CLuaPhysics::getEntityAngle(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushnumber(L, b->GetAngle());
    return 1;
}

int CLuaPhysics::getEntityAngleSpeed(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushnumber(L, b->GetAngularVelocity());
    return 1;
}

int CLuaPhysics::getEntityMass(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushnumber(L, b->GetMass());
    return 1;
}

// The methods that answer with tables read everything from the world first and build the
// tables afterwards: building them allocates, an allocation may run the collector, and a
// finalizer may delete bodies, joints or fixtures (or the world) meanwhile.
namespace {
// circle marks circles, and a radius of -1 marks shapes that are neither circles nor polygons.
// Only polygons fill points.
struct SShapeValues {
    bool circle;
    float x, y, radius;
    std::vector<b2Vec2> points;
};
} // namespace

// Builds one table per fixture, in fixture-list order. Circles give a world-space centre and
// radius. Polygons give xCoordinates and yCoordinates in world space.
int CLuaPhysics::getEntityShapes(lua_State* L) {
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    std::vector<SShapeValues> shapes;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* s = f->GetShape();
        if (s->GetType() == b2Shape::e_circle) {
            const auto* c = static_cast<const b2CircleShape*>(s);
            const b2Vec2 p = b->GetWorldPoint(c->m_p);
            shapes.push_back({true, p.x, p.y, c->m_radius, {}});
        } else if (s->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(s);
            SShapeValues v{false, 0, 0, 0, {}};
            for (int i = 0; i < poly->m_count; ++i)
                v.points.push_back(b->GetWorldPoint(poly->m_vertices[i]));
            shapes.push_back(std::move(v));
        } else {
            shapes.push_back({false, 0, 0, -1, {}}); // an empty table, as before
        }
    }
    lua_createtable(L, static_cast<int>(shapes.size()), 0);
    int n = 0;
    for (const SShapeValues& v : shapes) {
        lua_newtable(L);
        if (v.circle) {
            lua_pushstring(L, "circle");
            lua_setfield(L, -2, "type");
            setField(L, "x", v.x);
            setField(L, "y", v.y);
            setField(L, "radius", v.radius);
        } else if (v.radius >= 0) {
            const int count = static_cast<int>(v.points.size());
            lua_pushstring(L, "polygon");
            lua_setfield(L, -2, "type");
            lua_createtable(L, count, 0);
            lua_createtable(L, count, 0);
            for (int i = 0; i < count; ++i) {
                lua_pushnumber(L, v.points[static_cast<size_t>(i)].x);
                lua_rawseti(L, -3, i + 1);
                lua_pushnumber(L, v.points[static_cast<size_t>(i)].y);
                lua_rawseti(L, -2, i + 1);
            }
            // The stack here is shape, xs, ys: the y table is set first from the top, then the x
            // table, now on top, follows.
            lua_setfield(L, -3, "yCoordinates");
            lua_setfield(L, -2, "xCoordinates");
        }
        // Stores the shape table in the result list, indexed from 1.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// ---- contacts ----

namespace {

// A contact as read from the world, its user data copied: the fixture may be gone by the time
// the table is built.
struct SContactValues {
    SContactView view;
    bool hasUserData;
    std::string userData;
};

// The text is copied while the fixture still exists. The view's pointer is not used after this.
SContactValues copyContact(const SContactView& c) {
    return {c, c.otherUserData != nullptr, c.otherUserData ? std::string(c.otherUserData) : std::string()};
}

// The userData key is left out when the fixture had none. Seven fields are preallocated: x, y, nx,
// ny, id, userData and impulse.
void pushContactTable(lua_State* L, const SContactValues& v) {
    const SContactView& c = v.view;
    lua_createtable(L, 0, 7);
    setField(L, "x", c.point.x);
    setField(L, "y", c.point.y);
    setField(L, "nx", c.normal.x);
    setField(L, "ny", c.normal.y);
    setField(L, "id", c.otherId);
    if (v.hasUserData) {
        lua_pushlstring(L, v.userData.data(), v.userData.size());
        lua_setfield(L, -2, "userData");
    }
    setField(L, "impulse", c.impulse);
}

// sensors chooses which kind of record is counted: sensor points when true, collisions otherwise.
bool counts(const SContactRecord* r, bool sensors) {
    return sensors ? r->isSensorPoint() : r->isCollision();
}

} // namespace

int CLuaPhysics::contactList(lua_State* L, bool sensors) {
    if (!hasArgs(L, 1))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    // An entity with no records answers nothing. One whose records exist but do not match sensors
    // answers an empty table.
    if (!e || e->getContacts().empty())
        return 0;
    std::vector<SContactValues> contacts;
    for (SContactRecord* r : e->getContacts())
        if (counts(r, sensors))
            contacts.push_back(copyContact(e->view(*r)));
    lua_createtable(L, static_cast<int>(contacts.size()), 0);
    int n = 0;
    for (const SContactValues& c : contacts) {
        pushContactTable(L, c);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int CLuaPhysics::contactCount(lua_State* L, bool sensors) {
    if (!hasArgs(L, 1))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e)
        return 0;
    // The answer is 0 when nothing matches. Only an unknown entity answers nothing.
    int n = 0;
    for (SContactRecord* r : e->getContacts())
        n += counts(r, sensors) ? 1 : 0;
    lua_pushinteger(L, n);
    return 1;
}

int CLuaPhysics::contactAt(lua_State* L, bool sensors) {
    if (!hasArgs(L, 2))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e)
        return 0;
    lua_Integer want = lua_tointeger(L, 2);
    lua_Integer k = 0;
    for (SContactRecord* r : e->getContacts()) {
        // The index is 1-based and counts only matching records, because ++k is skipped by the
        // short-circuit otherwise. With the records collision, sensor, collision and want 2, the
        // third record is chosen. want <= 0 or past the end answers nothing.
        if (!counts(r, sensors) || ++k != want)
            continue;
        const SContactValues v = copyContact(e->view(*r));
        const SContactView& c = v.view;
        lua_pushnumber(L, c.point.x);
        lua_pushnumber(L, c.point.y);
        lua_pushnumber(L, c.normal.x);
        lua_pushnumber(L, c.normal.y);
        lua_pushinteger(L, c.otherId);
        if (v.hasUserData)
            lua_pushlstring(L, v.userData.data(), v.userData.size());
        else
            lua_pushnil(L);
        lua_pushnumber(L, c.impulse);
        return 7;
    }
    return 0;
}

// These six wrappers differ only in whether collisions or sensor points are counted.
int CLuaPhysics::getEntityCollisions(lua_State* L) { return contactList(L, false); }
int CLuaPhysics::getEntityCollisionCount(lua_State* L) { return contactCount(L, false); }
int CLuaPhysics::getEntityCollision(lua_State* L) { return contactAt(L, false); }
int CLuaPhysics::getEntitySensorPoints(lua_State* L) { return contactList(L, true); }
int CLuaPhysics::getEntitySensorPointCount(lua_State* L) { return contactCount(L, true); }
int CLuaPhysics::getEntitySensorPoint(lua_State* L) { return contactAt(L, true); }

// ---- motion ----

int CLuaPhysics::setEntityPosition(lua_State* L) {
    if (!hasArgs(L, 3))
        return 0;
    CNumberGate gate;
    b2Vec2 position(gate.arg(L, 2, kMaxLength), gate.arg(L, 3, kMaxLength));
    // A refusal answers false before the entity is looked up. Valid numbers for an unknown entity
    // answer nothing.
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (CPhysicsEntity* e = entityArg(L, 1))
        m_physics->setEntityTransform(e, position, e->getBody()->GetAngle());
    return 0;
}

int CLuaPhysics::setEntitySpeed(lua_State* L) {
    if (!hasArgs(L, 3))
        return 0;
    CNumberGate gate;
    b2Vec2 speed(gate.arg(L, 2, kMaxAmount), gate.arg(L, 3, kMaxAmount));
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (b2Body* b = bodyArg(L, 1)) {
        // The body is woken after the speed is set.
        b->SetLinearVelocity(speed);
        b->SetAwake(true);
    }
    return 0;
}

int CLuaPhysics::setEntityAngleSpeed(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CNumberGate gate;
    float speed = gate.arg(L, 2, kMaxAmount);
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (b2Body* b = bodyArg(L, 1)) {
        b->SetAngularVelocity(speed);
        b->SetAwake(true);
    }
    return 0;
}

int CLuaPhysics::applyEntityTorque(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CNumberGate gate;
    float torque = gate.arg(L, 2, kMaxAmount);
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    // The true argument wakes the body as the torque is applied.
    if (b2Body* b = bodyArg(L, 1))
        b->ApplyTorque(torque, true);
    return 0;
}

int CLuaPhysics::setEntityAngle(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    CNumberGate gate;
    float angle = gate.arg(L, 2, kMaxLength);
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (CPhysicsEntity* e = entityArg(L, 1))
        m_physics->setEntityTransform(e, e->getBody()->GetPosition(), angle);
    return 0;
}

int CLuaPhysics::setEntityGravityEnable(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    if (b2Body* b = bodyArg(L, 1)) {
        // Any truthy argument gives full gravity and false or nil gives none. Intermediate scales
        // cannot be set here.
        b->SetGravityScale(lua_toboolean(L, 2) ? 1.0f : 0.0f);
        b->SetAwake(true);
    }
    return 0;
}

int CLuaPhysics::isEntitySleeping(lua_State* L) {
    if (!hasArgs(L, 1))
        return 0;
    b2Body* b = bodyArg(L, 1);
    if (!b)
        return 0;
    lua_pushboolean(L, !b->IsAwake());
    return 1;
}

int CLuaPhysics::getEntityFatigue(lua_State* L) {
    if (!hasArgs(L, 1))
        return 0;
    CPhysicsEntity* e = entityArg(L, 1);
    if (!e)
        return 0;
    lua_pushnumber(L, e->getFatigue());
    return 1;
}

int CLuaPhysics::wakeUpEntity(lua_State* L) {
    if (b2Body* b = bodyArg(L, 1))
        b->SetAwake(true);
    return 0;
}

int CLuaPhysics::putEntityToSleep(lua_State* L) {
    // Box2D zeroes the velocities and the accumulated force and torque when a body sleeps.
    if (b2Body* b = bodyArg(L, 1))
        b->SetAwake(false);
    return 0;
}

int CLuaPhysics::applyEntityForce(lua_State* L) {
    if (!hasArgs(L, 5))
        return 0;
    CNumberGate gate;
    // The arguments are id, point x, point y, force x and force y, and all five must be present.
    // Box2D takes the point in world coordinates, so a point off the centre of mass also adds
    // torque.
    b2Vec2 point(gate.arg(L, 2, kMaxLength), gate.arg(L, 3, kMaxLength));
    b2Vec2 force(gate.arg(L, 4, kMaxAmount), gate.arg(L, 5, kMaxAmount));
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (b2Body* b = bodyArg(L, 1))
        b->ApplyForce(force, point, true);
    return 0;
}

int CLuaPhysics::applyEntityImpulse(lua_State* L) {
    if (!hasArgs(L, 5))
        return 0;
    CNumberGate gate;
    b2Vec2 point(gate.arg(L, 2, kMaxLength), gate.arg(L, 3, kMaxLength));
    b2Vec2 impulse(gate.arg(L, 4, kMaxAmount), gate.arg(L, 5, kMaxAmount));
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (b2Body* b = bodyArg(L, 1))
        b->ApplyLinearImpulse(impulse, point, true);
    return 0;
}

// ---- joints ----

namespace {

// A negative id from createJoint becomes nil, matching the other joint-creation failures.
int pushJointId(lua_State* L, int32_t id) {
    if (id < 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, id);
    return 1;
}

// Both bodies are woken so a sleeping pair responds to the motor or limit just changed.
void wakeBodies(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

} // namespace

int CLuaPhysics::deleteJoint(lua_State* L) {
    if (hasArgs(L, 1) && m_physics)
        m_physics->deleteJoint(idArg(L, 1));
    return 0;
}

int CLuaPhysics::createDistanceJoint(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Body* a = bodyArg(L, 1);
    b2Body* b = bodyArg(L, 2);
    if (!a || !b) {
        lua_pushnil(L);
        return 1;
    }
    CNumberGate gate;
    // The anchors are world points and default to (-1,0) and (1,0). The rest length is their
    // distance when the joint is made.
    b2Vec2 anchorA(gate.arg(L, 3, kMaxLength, -1.0f), gate.arg(L, 4, kMaxLength));
    b2Vec2 anchorB(gate.arg(L, 5, kMaxLength, 1.0f), gate.arg(L, 6, kMaxLength));
    if (!gate.ok())
        return refuseNumbers(L, LUA_TNIL);
    b2DistanceJointDef def;
    def.Initialize(a, b, anchorA, anchorB);
    // collideConnected is true unless argument 7 is given and falsy.
    def.collideConnected = lua_isnoneornil(L, 7) ? true : lua_toboolean(L, 7) != 0;
    return pushJointId(L, m_physics->createJoint(def));
}

int CLuaPhysics::createRevoluteJoint(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Body* a = bodyArg(L, 1);
    b2Body* b = bodyArg(L, 2);
    if (!a || !b) {
        lua_pushnil(L);
        return 1;
    }
    CNumberGate gate;
    // The anchor is a world point defaulting to (-1,0). Argument 5 is an optional table, and a
    // non-table is simply skipped.
    b2Vec2 anchor(gate.arg(L, 3, kMaxLength, -1.0f), gate.arg(L, 4, kMaxLength));
    b2RevoluteJointDef def;
    forEachField(L, 5, [&](const char* key, int v) {
        if (!std::strcmp(key, "lowerAngle"))
            def.lowerAngle = nonPositive(gate.field(L, v, kMaxLength));
        else if (!std::strcmp(key, "upperAngle"))
            def.upperAngle = nonNegative(gate.field(L, v, kMaxLength));
        else if (!std::strcmp(key, "maxMotorTorque"))
            def.maxMotorTorque = gate.field(L, v, kMaxAmount);
        else if (!std::strcmp(key, "motorSpeed"))
            def.motorSpeed = gate.field(L, v, kMaxAmount);
        else if (!std::strcmp(key, "enableLimit"))
            def.enableLimit = fieldBool(L, v);
        else if (!std::strcmp(key, "enableMotor"))
            def.enableMotor = fieldBool(L, v);
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TNIL);
    def.Initialize(a, b, anchor); // keeps the limits and motor values read above
    return pushJointId(L, m_physics->createJoint(def));
}

int CLuaPhysics::createPrismaticJoint(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Body* a = bodyArg(L, 1);
    b2Body* b = bodyArg(L, 2);
    if (!a || !b) {
        lua_pushnil(L);
        return 1;
    }
    CNumberGate gate;
    b2Vec2 anchor(gate.arg(L, 3, kMaxLength, -1.0f), gate.arg(L, 4, kMaxLength));
    // The axis defaults to (1,0). The table of limits and motor values is argument 7 here.
    b2Vec2 axis(gate.arg(L, 5, kMaxLength, 1.0f), gate.arg(L, 6, kMaxLength));
    b2PrismaticJointDef def;
    forEachField(L, 7, [&](const char* key, int v) {
        if (!std::strcmp(key, "lowerTranslation"))
            def.lowerTranslation = nonPositive(gate.field(L, v, kMaxLength));
        else if (!std::strcmp(key, "upperTranslation"))
            def.upperTranslation = nonNegative(gate.field(L, v, kMaxLength));
        else if (!std::strcmp(key, "maxMotorForce"))
            def.maxMotorForce = gate.field(L, v, kMaxAmount);
        else if (!std::strcmp(key, "motorSpeed"))
            def.motorSpeed = gate.field(L, v, kMaxAmount);
        else if (!std::strcmp(key, "enableLimit"))
            def.enableLimit = fieldBool(L, v);
        else if (!std::strcmp(key, "enableMotor"))
            def.enableMotor = fieldBool(L, v);
    });
    if (!gate.ok())
        return refuseNumbers(L, LUA_TNIL);
    def.Initialize(a, b, anchor, axis); // keeps the limits and motor values read above
    return pushJointId(L, m_physics->createJoint(def));
}

int CLuaPhysics::getJointData(lua_State* L) {
    if (!hasArgs(L, 1))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    // Read first, then build the table (see getEntityShapes).
    const b2Vec2 a1 = j->GetAnchorA(), a2 = j->GetAnchorB();
    const char* type = nullptr;
    std::vector<std::pair<const char*, float>> fields;
    switch (j->GetType()) {
    case e_revoluteJoint: {
        auto* r = static_cast<b2RevoluteJoint*>(j);
        type = "revolute";
        fields = {{"angle", r->GetJointAngle()}, {"speed", r->GetJointSpeed()}};
        break;
    }
    case e_prismaticJoint: {
        auto* p = static_cast<b2PrismaticJoint*>(j);
        type = "prismatic";
        fields = {{"translation", p->GetJointTranslation()}, {"speed", p->GetJointSpeed()}};
        break;
    }
    case e_distanceJoint:
        type = "distance";
        break;
    case e_pulleyJoint: {
        auto* p = static_cast<b2PulleyJoint*>(j);
        type = "pulley";
        fields = {{"length1", p->GetCurrentLengthA()}, {"length2", p->GetCurrentLengthB()}};
        break;
    }
    case e_gearJoint: {
        auto* g = static_cast<b2GearJoint*>(j);
        type = "gear";
        float ra = 0, rs = 0, pt = 0, ps = 0;
        // Each part fills the values of its own kind, so a kind that neither part has keeps its 0
        // values.
        for (b2Joint* part : {g->GetJoint1(), g->GetJoint2()}) {
            if (part->GetType() == e_revoluteJoint) {
                ra = static_cast<b2RevoluteJoint*>(part)->GetJointAngle();
                rs = static_cast<b2RevoluteJoint*>(part)->GetJointSpeed();
            } else if (part->GetType() == e_prismaticJoint) {
                pt = static_cast<b2PrismaticJoint*>(part)->GetJointTranslation();
                ps = static_cast<b2PrismaticJoint*>(part)->GetJointSpeed();
            }
        }
        fields = {{"revoluteAngle", ra}, {"revoluteSpeed", rs}, {"prismaticTranslation", pt}, {"prismaticSpeed", ps}};
        break;
    }
    default:
        break;
    }
    lua_newtable(L);
    setField(L, "a1x", a1.x);
    setField(L, "a1y", a1.y);
    setField(L, "a2x", a2.x);
    setField(L, "a2y", a2.y);
    if (type) {
        lua_pushstring(L, type);
        lua_setfield(L, -2, "type");
    }
    for (const auto& [key, value] : fields)
        setField(L, key, value);
    return 1;
}

int CLuaPhysics::setJointMotorEnabled(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    bool on = lua_toboolean(L, 2) != 0;
    if (j->GetType() == e_revoluteJoint) {
        auto* r = static_cast<b2RevoluteJoint*>(j);
        // The bodies are woken only when the state actually changes. Other joint types are
        // ignored.
        if (r->IsMotorEnabled() != on) {
            r->EnableMotor(on);
            wakeBodies(j);
        }
    } else if (j->GetType() == e_prismaticJoint) {
        auto* p = static_cast<b2PrismaticJoint*>(j);
        if (p->IsMotorEnabled() != on) {
            p->EnableMotor(on);
            wakeBodies(j);
        }
    }
    return 0;
}

int CLuaPhysics::setJointLimitEnabled(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    bool on = lua_toboolean(L, 2) != 0;
    if (j->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(j)->EnableLimit(on);
    else if (j->GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint*>(j)->EnableLimit(on);
    else
        return 0;
    // Unlike the motor switch, this wakes both bodies on every call for revolute and prismatic
    // joints.
    wakeBodies(j);
    return 0;
}

int CLuaPhysics::setJointMotorForce(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    CNumberGate gate;
    float force = gate.arg(L, 2, kMaxAmount);
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    // A revolute joint takes the value as its maximum motor torque, and a prismatic joint as its
    // maximum motor force. Other types ignore it, and no bodies are woken.
    if (j->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(force);
    else if (j->GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(force);
    return 0;
}

int CLuaPhysics::setJointMotorSpeed(lua_State* L) {
    if (!hasArgs(L, 2))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    CNumberGate gate;
    float speed = gate.arg(L, 2, kMaxAmount);
    if (!gate.ok())
        return refuseNumbers(L, LUA_TBOOLEAN);
    if (j->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(speed);
    else if (j->GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(speed);
    else
        return 0;
    wakeBodies(j);
    return 0;
}

int CLuaPhysics::getCurrentJointMotorSpeed(lua_State* L) {
    if (!hasArgs(L, 1))
        return 0;
    b2Joint* j = jointArg(L, 1);
    if (!j)
        return 0;
    // Joint types other than revolute and prismatic answer nothing.
    if (j->GetType() == e_revoluteJoint)
        lua_pushnumber(L, static_cast<b2RevoluteJoint*>(j)->GetJointSpeed());
    else if (j->GetType() == e_prismaticJoint)
        lua_pushnumber(L, static_cast<b2PrismaticJoint*>(j)->GetJointSpeed());
    else
        return 0;
    return 1;
}

// ---- ray casts ----

int CLuaPhysics::rayCast(lua_State* L, const b2Vec2& p1, const b2Vec2& p2, int solidIndex) {
    // Without a world the call answers a single nil. Otherwise it always answers seven values: hit
    // flag, x, y, nx, ny, userData and id. A miss gives false and six nils.
    if (!m_physics) {
        lua_pushnil(L);
        return 1;
    }
    // A segment with a non-finite end meets nothing.
    if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y)) {
        lua_pushboolean(L, 0);
        pushNils(L, 6);
        return 7;
    }
    bool solid = lua_toboolean(L, solidIndex) != 0;
    std::unique_ptr<box2d::FilterFixture> filter;
    // A filter is built only when some argument, even nil, follows the solid flag. Its category
    // defaults to 0xFFFF, its mask to 0xFFFF and its group to 0. Otherwise a null filter is
    // passed.
    if (!lua_isnone(L, solidIndex + 1)) {
        auto opt = [&](int i, lua_Integer def) {
            return lua_isnoneornil(L, i) ? def : lua_tointeger(L, i);
        };
        filter = std::make_unique<box2d::FilterFixture>(
            static_cast<uint16_t>(opt(solidIndex + 1, 0xFFFF)),
            static_cast<uint16_t>(opt(solidIndex + 2, 0xFFFF)),
            static_cast<int16_t>(opt(solidIndex + 3, 0)));
    }
    box2d::SRayHit hit;
    if (!m_physics->rayCast(p1, p2, filter.get(), solid, hit)) {
        lua_pushboolean(L, 0);
        pushNils(L, 6);
        return 7;
    }
    // Everything read from the fixture before anything is pushed (pushing may run finalizers).
    const char* ud = CPhysics::getUserData(hit.fixture);
    const bool hasUserData = ud != nullptr;
    const std::string userData = ud ? ud : "";
    CPhysicsEntity* e = CPhysics::getEntityOf(hit.fixture->GetBody());
    // The id is 0 when the hit fixture's body has no entity.
    const int32_t id = e ? e->getId() : 0;
    lua_pushboolean(L, 1);
    // The hit point is interpolated along the segment: p1 (0,0), p2 (10,0) and fraction 0.25 give
    // (2.5, 0).
    lua_pushnumber(L, p1.x + hit.fraction * (p2.x - p1.x));
    lua_pushnumber(L, p1.y + hit.fraction * (p2.y - p1.y));
    lua_pushnumber(L, hit.normal.x);
    lua_pushnumber(L, hit.normal.y);
    if (hasUserData)
        lua_pushlstring(L, userData.data(), userData.size());
    else
        lua_pushnil(L);
    lua_pushinteger(L, id);
    return 7;
}

// Casts 10000 units from (x, y) at the given angle in radians. From (1,2) at angle 0, it reaches
// (10001,2). The solid flag is argument 4, and the filter values are arguments 5 to 7.
int CLuaPhysics::raycastDirection(lua_State* L) {
    if (!hasArgs(L, 3))
        return 0;
    CNumberGate gate;
    b2Vec2 p1(gate.arg(L, 1, kMaxLength), gate.arg(L, 2, kMaxLength));
    float angle = gate.arg(L, 3, kMaxLength);
    if (!gate.ok())
        p1.Set(NAN, NAN); // a miss
    b2Vec2 p2(p1.x + 10000.0f * std::cos(angle), p1.y + 10000.0f * std::sin(angle));
    return rayCast(L, p1, p2, 4);
}

// The segment runs from (arg1, arg2) to (arg3, arg4). The solid flag is argument 5, and the filter
// values are arguments 6 to 8.
int CLuaPhysics::raycastPoints(lua_State* L) {
    if (!hasArgs(L, 4))
        return 0;
    CNumberGate gate;
    b2Vec2 p1(gate.arg(L, 1, kMaxLength), gate.arg(L, 2, kMaxLength));
    b2Vec2 p2(gate.arg(L, 3, kMaxLength), gate.arg(L, 4, kMaxLength));
    if (!gate.ok())
        p1.Set(NAN, NAN); // a miss
    return rayCast(L, p1, p2, 5);
}

// Each entry maps a script method name to its member. The null pair ends the list.
const Lunar<CLuaPhysics>::RegType CLuaPhysics::methods[] = {
    {"update", &CLuaPhysics::update},
    {"setGravity", &CLuaPhysics::setGravity},
    {"createEntity", &CLuaPhysics::createEntity},
    {"deleteEntity", &CLuaPhysics::deleteEntity},
    {"addCircleShape", &CLuaPhysics::addCircleShape},
    {"addBoxShape", &CLuaPhysics::addBoxShape},
    {"addPolygonShape", &CLuaPhysics::addPolygonShape},
    {"addEdgeShape", &CLuaPhysics::addEdgeShape},
    {"setEntityShapeFilters", &CLuaPhysics::setEntityShapeFilters},
    {"activateEntity", &CLuaPhysics::activateEntity},
    {"deactivateEntity", &CLuaPhysics::deactivateEntity},
    {"isEntityActive", &CLuaPhysics::isEntityActive},
    {"getEntityPosition", &CLuaPhysics::getEntityPosition},
    {"getEntityXForm", &CLuaPhysics::getEntityXForm},
    {"getEntitySpeed", &CLuaPhysics::getEntitySpeed},
    {"getEntityAngle", &CLuaPhysics::getEntityAngle},
    {"getEntityAngleSpeed", &CLuaPhysics::getEntityAngleSpeed},
    {"getEntityMass", &CLuaPhysics::getEntityMass},
    {"getEntityShapes", &CLuaPhysics::getEntityShapes},
    {"getEntityCollisions", &CLuaPhysics::getEntityCollisions},
    {"getEntityCollisionCount", &CLuaPhysics::getEntityCollisionCount},
    {"getEntityCollision", &CLuaPhysics::getEntityCollision},
    {"getEntitySensorPoints", &CLuaPhysics::getEntitySensorPoints},
    {"getEntitySensorPointCount", &CLuaPhysics::getEntitySensorPointCount},
    {"getEntitySensorPoint", &CLuaPhysics::getEntitySensorPoint},
    {"setEntityPosition", &CLuaPhysics::setEntityPosition},
    {"setEntitySpeed", &CLuaPhysics::setEntitySpeed},
    {"setEntityAngleSpeed", &CLuaPhysics::setEntityAngleSpeed},
    {"applyEntityTorque", &CLuaPhysics::applyEntityTorque},
    {"setEntityAngle", &CLuaPhysics::setEntityAngle},
    {"setEntityGravityEnable", &CLuaPhysics::setEntityGravityEnable},
    {"isEntitySleeping", &CLuaPhysics::isEntitySleeping},
    {"getEntityFatigue", &CLuaPhysics::getEntityFatigue},
    {"wakeUpEntity", &CLuaPhysics::wakeUpEntity},
    {"putEntityToSleep", &CLuaPhysics::putEntityToSleep},
    {"applyEntityForce", &CLuaPhysics::applyEntityForce},
    {"applyEntityImpulse", &CLuaPhysics::applyEntityImpulse},
    {"deleteJoint", &CLuaPhysics::deleteJoint},
    {"createDistanceJoint", &CLuaPhysics::createDistanceJoint},
    {"createRevoluteJoint", &CLuaPhysics::createRevoluteJoint},
    {"createPrismaticJoint", &CLuaPhysics::createPrismaticJoint},
    {"getJointData", &CLuaPhysics::getJointData},
    {"setJointMotorEnabled", &CLuaPhysics::setJointMotorEnabled},
    {"setJointLimitEnabled", &CLuaPhysics::setJointLimitEnabled},
    {"setJointMotorForce", &CLuaPhysics::setJointMotorForce},
    {"setJointMotorSpeed", &CLuaPhysics::setJointMotorSpeed},
    {"getCurrentJointMotorSpeed", &CLuaPhysics::getCurrentJointMotorSpeed},
    {"raycastDirection", &CLuaPhysics::raycastDirection},
    {"raycastPoints", &CLuaPhysics::raycastPoints},
    {nullptr, nullptr},
};

// Registers the Physics class with Lua, and nothing more.
CLuaBox2dLibrary::CLuaBox2dLibrary(lua_State* L) { Lunar<CLuaPhysics>::registerClass(L); }

} // namespace kiln::lua
