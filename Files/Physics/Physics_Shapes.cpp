#include "Physics/Physics_Shapes.h"

#include <cmath>
#include <vector>

#include "Physics/Physics_Main.h"

namespace {

constexpr const wchar_t* kOutside = L"b2IsValid(v) && b2Abs(v) <= kShapeExtentMax";
constexpr const wchar_t* kTooClose = L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop";

// False for a number that is none, infinite or past kShapeExtentMax.
bool Within(float v)
{
    return std::fabs(v) <= kShapeExtentMax;
}

bool Within(const b2Vec2& v)
{
    return Within(v.x) && Within(v.y);
}

bool AllWithin(const b2Vec2* points, int count)
{
    for (int i = 0; i < count; ++i)
        if (!Within(points[i])) return false;
    return true;
}

// The signed area as the library's centroid and mass computations sum it:
// triangles fanned from the first vertex.
float FanArea(const b2Vec2* v, int n)
{
    float area = 0.0f;
    const b2Vec2 s = v[0];
    for (int i = 0; i < n; ++i) {
        b2Vec2 e1 = v[i] - s;
        b2Vec2 e2 = i + 1 < n ? v[i + 1] - s : v[0] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

// b2PolygonShape::Set's weld of up to 8 points: a point closer than half
// the slop to one kept before it is dropped. The number kept in ps.
int Weld(const b2Vec2* points, int count, b2Vec2* ps)
{
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    int n = 0;
    for (int i = 0; i < count && i < b2_maxPolygonVertices; ++i) {
        bool unique = true;
        for (int j = 0; j < n && unique; ++j) unique = !(b2DistanceSquared(points[i], ps[j]) < weld);
        if (unique) ps[n++] = points[i];
    }
    return n;
}

// True when a triangle of the welded points (so their hull) has more than
// kPolygonAreaMin.
bool SpansArea(const b2Vec2* ps, int n)
{
    float best = 0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c) {
                float t = 0.5f * b2Abs(b2Cross(ps[b] - ps[a], ps[c] - ps[a]));
                if (t > best) best = t;
            }
    return best > kPolygonAreaMin;
}

// b2PolygonShape::Set's steps after the weld, on n >= 3 welded points: the
// gift-wrapped hull and its centroid's area, as the library rounds them
// (near a line, far from the origin, the wrap may not close, or close on
// two points, and the area may sum to none whatever the triangles hold).
// The expression of the assertion they would fail, or null. A hull of two
// points sums to no area; its edges join welded points, never too short
// for the library.
const wchar_t* HullFault(const b2Vec2* ps, int n)
{
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    b2Vec2 hull[b2_maxPolygonVertices];
    int m = 0;
    for (int ih = i0;;) {
        if (m >= b2_maxPolygonVertices) return L"m < b2_maxPolygonVertices";
        hull[m] = ps[ih];
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - hull[m];
            b2Vec2 v = ps[j] - hull[m];
            float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (!(FanArea(hull, m) > b2_epsilon)) return L"area > b2_epsilon";
    return nullptr;
}

// The expression of the assertion b2PolygonShape::Set would fail on up to
// 8 points, or null. Points whose triangles hold no more than
// kPolygonAreaMin are as too few.
const wchar_t* PolygonFault(const b2Vec2* points, int count)
{
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = Weld(points, count, ps);
    if (n < 3 || !SpansArea(ps, n)) return L"3 <= count && count <= b2_maxPolygonVertices";
    return HullFault(ps, n);
}

}  // namespace

bool PhysicsShapes_PointsWithin(const b2Vec2* points, int count)
{
    return Physics_Check(AllWithin(points, count), kOutside);
}

bool PhysicsShapes_PlacesWithin(std::initializer_list<float> values)
{
    bool within = true;
    for (float v : values) within = within && Within(v);
    return Physics_Check(within, kOutside);
}

bool PhysicsShapes_Within(const b2Shape& shape)
{
    bool within = Within(shape.m_radius);
    switch (shape.GetType()) {
    case b2Shape::e_circle:
        within = within && Within(((const b2CircleShape&)shape).m_p);
        break;
    case b2Shape::e_edge: {
        const auto& edge = (const b2EdgeShape&)shape;
        within = within && Within(edge.m_vertex1) && Within(edge.m_vertex2) &&
                 (!edge.m_oneSided || (Within(edge.m_vertex0) && Within(edge.m_vertex3)));
        break;
    }
    case b2Shape::e_polygon: {
        const auto& polygon = (const b2PolygonShape&)shape;
        within = within && AllWithin(polygon.m_vertices, polygon.m_count) && Within(polygon.m_centroid);
        break;
    }
    case b2Shape::e_chain: {
        const auto& chain = (const b2ChainShape&)shape;
        within = within && AllWithin(chain.m_vertices, chain.m_count) && Within(chain.m_prevVertex) &&
                 Within(chain.m_nextVertex);
        break;
    }
    default:
        break;
    }
    return Physics_Check(within, kOutside);
}

bool PhysicsShapes_EdgeSpans(const b2Shape& shape)
{
    if (shape.GetType() != b2Shape::e_edge) return true;
    const auto& edge = (const b2EdgeShape&)shape;
    const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
    return Physics_Check((e.x == 0.0f && e.y == 0.0f) || b2Dot(e, e) > 0.0f, L"den > 0.0f");
}

bool PhysicsShapes_TrySetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count)
{
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    if (!PhysicsShapes_PointsWithin(points, count)) return false;
    if (PolygonFault(points, count) != nullptr) return false;
    shape->Set(points, count);
    return true;
}

bool PhysicsShapes_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int count)
{
    if (count > b2_maxPolygonVertices) count = b2_maxPolygonVertices;
    if (!PhysicsShapes_PointsWithin(points, count)) return false;
    const wchar_t* fault = PolygonFault(points, count);
    if (!Physics_Check(fault == nullptr, fault))
        shape->SetAsBox(1.0f, 1.0f);
    else
        shape->Set(points, count);
    return true;
}

