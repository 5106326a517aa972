/*
 * Builds a fixture definition's shape from game calls and keeps the fixtures in a process-wide
 * table by id. Each Set*Shape call first runs ClearShape, so a definition only ever holds one
 * library shape plus, for edges, polygons and chains, a point list from the memory manager. Points
 * for polygons and chains arrive one at a time through AddPoint. ApplyPoints must run before a
 * bind to check the points and copy them into the library shape.
 */
#include "Physics/Physics_Fixture.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Physics/Physics_Main.h"
#include "Physics/Physics_Shapes.h"

namespace {

// Starting capacity of the point list for polygons and chains. A polygon stops at
// kPolygonPointsMax (also 8), so only chains ever grow past it.
constexpr int kPointListStart = 8;

const char* ObjectNameOf(const CInstance* instance)
{
    // A null instance is named "<undefined>" in the error text rather than dereferenced.
    return instance != nullptr ? Object_Name(instance->objectIndex) : "<undefined>";
}

}  // namespace

CPhysicsFixture::~CPhysicsFixture()
{
    // Frees the owned library shape and the point buffer, the same as replacing the shape.
    ClearShape();
}

// Resets to an empty definition (no shape, no points, counts zero), so every Set*Shape starts from
// nothing and a stale point list cannot mix with a new shape.
void CPhysicsFixture::ClearShape()
{
    delete definition.shape;
    definition.shape = nullptr;
    MEM_FREE(points);
    points = nullptr;
    pointCount = pointCapacity = 0;
    shapeKind = PhysicsShape::None;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape();
    auto* circle = new b2CircleShape;
    // The circle is centred on the body's origin.
    circle->m_p.SetZero();
    circle->m_radius = radius;
    definition.shape = circle;
    shapeKind = PhysicsShape::Circle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape();
    auto* box = new b2PolygonShape;
    box->SetAsBox(halfWidth, halfHeight);
    definition.shape = box;
    shapeKind = PhysicsShape::Box;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape();
    // Both ends are also kept in the point list so that ApplyPoints checks them against the
    // shapes' extent like any other points.
    points = (b2Vec2*)MEM_ALLOC(2 * sizeof(b2Vec2));
    pointCount = pointCapacity = 2;
    points[0].Set(x1, y1);
    points[1].Set(x2, y2);
    auto* edge = new b2EdgeShape;
    edge->SetTwoSided(points[0], points[1]);
    definition.shape = edge;
    shapeKind = PhysicsShape::Edge;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape();
    points = (b2Vec2*)MEM_ALLOC(kPointListStart * sizeof(b2Vec2));
    pointCapacity = kPointListStart;
    // The polygon stays empty until ApplyPoints hands it the collected points.
    definition.shape = new b2PolygonShape;
    shapeKind = PhysicsShape::Polygon;
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    ClearShape();
    // Remembered for ApplyPoints, which decides between a closed and an open chain from it.
    loop = closed;
    points = (b2Vec2*)MEM_ALLOC(kPointListStart * sizeof(b2Vec2));
    pointCapacity = kPointListStart;
    definition.shape = new b2ChainShape;
    shapeKind = PhysicsShape::Chain;
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    // Polygons take their own path, with its cap and convexity test; every shape other than a
    // chain refuses points.
    if (shapeKind == PhysicsShape::Polygon) return AddPolygonPoint(x, y);
    if (shapeKind != PhysicsShape::Chain) return false;
    if (pointCount == pointCapacity) {
        // Grows by half: 8, then 12, then 18 and so on.
        int capacity = pointCount * 3 / 2;
        auto* grown = (b2Vec2*)MEM_REALLOC(points, (size_t)capacity * sizeof(b2Vec2));
        // On a failed realloc the old buffer and count are kept and the point is dropped.
        if (grown == nullptr) return false;
        points = grown;
        pointCapacity = capacity;
    }
    points[pointCount++].Set(x, y);
    return true;
}

bool CPhysicsFixture::AddPolygonPoint(float x, float y)
{
    if (pointCount >= kPolygonPointsMax) return false;
    points[pointCount++].Set(x, y);
    // With fewer than three points there is no closed outline to test yet.
    if (pointCount < 3) return true;
    // Every other point lies strictly to the left of every edge (y up), that
    // is clockwise on the screen.
    for (int i = 0; i < pointCount; ++i) {
        const b2Vec2& p = points[i];
        b2Vec2 e = points[(i + 1) % pointCount] - p;
        for (int j = 0; j < pointCount; ++j) {
            if (j == i || j == (i + 1) % pointCount) continue;
            // Cross product of the edge with the vector to point j. For edge (0,0)→(1,0) and point
            // (0,1) it is 1·1 − 0·0 = 1 > 0, so the point is on the left and passes. A zero
            // (collinear) result fails as well.
            if (e.x * (points[j].y - p.y) - e.y * (points[j].x - p.x) > 0) continue;
            char text[128];
            std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %u is concave or ordered anti-clockwise",
                          id);
            ReportRuntimeError(text, false);
            return false;
        }
    }
    return true;
}

bool CPhysicsFixture::ApplyPoints(CInstance* instance)
{
    // Circles and boxes have no point list, so there is nothing to hand over.
    if (points == nullptr) return true;
    if (shapeKind == PhysicsShape::Polygon && pointCount <= 2) {
        RuntimeError("Too few vertices in polygon shape fixture for %s", ObjectNameOf(instance));
        return false;
    }
    // Edges reach this range check too, then fall through to success.
    if (!PhysicsShapes_PointsWithin(points, pointCount)) return false;
    if (shapeKind == PhysicsShape::Chain) {
        auto* chain = (b2ChainShape*)definition.shape;
        if (!PhysicsShapes_MakeChain(chain, points, pointCount, loop, false)) {
            RuntimeError("Too few vertices in chain shape fixture for %s", ObjectNameOf(instance));
            return false;
        }
    } else if (shapeKind == PhysicsShape::Polygon) {
        return PhysicsShapes_SetPolygon((b2PolygonShape*)definition.shape, points, pointCount);
    }
    return true;
}

// ---- The table ------------------------------------------------------------------------------------

CPhysicsFixture* PhysicsFixture_Create()
{
    auto* fixture = new CPhysicsFixture;
    // Pre-increment, so the first id is 1 and an id is never handed out twice.
    fixture->id = ++g_Physics.lastFixtureId;
    g_Physics.fixtures.Insert((int)fixture->id, fixture);
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int id)
{
    return g_Physics.fixtures.Find(id);
}

bool PhysicsFixture_Delete(int id)
{
    // Taken out of the table before deletion, so a later Find on the id returns null.
    CPhysicsFixture* fixture = g_Physics.fixtures.Remove(id);
    if (fixture == nullptr) return false;
    delete fixture;
    return true;
}
