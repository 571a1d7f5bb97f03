#pragma once
// The definition objects games and the physics world are written against: a world box,
// fixture definitions that carry their own shape (circle, polygon, edge), and the mass rules
// where a body without mass is static and gains mass from its shapes' densities only when
// asked. Box2D 2.4 splits these differently (shapes are separate objects, bodies have an
// explicit type), so this is a thin layer that maps one onto the other.
#include <cmath>

#include <box2d/box2d.h>

namespace kiln::box2d {

// The region the world simulates. Bodies whose shapes leave it entirely are frozen (they stop
// moving and take no part in collisions) so that a body thrown away cannot run off to
// infinity and poison the broad phase with huge coordinates.
struct b2WorldBox {
    b2Vec2 lowerBound{-1000.0f, -1000.0f};
    b2Vec2 upperBound{1000.0f, 1000.0f};

    bool overlaps(const b2AABB& box) const {
        return box.lowerBound.x <= upperBound.x && box.lowerBound.y <= upperBound.y &&
               lowerBound.x <= box.upperBound.x && lowerBound.y <= box.upperBound.y;
    }
    bool contains(const b2Vec2& p) const {
        return p.x >= lowerBound.x && p.y >= lowerBound.y && p.x <= upperBound.x &&
               p.y <= upperBound.y;
    }
};

// Fixture definition with the old defaults (friction 0.2, density 0) and the collision
// filter category 1, mask 0xFFFF, group 0.
struct b2ShapeDef : b2FixtureDef {
    b2ShapeDef() {
        friction = 0.2f;
        restitution = 0.0f;
        density = 0.0f;
        isSensor = false;
    }
    b2ShapeDef(const b2ShapeDef&) = delete;
    b2ShapeDef& operator=(const b2ShapeDef&) = delete;
};

struct b2CircleDef : b2ShapeDef {
    b2CircleShape circle; // centre circle.m_p in body coordinates, circle.m_radius

    b2CircleDef() {
        circle.m_p.SetZero();
        circle.m_radius = 1.0f;
        shape = &circle;
    }
};

struct b2PolygonDef : b2ShapeDef {
    b2PolygonShape polygon;

    b2PolygonDef() { shape = &polygon; }

    void SetAsBox(float hx, float hy) { polygon.SetAsBox(hx, hy); }
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle) {
        polygon.SetAsBox(hx, hy, center, angle);
    }
    // Takes a convex, counter-clockwise outline of 3 to b2_maxPolygonVertices points that the
    // caller has already validated. Box2D recomputes the hull and may drop points it thinks
    // coincide; that is reported as false so that no other shape is silently put in its place.
    bool SetVertices(const b2Vec2* vertices, int count) {
        if (count < 3 || count > b2_maxPolygonVertices)
            return false;
        b2PolygonShape tmp;
        tmp.Set(vertices, count);
        if (tmp.m_count != count)
            return false;
        // On a degenerate hull Box2D substitutes a unit box; every vertex must be one of ours.
        for (int i = 0; i < tmp.m_count; ++i) {
            bool ours = false;
            for (int k = 0; k < count && !ours; ++k)
                ours = tmp.m_vertices[i] == vertices[k];
            if (!ours)
                return false;
        }
        polygon = tmp;
        return true;
    }
};

// A straight edge between two points in body coordinates. It is collided two-sided by Box2D;
// the physics world's contact listener makes it one-way: its normal is the direction turned a
// quarter clockwise, (dy, -dx), and only bodies moving against the normal land on it.
struct b2EdgeDef : b2ShapeDef {
    b2EdgeShape edge;

    b2EdgeDef() {
        edge.SetTwoSided(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f));
        shape = &edge;
    }
    void SetVertices(const b2Vec2& v1, const b2Vec2& v2) { edge.SetTwoSided(v1, v2); }
};

// Unit normal of an edge in its body's coordinates, or zero for a degenerate edge.
inline b2Vec2 edgeNormal(const b2EdgeShape& edge) {
    b2Vec2 d = edge.m_vertex2 - edge.m_vertex1;
    b2Vec2 n(d.y, -d.x);
    n.Normalize();
    return n;
}

// Whether Box2D can take the mass of a shape with this density without tripping over it: for a
// polygon whose area is not above b2_epsilon it divides by that area (an assertion in a
// checked build, a non-finite centre of mass and a poisoned body in ours).
inline bool massIsComputable(const b2Shape& shape, float density) {
    if (!(density >= 0.0f) || !std::isfinite(density))
        return false;
    if (density == 0.0f || shape.GetType() != b2Shape::e_polygon)
        return true;
    const auto& poly = static_cast<const b2PolygonShape&>(shape);
    float area = 0.0f;
    for (int i = 0; i < poly.m_count; ++i)
        area += b2Cross(poly.m_vertices[i], poly.m_vertices[(i + 1) % poly.m_count]);
    return 0.5f * area > 2.0f * b2_epsilon;
}

// Box2D cannot handle a dynamic body whose inertia about its centre of mass comes out at 0 or
// below (a checked build aborts, ours would go on with a negative inertia), which float
// rounding does for a small shape far from the body origin (m*(Ic + d^2) - m*d^2).
// This repeats Box2D's own sums, in its order, with an extra fixture about to be prepended
// (null for none), and tells whether that subtraction stays clearly positive.
inline bool inertiaIsSafe(const b2Body* body, const b2MassData* extra) {
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    auto add = [&](const b2MassData& md) {
        mass += md.mass;
        center += md.mass * md.center;
        inertia += md.I;
    };
    if (extra)
        add(*extra);
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() == 0.0f)
            continue;
        b2MassData md;
        f->GetMassData(&md);
        add(md);
    }
    if (mass > 0.0f)
        center *= 1.0f / mass;
    else
        mass = 1.0f;
    if (!(inertia > 0.0f) || body->IsFixedRotation())
        return true;
    float about = inertia - mass * b2Dot(center, center);
    return about > inertia * 1e-5f;
}

// Makes the body stop rotating before Box2D recomputes an inertia it cannot represent; its
// rotational inertia is negligible anyway. Keeps the linear motion.
inline void fixRotationForSafety(b2Body* body) {
    if (!body->IsFixedRotation())
        body->SetFixedRotation(true);
}

// The old mass rule: the body's mass comes from its fixtures' densities; with none it stays
// (or becomes) static. Returns whether the body now has mass.
inline bool setMassFromShapes(b2Body* body) {
    float mass = 0.0f;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() > 0.0f) {
            b2MassData md;
            f->GetMassData(&md);
            mass += md.mass;
        }
    }
    if (mass > 0.0f) {
        if (!inertiaIsSafe(body, nullptr))
            fixRotationForSafety(body); // static bodies take the flag without computing mass
        if (body->GetType() == b2_dynamicBody)
            body->ResetMassData();
        else
            body->SetType(b2_dynamicBody);
        return true;
    }
    body->SetType(b2_staticBody);
    return false;
}

// Mass and inertia 0: the body becomes static.
inline void clearMass(b2Body* body) { body->SetType(b2_staticBody); }

// Box2D's default filtering rule, for filters that are not attached to any fixture.
inline bool filtersCollide(const b2Filter& a, const b2Filter& b) {
    if (a.groupIndex == b.groupIndex && a.groupIndex != 0)
        return a.groupIndex > 0;
    return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
}

} // namespace kiln::box2d
