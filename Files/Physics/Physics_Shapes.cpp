#include "Physics/Physics_Shapes.h"

#include <vector>

#include "Physics/Physics_Main.h"

namespace {

float Area(const b2Vec2* v, int n)
{
    float area = 0;
    for (int i = 0; i < n; ++i) area += b2Cross(v[i], v[(i + 1) % n]);
    return 0.5f * area;
}

// The library's own weld and hull test: true when the points span a hull of
// at least three vertices and some area.
bool SpansArea(const b2Vec2* points, int count)
{
    b2Vec2 unique[b2_maxPolygonVertices];
    int n = 0;
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count && i < b2_maxPolygonVertices; ++i) {
        bool kept = true;
        for (int j = 0; j < n && kept; ++j) kept = b2DistanceSquared(points[i], unique[j]) >= weld;
        if (kept) unique[n++] = points[i];
    }
    if (n < 3) return false;
    // The largest triangle of the kept points bounds the hull from below.
    float best = 0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c) {
                float t = 0.5f * b2Abs(b2Cross(unique[b] - unique[a], unique[c] - unique[a]));
                if (t > best) best = t;
            }
    return best > kPolygonAreaMin;
}

}  // namespace

bool PhysicsShapes_TrySetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count)
{
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    if (count < 3 || !SpansArea(points, count)) return false;
    shape->Set(points, count);
    return true;
}

void PhysicsShapes_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count)
{
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    if (!Physics_Check(count >= 3 && SpansArea(points, count), L"3 <= count && count <= b2_maxPolygonVertices")) {
        shape->SetAsBox(1.0f, 1.0f);
        return;
    }
    shape->Set(points, count);
}

bool PhysicsShapes_MakeChain(b2ChainShape* chain, const b2Vec2* points, int count, bool closed, bool reversed)
{
    chain->Clear();
    std::vector<b2Vec2> kept;
    kept.reserve((size_t)count);
    const float slop = b2_linearSlop * b2_linearSlop;
    bool spaced = true;
    for (int i = 0; i < count; ++i) {
        const b2Vec2& p = points[reversed ? count - 1 - i : i];
        if (!kept.empty() && b2DistanceSquared(kept.back(), p) <= slop) {
            spaced = false;
            continue;
        }
        kept.push_back(p);
    }
    Physics_Check(spaced, L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    int n = (int)kept.size();
    if (closed) {
        if (!Physics_Check(n >= 3, L"count >= 3")) return false;
        chain->CreateLoop(kept.data(), n);
        return true;
    }
    if (!Physics_Check(n >= 2, L"count >= 2")) return false;
    b2Vec2 before = 2.0f * kept[0] - kept[1];
    b2Vec2 after = 2.0f * kept[(size_t)n - 1] - kept[(size_t)n - 2];
    chain->CreateChain(kept.data(), n, before, after);
    return true;
}

float PhysicsShapes_PolygonArea(const b2PolygonShape& polygon)
{
    return Area(polygon.m_vertices, polygon.m_count);
}