bool PhysicsShapes_MakeChain(b2ChainShape* chain, const b2Vec2* points, int count, bool closed, bool reversed)
{
    chain->Clear();
    if (!PhysicsShapes_PointsWithin(points, count)) return false;
    std::vector<b2Vec2> kept;
    kept.reserve((size_t)count);
    const float slop = b2_linearSlop * b2_linearSlop;
    bool spaced = true;
    for (int i = 0; i < count; ++i) {
        const b2Vec2& p = points[reversed ? count - 1 - i : i];
        if (!kept.empty() && !(b2DistanceSquared(kept.back(), p) > slop)) {
            spaced = false;
            continue;
        }
        kept.push_back(p);
    }
    // A loop's copy runs through its first point again.
    while (closed && kept.size() > 1 && !(b2DistanceSquared(kept.back(), kept[0]) > slop)) {
        spaced = false;
        kept.pop_back();
    }
    Physics_Check(spaced, kTooClose);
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
    return polygon.m_count >= 3 ? FanArea(polygon.m_vertices, polygon.m_count) : 0.0f;
}

bool PhysicsShapes_MassHolds(const PhysicsMassPart* parts, int count, bool fixedRotation)
{
    // b2Body::ResetMassData's sums, in its order and precision.
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        const PhysicsMassPart& part = parts[i];
        if (part.density == 0.0f) continue;
        if (part.shape->GetType() == b2Shape::e_polygon &&
            !Physics_Check(PhysicsShapes_PolygonArea(*(const b2PolygonShape*)part.shape) > b2_epsilon,
                           L"area > b2_epsilon"))
            return false;
        b2MassData data;
        part.shape->ComputeMass(&data, part.density);
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
    }
    if (mass > 0.0f) centre *= 1.0f / mass;
    if (!Physics_Check(std::isfinite(mass) && std::isfinite(inertia) && centre.IsValid(), L"massData is finite"))
        return false;
    if (inertia > 0.0f && !fixedRotation)
        return Physics_Check(inertia - mass * b2Dot(centre, centre) > 0.0f, L"m_I > 0.0f");
    return true;
}
