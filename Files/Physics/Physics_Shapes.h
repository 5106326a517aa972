// Library shapes made so that Box2D's preconditions hold: its assertions end
// the process, so what would fail one is checked first (and reported,
// Physics_Check) and the shape is made the way the library would go on.
#pragma once

#include <box2d/box2d.h>

// The least area (square metres) of a polygon that has mass: below it the
// library's centroid and mass computations fail.
constexpr float kPolygonAreaMin = 16.0f * b2_epsilon;

// A polygon from up to 8 points (the library's hull). Points that collapse
// into fewer than three, or a hull without area, make the 2 by 2 metre box
// the library falls back on.
void PhysicsShapes_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count);

// The hull of up to 8 points; false (the shape unchanged) when they make no
// polygon with area. Nothing is reported.
bool PhysicsShapes_TrySetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count);

// The chain cleared and made again from the points (in reverse order when
// reversed): a point closer than the library's slop to the one before is
// left out. Open chains continue straight past their ends. False (the chain
// left empty) when fewer than 2 points, 3 for a closed chain, remain.
bool PhysicsShapes_MakeChain(b2ChainShape* chain, const b2Vec2* points, int count, bool closed, bool reversed);

// The signed area of a polygon's vertices (positive counter-clockwise, y up).
float PhysicsShapes_PolygonArea(const b2PolygonShape& polygon);
