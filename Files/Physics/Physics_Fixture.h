// Fixture definitions: what a body is made of, built by game code and bound
// to instances (CPhysicsWorld::BindFixture), which copies it into the body.
// One process-wide table (g_Physics.fixtures) by id; ids start at 1 and are
// never reused.
#pragma once

#include <box2d/box2d.h>

#include "Base/Types.h"

class CInstance;

// The shape a definition holds.
enum class PhysicsShape : u8 {
    None,
    Circle,
    Box,
    Edge,
    Polygon,  // points added one by one, at most 8, convex and clockwise on screen
    Chain,    // points added one by one, open or closed
};

constexpr int kPolygonPointsMax = 8;

class CPhysicsFixture {
public:
    CPhysicsFixture() = default;
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each shape operation replaces the shape whole (and the point list).
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    // Adds a point (metres) to a polygon or chain; false when the shape takes
    // no points, a polygon has 8 already, or the polygon is concave or
    // anticlockwise with it (reported; the point stays, so later points fail
    // too until the shape is set again).
    bool AddPoint(float x, float y);
    // Hands the points to the library shape before a bind. A polygon with 2
    // points or fewer (or a chain too short to make) is a fatal runtime
    // error naming the instance's object; false then, and false (reported,
    // Physics_Check) for a point outside the shapes' extent.
    bool ApplyPoints(CInstance* instance);

    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    int pointCount = 0;
    int pointCapacity = 0;
    b2Vec2* points = nullptr;  // metres, from the memory manager
    bool kinematic = false;
    bool loop = false;  // chains: closed
    u32 id = 0;
    PhysicsShape shapeKind = PhysicsShape::None;
    // The library definition; its shape is owned. Its filter holds the group
    // index; the 32-bit category and mask bits are these.
    b2FixtureDef definition;
    u32 categoryBits = 1;
    u32 maskBits = 0xFFFF;

private:
    void ClearShape();
    bool AddPolygonPoint(float x, float y);
};

// A new definition with the defaults and the next id, in the table.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int id);
// Removes and deletes it; false for an unknown id. Bound fixtures keep
// their own copies of the shape.
bool PhysicsFixture_Delete(int id);
