// Library shapes made so that Box2D's preconditions hold: its assertions end
// the process, so what would fail one is checked first (and reported,
// Physics_Check) and the shape is made the way the library would go on, or
// not at all. The same for the mass the library computes from a body's
// shapes.
#pragma once

#include <box2d/box2d.h>

#include <initializer_list>

// The least area (square metres) of a polygon that has mass: below it the
// library's centroid and mass computations fail.
constexpr float kPolygonAreaMin = 16.0f * b2_epsilon;

// The largest coordinate or radius (metres) of a shape, and the largest
// place, anchor or length the runner hands the library for a body or a
// joint: far past any room, and small enough that the library's sums over a
// shape (squared distances, a polygon's centroid) stay finite and that no
// step moves a body so far (a joint pulls it at most across the places it
// spans) that the library's continuous collision loses count. A number that
// is no number or larger is refused.
constexpr float kShapeExtentMax = 1.0e9f;

// The shape's coordinates and radius are within kShapeExtentMax (reported
// when not): circles, polygons, edges and chains.
bool PhysicsShapes_Within(const b2Shape& shape);
// The same for points given for a polygon or chain.
bool PhysicsShapes_PointsWithin(const b2Vec2* points, int count);
// The same for the coordinates and lengths (metres) of a body's place, and
// of the anchors and lengths a joint holds its bodies to (a joint's
// correction moves its bodies as far as they stand off those).
bool PhysicsShapes_PlacesWithin(std::initializer_list<float> values);
// An edge's ends are one point, or far enough apart (about 10^-23 m) that
// the library can square their distance: its edge and circle collision
// divides by it. True for other shapes; reported when not.
bool PhysicsShapes_EdgeSpans(const b2Shape& shape);

// A polygon from up to 8 points (the library's hull). Points outside
// kShapeExtentMax make none: false (reported), the shape unchanged. Points
// that collapse into fewer than three, or a hull the library would refuse
// (one that does not close, or without area as it sums it), make the 2 by 2
// metre box the library falls back on.
bool PhysicsShapes_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count);

// The hull of up to 8 points; false (the shape unchanged) when they make no
// polygon the library takes. Only points outside kShapeExtentMax are
// reported.
bool PhysicsShapes_TrySetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count);

// The chain cleared and made again from the points (in reverse order when
// reversed): a point closer than the library's slop to the one before (and,
// closed, the last ones as close to the first) is left out. Open chains
// continue straight past their ends. False (the chain left empty) when
// fewer than 2 points, 3 for a closed chain, remain, or a point is outside
// kShapeExtentMax (reported).
bool PhysicsShapes_MakeChain(b2ChainShape* chain, const b2Vec2* points, int count, bool closed, bool reversed);

// The signed area of a polygon's vertices (positive counter-clockwise, y up)
// summed as the library sums it.
float PhysicsShapes_PolygonArea(const b2PolygonShape& polygon);

// A fixture's part in its body's mass.
struct PhysicsMassPart {
    const b2Shape* shape;
    float density;  // 0: none
};

// The library's mass computation of a dynamic body of these parts, summed
// in this order (its own: the newest fixture first), keeps its assertions
// and gives a finite mass, centre and inertia: every polygon with density
// has area, and unless the rotation is fixed, the inertia about the centre
// of mass stays positive. Reported when not.
bool PhysicsShapes_MassHolds(const PhysicsMassPart* parts, int count, bool fixedRotation);
