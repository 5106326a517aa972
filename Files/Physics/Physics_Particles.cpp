/*
 * Simulates a particle fluid whose per-particle data lives in parallel vectors (flags, positions,
 * velocities, colours, userData, groupOf) that share one index, with each group owning a
 * contiguous run [first, end) of those indices. Creation appends at the end. Destruction only sets
 * the zombie flag; RemoveZombies, at the start of the next Step, then compacts every vector
 * through Reorder, which also renumbers springs (pairs), elastic triads and group runs. Step finds
 * particle pairs on a sorted grid, fixtures near the particles through the Box2D world, and
 * particle–fixture contacts, sums their weights, runs the solvers the present flags ask for, and
 * finally moves each particle by its velocity. Groups built from a shape fill a lattice and may
 * link their particles with springs and triads; joining two groups moves both runs to the end and
 * links particles across the seam.
 */
#include "Physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "Physics/Physics_Object.h"

namespace {

// Strengths of the particle behaviours (fractions of a step's correction).
constexpr float kStrideRatio = 0.75f;  // lattice stride / diameter
constexpr float kPressureStrength = 0.05f;
constexpr float kMaxPressure = 0.25f;  // of the critical pressure
// A particle's weight is the sum of its contact weights, each 1 − distance/diameter, so a particle
// with a single neighbour half a diameter away has weight 0.5 and makes no pressure.
constexpr float kMinWeight = 1.0f;     // weights below it make no pressure
constexpr float kMaxWeight = 5.0f;
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
// Caps a pair's tension push in SolveTension before it is scaled by the contact weight; the
// critical velocity is diameter / dt.
constexpr float kMaxForce = 0.5f;  // of the critical velocity, per contact and step
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.25f;
constexpr float kEjectionStrength = 0.5f;
// Each mixing contact moves both colours this share of their difference toward each other:
// channels 100 and 200 give d = (128 × 100) >> 8 = 50, leaving both at 150.
constexpr int kColourMixing = 128;  // of 256
// In SolveDamping a factor of 0.5 applied to both particles of a pair cancels their closing speed
// exactly, so the speed-dependent term alone never reverses it.
constexpr float kMaxDampingFactor = 0.5f;
// Fixtures a step tests each particle against one by one; more go through
// the world's tree.
constexpr int kLinearCandidates = 64;
// The most lattice points a group's shape may span.
constexpr double kMaxLattice = 4.0 * 1024 * 1024;

// Grid cells: (x, y) in cell units packed into one key ordered by row, then
// column.
constexpr int kCellLimit = 1 << 29;
// The bias 2^30 lifts each coordinate clamped to ±2^29 into 2^29..3·2^29, which fits in 32 bits,
// so the column never carries into the row: a step right adds 1 to the key and a step down adds
// 2^32.
constexpr u64 kCellBias = 1u << 30;

// Cell index of a coordinate for cells of size 1 / inverse, clamped so neighbours ±1 stay inside
// the bias: v = 2.3 with cells of 0.5 (inverse 2) gives floor(4.6) = 4; NaN and large negatives
// give −2^29.
int CellCoord(float v, float inverse)
{
    float c = std::floor(v * inverse);
    if (!(c > -kCellLimit)) return -kCellLimit;  // NaN too
    if (c > kCellLimit) return kCellLimit;
    return (int)c;
}

// Sorting these keys orders cells by row (y), then by column (x); converting a negative int to u64
// wraps, and adding the bias brings it back to a small positive value.
u64 CellKey(int x, int y)
{
    return ((u64)((u64)y + kCellBias) << 32) | (u64)((u64)x + kCellBias);
}

// Projects p onto the segment with the parameter t clamped to [0, 1], so points past an end map to
// that end; a zero-length segment returns a.
b2Vec2 ClosestOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    b2Vec2 e = b - a;
    float l2 = b2Dot(e, e);
    if (l2 <= 0.0f) return a;
    float t = b2Clamp(b2Dot(p - a, e) / l2, 0.0f, 1.0f);
    return a + t * e;
}

// Distance and outward normal from a two-sided segment, in the shape's frame.
void SegmentDistance(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float radius, float* distance,
                     b2Vec2* normal)
{
    b2Vec2 q = ClosestOnSegment(p, a, b);
    b2Vec2 d = p - q;
    float l = d.Length();
    if (l > b2_epsilon) {
        *normal = (1.0f / l) * d;
    } else {
        // Here p lies on the segment, so p − q gives no direction; the segment's perpendicular
        // (e.y, −e.x) is used instead, e.g. (0, −1) for a segment from (0, 0) to (1, 0).
        b2Vec2 e = b - a;
        e.Normalize();
        *normal = b2Vec2(e.y, -e.x);
    }
    *distance = l - radius;
}

// Fixtures the particle queries leave out: sensors, and any fixture whose runner data marks it as
// a twin; a fixture without that data is kept.
bool Skipped(const b2Fixture* fixture)
{
    if (fixture->IsSensor()) return true;
    const PhysicsFixtureData* data = PhysicsFixture_Data(fixture);
    return data != nullptr && data->isTwin;  // a chain's twin: the chain is two-sided here
}

}  // namespace

// Signed distance from the world point p to child `child` of the fixture (negative inside) and the
// outward normal in world terms; returns false, leaving both outputs untouched, for a polygon of
// fewer than three vertices or any other shape type.
bool ParticleShape_Distance(const b2Fixture* fixture, int child, const b2Vec2& p, float* distance,
                            b2Vec2* normal)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    // The test runs in the body's frame; only the normal is rotated back at the end, since a
    // distance needs no transform.
    b2Vec2 local = b2MulT(xf, p);
    b2Vec2 n(0.0f, 0.0f);
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = (const b2CircleShape*)shape;
        b2Vec2 d = local - circle->m_p;
        float l = d.Length();
        // A point at the circle's centre has no outward direction; (0, −1) is taken so the result
        // stays finite.
        n = l > b2_epsilon ? (1.0f / l) * d : b2Vec2(0.0f, -1.0f);
        *distance = l - circle->m_radius;
        break;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = (const b2PolygonShape*)shape;
        int count = polygon->m_count;
        if (count < 3) return false;
        float best = -FLT_MAX;
        int face = 0;
        for (int i = 0; i < count; ++i) {
            // Separation from each face's line; for a convex polygon the largest one is ≤ 0 only
            // when the point is inside, and that face is the nearest way out.
            float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (s > best) {
                best = s;
                face = i;
            }
        }
        if (best <= 0.0f) {  // inside: out through the nearest face
            n = polygon->m_normals[face];
            *distance = best - polygon->m_radius;
            break;
        }
        // Outside, the nearest edge, treated as a plain segment, gives both the distance and the
        // normal from its closest point, which rounds the corners.
        float nearest = FLT_MAX;
        for (int i = 0; i < count; ++i) {
            const b2Vec2& a = polygon->m_vertices[i];
            // The last edge closes back to vertex 0.
            const b2Vec2& b = polygon->m_vertices[i + 1 < count ? i + 1 : 0];
            float d;
            b2Vec2 m;
            SegmentDistance(local, a, b, 0.0f, &d, &m);
            if (d < nearest) {
                nearest = d;
                n = m;
            }
        }
        *distance = nearest - polygon->m_radius;
        break;
    }
    case b2Shape::e_edge: {
        const auto* edge = (const b2EdgeShape*)shape;
        SegmentDistance(local, edge->m_vertex1, edge->m_vertex2, edge->m_radius, distance, &n);
        break;
    }
    // Each chain child is taken as its own edge; SegmentDistance ignores which side faces out.
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        ((const b2ChainShape*)shape)->GetChildEdge(&edge, child);
        SegmentDistance(local, edge.m_vertex1, edge.m_vertex2, edge.m_radius, distance, &n);
        break;
    }
    default:
        return false;
    }
    *normal = b2Mul(xf.q, n);
    return true;
}

// Groups are owned here: each came from new in CreateParticleGroup, and DestroyGroup deletes the
// ones removed earlier.
CLiquidParticles::~CLiquidParticles()
{
    for (ParticleGroup* group : groups) delete group;
}

float CLiquidParticles::Stride() const
{
    // Spacing of a group's lattice: a diameter of 1 gives 0.75.
    return kStrideRatio * Diameter();
}

// Mass of one particle is the density times the area of its lattice cell: diameter 1 and density 2
// give 2 × 0.75² = 1.125.
float CLiquidParticles::ParticleMass() const
{
    float stride = Stride();
    return parameters.density * stride * stride;
}

// ---- Particles ----------------------------------------------------------------------------------

int CLiquidParticles::CreateParticle(const ParticleDef& def)
{
    // A positive maxCount caps the count; −1 tells the caller that no particle was made.
    if (parameters.maxCount > 0 && Count() >= parameters.maxCount) return -1;
    flags.push_back(def.flags);
    positions.push_back(def.position);
    velocities.push_back(def.velocity);
    colours.push_back(def.colour);
    userData.push_back(def.userData);
    // The particle belongs to no group until CreateParticleGroup sets this entry.
    groupOf.push_back(nullptr);
    // A particle made as a zombie is dropped by the next RemoveZombies without a scan.
    if (def.flags & kParticleZombie) hasZombies = true;
    // The index holds only until the next Reorder, which the next Step runs whenever any particle
    // is a zombie.
    return Count() - 1;
}

// Removal is deferred: the particle only gets the zombie flag, and an out-of-range index is
// ignored.
void CLiquidParticles::DestroyParticle(int index)
{
    if (index < 0 || index >= Count()) return;
    flags[index] |= kParticleZombie;
    hasZombies = true;
}

int CLiquidParticles::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform)
{
    int destroyed = 0;
    for (int i = 0; i < Count(); ++i) {
        // Particles already flagged are skipped, so the result counts only newly flagged ones.
        if ((flags[i] & kParticleZombie) || !shape.TestPoint(transform, positions[i])) continue;
        flags[i] |= kParticleZombie;
        ++destroyed;
    }
    if (destroyed > 0) hasZombies = true;
    return destroyed;
}

// `order` lists old indices in their new order, and any index not listed is dropped. Pairs and
// triads are renumbered, those that touch a dropped particle are erased, and each group's run is
// rebuilt from groupOf: order {0, 2} over three particles maps 0→0, 1→dropped, 2→1, so a pair (0,
// 2) becomes (0, 1) and a pair (1, 2) is erased.
void CLiquidParticles::Reorder(const std::vector<int>& order)
{
    const int before = Count();
    // One generic gather serves vectors of every element type; the rebuilt vector is swapped in.
    auto gather = [&order](auto& buffer) {
        std::remove_reference_t<decltype(buffer)> moved;
        moved.reserve(order.size());
        for (int old : order) moved.push_back(buffer[old]);
        buffer.swap(moved);
    };
    gather(flags);
    gather(positions);
    gather(velocities);
    gather(colours);
    gather(userData);
    gather(groupOf);

    std::vector<int> newIndex(before, -1);
    for (int i = 0; i < (int)order.size(); ++i) newIndex[order[i]] = i;
    auto remapPair = [&newIndex](Pair& p) {
        p.a = newIndex[p.a];
        p.b = newIndex[p.b];
        return p.a < 0 || p.b < 0;
    };
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), remapPair), pairs.end());
    auto remapTriad = [&newIndex](Triad& t) {
        t.a = newIndex[t.a];
        t.b = newIndex[t.b];
        t.c = newIndex[t.c];
        return t.a < 0 || t.b < 0 || t.c < 0;
    };
    triads.erase(std::remove_if(triads.begin(), triads.end(), remapTriad), triads.end());

    // Runs are rebuilt from groupOf alone, spanning from a group's first member to its last, so
    // [first, end) holds only that group while its members lie together.
    for (ParticleGroup* group : groups) group->first = group->end = -1;
    for (int i = 0; i < Count(); ++i) {
        ParticleGroup* group = groupOf[i];
        if (group == nullptr) continue;
        if (group->first < 0) group->first = i;
        group->end = i + 1;
    }
    // An emptied group gets an empty run at the end, where a new group's particles would start.
    for (ParticleGroup* group : groups)
        if (group->first < 0) group->first = group->end = Count();
}

void CLiquidParticles::RemoveZombies()
{
    // hasZombies spares the scan; the scan still catches zombie flags that were set without it.
    bool any = hasZombies;
    if (!any)
        for (u32 f : flags)
            if (f & kParticleZombie) {
                any = true;
                break;
            }
    hasZombies = false;
    if (any) {
        std::vector<int> order;
        order.reserve(flags.size());
        for (int i = 0; i < Count(); ++i)
            if (!(flags[i] & kParticleZombie)) order.push_back(i);
        Reorder(order);
    }
    // The index advances only when nothing was erased, since DestroyGroup removes the group from
    // `groups`; an empty group without destroyAutomatically stays.
    for (size_t i = 0; i < groups.size();) {
        ParticleGroup* group = groups[i];
        if (group->Count() == 0 && group->destroyAutomatically) {
            // tell = true calls groupDestroyed, if set, before the group is deleted.
            DestroyGroup(group, true);
            continue;
        }
        ++i;
    }
}

// ---- Groups -------------------------------------------------------------------------------------

ParticleGroup* CLiquidParticles::CreateParticleGroup(const ParticleGroupDef& def, const b2Shape* shape)
{
    // Owned by `groups` from here on.
    auto* group = new ParticleGroup;
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->destroyAutomatically = def.destroyAutomatically;
    group->userData = def.userData;
    group->transform.Set(def.position, def.angle);
    // The run starts empty at the end of the buffers, and the particles appended below extend it.
    group->first = group->end = Count();
    groups.push_back(group);
    // Without a shape the group stays empty.
    if (shape == nullptr) return group;

    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    // Lattice points are taken in the shape's own frame at multiples of the stride and only then
    // moved by the group transform.
    shape->ComputeAABB(&box, identity, 0);
    const float stride = Stride();
    // A lattice beyond any count a world can step (or no lattice at all,
    // for a radius that is not a positive number) makes an empty group.
    const double x0 = std::floor(box.lowerBound.x / stride), y0 = std::floor(box.lowerBound.y / stride);
    // Counted in double so a huge box cannot overflow: a box from (−1, −1) to (1, 1) with stride
    // 0.75 gives x0 = y0 = −2 and about 4.33 × 4.33 ≈ 19 points.
    const double columns = box.upperBound.x / stride - x0 + 1, rows = box.upperBound.y / stride - y0 + 1;
    // The negated tests also reject NaN; the bounds on x0 and y0 keep the int casts and CellKey
    // within range.
    if (!(stride > 0.0f) || !(columns * rows <= (double)kMaxLattice) || !(std::fabs(x0) < kCellLimit) ||
        !(std::fabs(y0) < kCellLimit))
        return group;
    std::vector<int> latticeX, latticeY;
    for (int j = (int)y0; (float)j * stride < box.upperBound.y; ++j) {
        for (int i = (int)x0; (float)i * stride < box.upperBound.x; ++i) {
            b2Vec2 local((float)i * stride, (float)j * stride);
            if (!shape->TestPoint(identity, local)) continue;
            ParticleDef particle;
            particle.flags = def.flags;
            particle.position = b2Mul(group->transform, local);
            // Velocity of a rigid motion about def.position: v + ω × r.
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
            particle.colour = def.colour;
            particle.userData = def.userData;
            int index = CreateParticle(particle);
            // At maxCount only this row stops; later rows fail at their first inside point as
            // well, since the count stays at the cap.
            if (index < 0) break;
            // Particles are appended one after another, so lattice entry k belongs to particle
            // first + k, which MakePairsAndTriads relies on.
            groupOf[index] = group;
            latticeX.push_back(i);
            latticeY.push_back(j);
        }
    }
    group->end = Count();
    MakePairsAndTriads(group->first, group->end, latticeX, latticeY);
    return group;
}

void CLiquidParticles::MakePairsAndTriads(int first, int end, const std::vector<int>& latticeX,
                                         const std::vector<int>& latticeY)
{
    // Every particle of one call shares def.flags, so the first one decides whether any links are
    // needed.
    if (first >= end || !(flags[first] & (kParticleSpring | kParticleElastic))) return;
    std::unordered_map<u64, int> at;
    // Maps each lattice cell to its particle, so neighbours can be found by lattice coordinates.
    for (int k = 0; k < end - first; ++k) at[CellKey(latticeX[k], latticeY[k])] = first + k;
    auto find = [&at](int i, int j) {
        auto it = at.find(CellKey(i, j));
        return it == at.end() ? -1 : it->second;
    };
    const float strength = groupOf[first]->strength;
    for (int k = 0; k < end - first; ++k) {
        int i = latticeX[k], j = latticeY[k], a = first + k;
        // Only the neighbours at i + 1 and j + 1 are looked up, so each lattice edge and square is
        // linked once, from its corner with the smallest coordinates.
        int right = find(i + 1, j), below = find(i, j + 1), corner = find(i + 1, j + 1);
        // Each spring's rest length is the distance between its particles at creation.
        if (flags[a] & kParticleSpring) {
            for (int b : {right, below})
                if (b >= 0) pairs.push_back({a, b, strength, b2Distance(positions[a], positions[b])});
        }
        if (flags[a] & kParticleElastic) {
            auto triad = [&](int p, int q, int r) {
                if (p < 0 || q < 0 || r < 0) return;
                b2Vec2 mid = (1.0f / 3.0f) * (positions[p] + positions[q] + positions[r]);
                triads.push_back({p, q, r, strength, positions[p] - mid, positions[q] - mid, positions[r] - mid});
            };
            // Each lattice square is split into the triangles (a, right, below) and (right,
            // corner, below); each triad stores its corners' offsets from their centroid as the
            // rest shape that SolveElastic pulls towards.
            triad(a, right, below);
            triad(right, corner, below);
        }
    }
}

// Afterwards the particles of `from` belong to `to`, and `from` is deleted without calling
// groupDestroyed; the seam index assumes each group's particles fill exactly its run.
void CLiquidParticles::JoinParticleGroups(ParticleGroup* to, ParticleGroup* from)
{
    if (to == from) return;
    // to's run, then from's, at the end of the buffers.
    std::vector<int> order;
    order.reserve(flags.size());
    for (int i = 0; i < Count(); ++i)
        if (groupOf[i] != to && groupOf[i] != from) order.push_back(i);
    for (int i = to->first; i < to->end; ++i) order.push_back(i);
    for (int i = from->first; i < from->end; ++i) order.push_back(i);
    // The seam is where the particles of `from` start once reordered: with 10 particles, `to` at
    // [2, 5) and `from` at [7, 9), the order is 0, 1, 5, 6, 9, 2, 3, 4, 7, 8 and the seam is 8, so
    // `to` becomes [5, 10).
    const int seam = Count() - from->Count();
    // Reassigned before Reorder so that the rebuilt run of `to` covers both sets.
    for (int i = from->first; i < from->end; ++i) groupOf[i] = to;
    to->groupFlags |= from->groupFlags;
    Reorder(order);
    // No particle points at `from` any more, so this call only unlists and deletes it.
    DestroyGroup(from, false);
    LinkAcrossSeam(to->first, seam, to->end);
}

void CLiquidParticles::LinkAcrossSeam(int first, int seam, int end)
{
    // Springs between neighbours of the two sides, and elastic triads of
    // close neighbours that take particles from both.
    const float stride = Stride(), reach = 1.5f * stride;
    // There is nothing to link unless both sides of the seam hold particles.
    if (!(stride > 0.0f) || first >= seam || seam >= end) return;
    // Cells are the size of the reach, so the 3 × 3 block around a particle holds every particle
    // within reach.
    const float inverse = 1.0f / reach;
    std::unordered_map<u64, std::vector<int>> cells;
    for (int i = first; i < end; ++i)
        if (flags[i] & (kParticleSpring | kParticleElastic))
            cells[CellKey(CellCoord(positions[i].x, inverse), CellCoord(positions[i].y, inverse))].push_back(i);
    auto near = [&](int i) {
        std::vector<int> out;
        int cx = CellCoord(positions[i].x, inverse), cy = CellCoord(positions[i].y, inverse);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x) {
                auto it = cells.find(CellKey(x, y));
                if (it == cells.end()) continue;
                for (int j : it->second)
                    if (j != i && b2DistanceSquared(positions[i], positions[j]) < reach * reach) out.push_back(j);
            }
        return out;
    };
    const float strength = groupOf[first]->strength, diameter = Diameter();
    // a runs only over the side of `to` and b only over the side of `from`, so each cross-seam
    // pair is met once.
    for (int a = first; a < seam; ++a) {
        if (!(flags[a] & (kParticleSpring | kParticleElastic))) continue;
        std::vector<int> around = near(a);
        for (int b : around) {
            if (b < seam) continue;
            float d = b2Distance(positions[a], positions[b]);
            // A spring needs the flag on both particles and a gap under one diameter; its rest
            // length is the present gap.
            if ((flags[a] & flags[b] & kParticleSpring) && d < diameter) pairs.push_back({a, b, strength, d});
            if (!(flags[a] & flags[b] & kParticleElastic)) continue;
            // Each seam triangle once: its other corner after b, or a
            // corner on a's side after a.
            for (int c : around) {
                // c must also be elastic and within reach of both a (it came from `around`) and b.
                if (c == b || !(flags[c] & kParticleElastic) || (c >= seam ? c < b : c < a)) continue;
                if (b2DistanceSquared(positions[b], positions[c]) >= reach * reach) continue;
                b2Vec2 mid = (1.0f / 3.0f) * (positions[a] + positions[b] + positions[c]);
                triads.push_back({a, b, c, strength, positions[a] - mid, positions[b] - mid, positions[c] - mid});
            }
        }
    }
}

void CLiquidParticles::DestroyParticlesInGroup(ParticleGroup* group)
{
    // Deferred like DestroyParticle; the run is emptied at the next RemoveZombies.
    for (int i = group->first; i < group->end; ++i) flags[i] |= kParticleZombie;
    if (group->Count() > 0) hasZombies = true;
}

void CLiquidParticles::DestroyGroup(ParticleGroup* group, bool tell)
{
    // The callback sees the group while it is still listed and still holds its run.
    if (tell && groupDestroyed) groupDestroyed(group);
    // Only entries that still point at this group are cleared, so particles moved to another group
    // keep theirs.
    for (int i = group->first; i < group->end; ++i)
        if (groupOf[i] == group) groupOf[i] = nullptr;
    // The group must be listed; its pointer dangles after the delete.
    groups.erase(std::find(groups.begin(), groups.end(), group));
    delete group;
}

// Treats the group as one body of particles, each of ParticleMass: mean position and velocity,
// inertia Σ m·r² about the mean, and angular velocity as angular momentum over inertia. An empty
// group returns the defaults; a single particle has no inertia and keeps the default angular
// velocity.
ParticleGroupMotion CLiquidParticles::GroupMotion(const ParticleGroup* group) const
{
    ParticleGroupMotion m;
    int n = group->Count();
    if (n <= 0) return m;
    const float mass = ParticleMass();
    for (int i = group->first; i < group->end; ++i) {
        m.centre += positions[i];
        m.linearVelocity += velocities[i];
    }
    m.centre *= 1.0f / (float)n;
    m.linearVelocity *= 1.0f / (float)n;
    float momentum = 0;
    for (int i = group->first; i < group->end; ++i) {
        b2Vec2 r = positions[i] - m.centre;
        m.inertia += mass * b2Dot(r, r);
        momentum += mass * b2Cross(r, velocities[i] - m.linearVelocity);
    }
    m.mass = mass * (float)n;
    if (m.inertia > 0) m.angularVelocity = momentum / m.inertia;
    return m;
}

// ---- The step -----------------------------------------------------------------------------------

void CLiquidParticles::Step(float dt, b2World* world)
{
    // Zombies are removed first, so indices handed out or destroyed since the last step stay valid
    // until here.
    RemoveZombies();
    const int n = Count();
    // A non-positive or NaN dt does nothing.
    if (n == 0 || !(dt > 0.0f)) return;
    // Without a size or a density there is nothing to solve: the particles
    // fall freely.
    const float diameter = Diameter();
    // With a non-finite or non-positive diameter or density no contact can be measured, so only
    // gravity and motion apply, and wall particles stay put.
    if (!(diameter > 0.0f) || !std::isfinite(diameter) || !(parameters.density > 0.0f) ||
        !std::isfinite(parameters.density)) {
        SolveGravity(dt, world->GetGravity());
        for (int i = 0; i < n; ++i)
            if (!(flags[i] & kParticleWall)) positions[i] += dt * velocities[i];
        return;
    }
    // The unions of particle and group flags let each solver run only when some particle or group
    // asks for it.
    allFlags = 0;
    for (u32 f : flags) allFlags |= f;
    allGroupFlags = 0;
    for (const ParticleGroup* group : groups) allGroupFlags |= group->groupFlags;

    // FindContacts builds the sorted cell list that FindBodyContacts searches, and
    // FindBodyContacts needs the fixtures FindCandidates collected, so this order is required.
    FindContacts();
    FindCandidates(world, dt);
    FindBodyContacts();
    // Later solvers read this weight as crowding: the contact weights of each particle summed over
    // both particles and fixtures.
    weights.assign(n, 0.0f);
    for (const Contact& c : contacts) {
        weights[c.a] += c.weight;
        weights[c.b] += c.weight;
    }
    for (const BodyContact& c : bodyContacts) weights[c.index] += c.weight;

    // Velocity changes come first, then the speed limit, then the sweep against fixtures so that
    // the final velocity cannot carry a particle through one; rigid groups then overwrite their
    // members' velocities, and walls are stopped before positions move.
    if (allFlags & kParticlePowder) SolvePowder(dt);
    if (allFlags & kParticleTensile) SolveTension(dt);
    if (allFlags & kParticleViscous) SolveViscous();
    if (allGroupFlags & kParticleGroupSolid) SolveSolid(dt);
    if (allFlags & kParticleColourMixing) SolveColourMixing();
    SolveGravity(dt, world->GetGravity());
    SolvePressure(dt);
    SolveDamping(dt);
    if (allFlags & kParticleElastic) SolveElastic(dt);
    if (allFlags & kParticleSpring) SolveSpring(dt);
    LimitVelocity(dt);
    SolveCollision(dt);
    if (allGroupFlags & kParticleGroupRigid) SolveRigid(dt);
    if (allFlags & kParticleWall) SolveWall();
    for (int i = 0; i < n; ++i) positions[i] += dt * velocities[i];
}

void CLiquidParticles::FindContacts()
{
    contacts.clear();
    const int n = Count();
    const float diameter = Diameter();
    // Cells are one diameter wide, so a pair closer than a diameter always lies in the same cell
    // or in neighbouring ones.
    const float inverse = 1.0f / diameter;
    const float d2max = diameter * diameter;
    sorted.resize(n);
    std::iota(sorted.begin(), sorted.end(), 0);
    std::vector<u64> keys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = CellKey(CellCoord(positions[i].x, inverse), CellCoord(positions[i].y, inverse));
    // Ties go by index, so the order, and with it the contact list, comes out the same each step.
    std::sort(sorted.begin(), sorted.end(), [&keys](int a, int b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
    cellOf.resize(n);
    // cellOf[k] is the key of sorted[k], in ascending order.
    for (int k = 0; k < n; ++k) cellOf[k] = keys[sorted[k]];

    auto test = [&](int a, int b) {
        u32 fa = flags[a], fb = flags[b];
        // Two walls never interact.
        if ((fa & fb & kParticleWall) != 0) return;
        b2Vec2 d = positions[b] - positions[a];
        float l2 = b2Dot(d, d);
        if (l2 >= d2max) return;
        float l = std::sqrt(l2);
        // Coincident particles get the arbitrary normal (0, 1).
        b2Vec2 normal = l > b2_epsilon ? (1.0f / l) * d : b2Vec2(0.0f, 1.0f);
        // Contacts are stored with a < b and the normal pointing from a to b.
        if (a > b) {
            std::swap(a, b);
            normal = -normal;
        }
        // The weight falls from 1 at zero distance to 0 at one diameter: particles 0.25 apart with
        // diameter 1 give 0.75.
        contacts.push_back({a, b, 1.0f - l * inverse, normal, fa | fb});
    };

    // Each cell meets itself, its right neighbour and the three cells below.
    int below = 0;  // moving start of the search in the next row
    // Over the whole grid each neighbouring pair of cells is visited once this way, since left and
    // upper neighbours are reached from their own side.
    for (int start = 0; start < n;) {
        u64 key = cellOf[start];
        int end = start + 1;
        while (end < n && cellOf[end] == key) ++end;
        for (int p = start; p < end; ++p)
            for (int q = p + 1; q < end; ++q) test(sorted[p], sorted[q]);
        // Sorted keys put the cell one column to the right directly after this one, if it holds
        // particles.
        for (int q = end; q < n && cellOf[q] == key + 1; ++q)
            for (int p = start; p < end; ++p) test(sorted[p], sorted[q]);
        // The row below spans columns x − 1 to x + 1, that is keys key + 2^32 − 1 to key + 2^32 +
        // 1.
        const u64 low = key + (1ull << 32) - 1, high = key + (1ull << 32) + 1;
        // Both key and low only grow, so `below` only moves forward and the search stays linear in
        // n.
        if (below < end) below = end;
        while (below < n && cellOf[below] < low) ++below;
        for (int q = below; q < n && cellOf[q] <= high; ++q)
            for (int p = start; p < end; ++p) test(sorted[p], sorted[q]);
        start = end;
    }
}

void CLiquidParticles::FindCandidates(b2World* world, float dt)
{
    candidates.clear();
    b2AABB all;
    // The box is seeded with particle 0, so Step's check n > 0 is needed; it grows to cover each
    // particle now and after dt, and is then widened by a diameter.
    all.lowerBound = all.upperBound = positions[0];
    for (int i = 0; i < Count(); ++i) {
        b2Vec2 p = positions[i], q = p + dt * velocities[i];
        all.lowerBound = b2Min(all.lowerBound, b2Min(p, q));
        all.upperBound = b2Max(all.upperBound, b2Max(p, q));
    }
    b2Vec2 margin(Diameter(), Diameter());
    all.lowerBound -= margin;
    all.upperBound += margin;
    struct Query : b2QueryCallback {
        std::vector<Candidate>* out;
        b2AABB box;
        bool ReportFixture(b2Fixture* fixture) override
        {
            // Each overlapping child is recorded with its own AABB, so later passes test children
            // separately.
            if (Skipped(fixture)) return true;
            for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2AABB& childBox = fixture->GetAABB(child);
                if (b2TestOverlap(childBox, box)) out->push_back({fixture, child, childBox});
            }
            return true;
        }
    } query;
    query.out = &candidates;
    query.box = all;
    world->QueryAABB(&query, all);
}

void CLiquidParticles::FindBodyContacts()
{
    bodyContacts.clear();
    if (candidates.empty()) return;
    const float diameter = Diameter(), inverse = 1.0f / diameter;
    const float particleMass = ParticleMass();
    const float particleInverseMass = 1.0f / particleMass;
    const int n = Count();

    auto touch = [&](const Candidate& c, int i) {
        // Wall particles take no fixture contacts.
        if (flags[i] & kParticleWall) return;
        b2Vec2& p = positions[i];
        float d;
        b2Vec2 normal(0.0f, 0.0f);
        // Shapes that ParticleShape_Distance cannot measure, and surfaces a diameter or more away,
        // make no contact.
        if (!ParticleShape_Distance(c.fixture, c.child, p, &d, &normal) || d >= diameter) return;
        b2Body* body = c.fixture->GetBody();
        if (d < 0.0f) {  // inside: out to the surface, no longer moving in
            // The particle moves to b2_linearSlop outside: with d = −0.1 it moves 0.1 plus the
            // slop along the normal.
            p += (b2_linearSlop - d) * normal;
            b2Vec2 relative = velocities[i] - body->GetLinearVelocityFromWorldPoint(p);
            float vn = b2Dot(relative, normal);
            if (vn < 0.0f) velocities[i] -= vn * normal;
            // The contact is then weighed as if the particle were just touching.
            d = b2_linearSlop;
        }
        float inverseMass = particleInverseMass;
        if (body->GetType() == b2_dynamicBody) {
            // GetInertia is about the body origin; subtracting m·|localCenter|² moves it to the
            // centre of mass.
            float bodyMass = body->GetMass(), bodyInertia = body->GetInertia() - bodyMass * body->GetLocalCenter().LengthSquared();
            float rn = b2Cross(p - body->GetWorldCenter(), normal);
            if (bodyMass > 0) inverseMass += 1.0f / bodyMass;
            // Effective inverse mass along the normal, kept as its inverse in c.mass: a particle
            // of 1.125 (inverse 0.889) against a body of 2 (0.5) hit through its centre (rn = 0)
            // gives 1 / 1.389 ≈ 0.72.
            if (bodyInertia > 0) inverseMass += rn * rn / bodyInertia;
        }
        bodyContacts.push_back({i, body, 1.0f - d * inverse, normal, 1.0f / inverseMass});
    };

    for (const Candidate& c : candidates) {
        b2AABB box = c.box;
        box.lowerBound -= b2Vec2(diameter, diameter);
        box.upperBound += b2Vec2(diameter, diameter);
        int x0 = CellCoord(box.lowerBound.x, inverse), x1 = CellCoord(box.upperBound.x, inverse);
        int y0 = CellCoord(box.lowerBound.y, inverse), y1 = CellCoord(box.upperBound.y, inverse);
        auto inside = [&box](const b2Vec2& p) {
            return p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y &&
                   p.y <= box.upperBound.y;
        };
        // The row-by-row search costs one binary search per row, so a box taller than n / 4 + 1
        // cells scans every particle instead: 100 particles against a box 30 rows tall take the
        // full scan.
        if ((s64)(y1 - y0 + 1) > (s64)n / 4 + 1) {  // tall: every particle
            for (int i = 0; i < n; ++i)
                if (inside(positions[i])) touch(c, i);
            continue;
        }
        for (int y = y0; y <= y1; ++y) {
            // Within one row the keys from x0 to x1 are contiguous in sort order, so one
            // lower_bound finds the start.
            u64 low = CellKey(x0, y), high = CellKey(x1, y);
            auto k = std::lower_bound(cellOf.begin(), cellOf.end(), low) - cellOf.begin();
            for (; k < n && cellOf[k] <= high; ++k) {
                int i = sorted[k];
                if (inside(positions[i])) touch(c, i);
            }
        }
    }
}

void CLiquidParticles::SolveGravity(float dt, const b2Vec2& gravity)
{
    // gravityScale multiplies the world's gravity; walls are left out.
    b2Vec2 dv = (dt * parameters.gravityScale) * gravity;
    for (int i = 0; i < Count(); ++i)
        if (!(flags[i] & kParticleWall)) velocities[i] += dv;
}

void CLiquidParticles::SolvePowder(float dt)
{
    const float strength = kPowderStrength * Diameter() / dt;
    // Weight 0.25 means a gap of 0.75 diameters, the lattice stride, so only particles closer than
    // their lattice spacing are pushed apart.
    const float minWeight = 1.0f - kStrideRatio;
    const float mass = ParticleMass();
    for (const BodyContact& c : bodyContacts) {
        if (!(flags[c.index] & kParticlePowder) || c.weight <= minWeight) continue;
        // The push grows linearly above that weight: weight 0.5, diameter 1 and dt 1/60 give 30 ×
        // 0.25 = 7.5 m/s along the normal, and a dynamic body takes the opposite impulse, mass ×
        // push.
        b2Vec2 f = (strength * (c.weight - minWeight)) * c.normal;
        velocities[c.index] += f;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * f, positions[c.index], true);
    }
    for (const Contact& c : contacts) {
        if (!(c.flags & kParticlePowder) || c.weight <= minWeight) continue;
        b2Vec2 f = (strength * (c.weight - minWeight)) * c.normal;
        // The normal points from a to b, so subtracting from a and adding to b separates them.
        velocities[c.a] -= f;
        velocities[c.b] += f;
    }
}

void CLiquidParticles::SolveTension(float dt)
{
    const int n = Count();
    tension.assign(n, b2Vec2_zero);
    for (const Contact& c : contacts) {
        if (!(c.flags & kParticleTensile)) continue;
        // Each contact adds (1 − w) w along its normal; the difference of these sums across a pair
        // adds a push or pull below.
        b2Vec2 t = ((1.0f - c.weight) * c.weight) * c.normal;
        tension[c.a] -= t;
        tension[c.b] += t;
    }
    const float critical = Diameter() / dt;
    const float pressure = kTensionPressure * critical, normal = kTensionNormal * critical;
    const float limit = kMaxForce * critical;
    for (const Contact& c : contacts) {
        if (!(c.flags & kParticleTensile)) continue;
        float h = weights[c.a] + weights[c.b];
        b2Vec2 s = tension[c.b] - tension[c.a];
        // The pressure term h − 2 is negative when the pair's summed weights are under 2, which
        // pulls the two together; the sum is capped only from above by `limit` and then scaled by
        // the contact weight.
        float fn = std::min(pressure * (h - 2.0f) + normal * b2Dot(s, c.normal), limit) * c.weight;
        b2Vec2 f = fn * c.normal;
        velocities[c.a] -= f;
        velocities[c.b] += f;
    }
}

void CLiquidParticles::SolveViscous()
{
    const float mass = ParticleMass();
    for (const BodyContact& c : bodyContacts) {
        if (!(flags[c.index] & kParticleViscous)) continue;
        b2Vec2 p = positions[c.index];
        // The particle moves a quarter of the weighted way towards the velocity of the body's
        // surface at its position, and a dynamic body takes the opposite impulse.
        b2Vec2 f = (kViscousStrength * c.weight) * (c.body->GetLinearVelocityFromWorldPoint(p) - velocities[c.index]);
        velocities[c.index] += f;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * f, p, true);
    }
    for (const Contact& c : contacts) {
        if (!(c.flags & kParticleViscous)) continue;
        // Pairs exchange that share of their difference: weight 1 and velocities 0 and 4 along x
        // give f = 1, leaving 1 and 3.
        b2Vec2 f = (kViscousStrength * c.weight) * (velocities[c.b] - velocities[c.a]);
        velocities[c.a] += f;
        velocities[c.b] -= f;
    }
}

void CLiquidParticles::SolveSolid(float dt)
{
    // Particles of another group are pushed out of a solid group.
    const float strength = kEjectionStrength * Diameter() / dt;
    for (const Contact& c : contacts) {
        const ParticleGroup* ga = groupOf[c.a];
        const ParticleGroup* gb = groupOf[c.b];
        // Pairs within one group, two ungrouped particles included, are skipped; only a pair
        // across groups with at least one solid side is pushed, growing with the square of the
        // weight.
        if (ga == gb) continue;
        u32 groupFlags = (ga ? ga->groupFlags : 0) | (gb ? gb->groupFlags : 0);
        if (!(groupFlags & kParticleGroupSolid)) continue;
        b2Vec2 f = (strength * c.weight * c.weight) * c.normal;
        velocities[c.a] -= f;
        velocities[c.b] += f;
    }
}

void CLiquidParticles::SolveColourMixing()
{
    for (const Contact& c : contacts) {
        if ((flags[c.a] & flags[c.b] & kParticleColourMixing) == 0) continue;
        ParticleColour& a = colours[c.a];
        ParticleColour& b = colours[c.b];
        auto mix = [](u8& x, u8& y) {
            int d = (kColourMixing * ((int)y - (int)x)) >> 8;
            x = (u8)((int)x + d);
            y = (u8)((int)y - d);
        };
        mix(a.r, b.r);
        mix(a.g, b.g);
        mix(a.b, b.b);
        mix(a.a, b.a);
    }
}

void CLiquidParticles::SolvePressure(float dt)
{
    const int n = Count();
    const float critical = Diameter() / dt;
    // Critical pressure is density × (diameter / dt)²; a particle's pressure is 0.05 of it per
    // unit of weight above 1, with weights capped at 5, so weight 3 gives 0.1 of it. Powder and
    // tensile particles make none.
    const float criticalPressure = parameters.density * critical * critical;
    const float perWeight = kPressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    pressures.resize(n);
    for (int i = 0; i < n; ++i) {
        float w = std::min(weights[i], kMaxWeight);
        pressures[i] = (flags[i] & (kParticlePowder | kParticleTensile))
                           ? 0.0f
                           : std::min(perWeight * std::max(0.0f, w - kMinWeight), maxPressure);
    }
    const float perPressure = dt / (parameters.density * Diameter());
    const float inverseMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts) {
        // The fixture side counts as a pressure of perWeight times the contact weight, added to
        // the particle's own.
        float h = pressures[c.index] + perWeight * c.weight;
        // f is an impulse scaled by the contact's effective mass: the particle gains f / particle
        // mass, and a dynamic body takes −f.
        b2Vec2 f = (perPressure * c.weight * c.mass * h) * c.normal;
        velocities[c.index] += inverseMass * f;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-f, positions[c.index], true);
    }
    for (const Contact& c : contacts) {
        float h = pressures[c.a] + pressures[c.b];
        b2Vec2 f = (perPressure * c.weight * h) * c.normal;
        velocities[c.a] -= f;
        velocities[c.b] += f;
    }
}

void CLiquidParticles::SolveDamping(float dt)
{
    const float linear = parameters.damping;
    // The quadratic term damps faster closing harder: with dt 1/60 and diameter 0.1, a closing
    // speed of 2 gives 2 / 6 ≈ 0.33.
    const float quadratic = dt / Diameter();
    const float inverseMass = 1.0f / ParticleMass();
    for (const BodyContact& c : bodyContacts) {
        b2Vec2 p = positions[c.index];
        float vn = b2Dot(velocities[c.index] - c.body->GetLinearVelocityFromWorldPoint(p), c.normal);
        // Only approaching contacts are damped.
        if (vn >= 0.0f) continue;
        float damping = std::max(linear * c.weight, std::min(-quadratic * vn, kMaxDampingFactor));
        b2Vec2 f = (-damping * c.mass * vn) * c.normal;
        velocities[c.index] += inverseMass * f;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const Contact& c : contacts) {
        float vn = b2Dot(velocities[c.b] - velocities[c.a], c.normal);
        if (vn >= 0.0f) continue;
        float damping = std::max(linear * c.weight, std::min(-quadratic * vn, kMaxDampingFactor));
        // a gains damping × vn along n and b loses it, so the closing speed shrinks by 2 × damping
        // of itself, and 0.5 stops it.
        b2Vec2 f = (damping * vn) * c.normal;
        velocities[c.a] += f;
        velocities[c.b] -= f;
    }
}

void CLiquidParticles::SolveElastic(float dt)
{
    const float strength = kElasticStrength / dt;
    for (const Triad& t : triads) {
        if (!(flags[t.a] & flags[t.b] & flags[t.c] & kParticleElastic)) continue;
        // Works on the positions predicted after dt.
        b2Vec2 pa = positions[t.a] + dt * velocities[t.a];
        b2Vec2 pb = positions[t.b] + dt * velocities[t.b];
        b2Vec2 pc = positions[t.c] + dt * velocities[t.c];
        b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= mid;
        pb -= mid;
        pc -= mid;
        b2Rot r;
        // Best-fit rotation from the rest offsets to the current ones, from summed cross and dot
        // products normalised to a unit rotation.
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        float len = std::sqrt(r.s * r.s + r.c * r.c);
        // Collapsed triads give no rotation and are skipped.
        if (!(len > b2_epsilon)) continue;
        r.s /= len;
        r.c /= len;
        float s = strength * t.strength;
        // Each corner is pulled towards its rest offset turned by that rotation; the rest offsets
        // and the current offsets each sum to zero, so the three changes sum to zero and the
        // triad's momentum is kept.
        velocities[t.a] += s * (b2Mul(r, t.pa) - pa);
        velocities[t.b] += s * (b2Mul(r, t.pb) - pb);
        velocities[t.c] += s * (b2Mul(r, t.pc) - pc);
    }
}

void CLiquidParticles::SolveSpring(float dt)
{
    const float strength = kSpringStrength / dt;
    for (const Pair& p : pairs) {
        // This check passes when either end carries the spring flag.
        if (!((flags[p.a] | flags[p.b]) & kParticleSpring)) continue;
        b2Vec2 pa = positions[p.a] + dt * velocities[p.a];
        b2Vec2 pb = positions[p.b] + dt * velocities[p.b];
        b2Vec2 d = pb - pa;
        float r1 = d.Length();
        if (!(r1 > b2_epsilon)) continue;
        // Pushes apart when compressed and pulls together when stretched: rest 1, predicted 1.2,
        // dt 1/60 and strength 1 give 15 × (−0.2 / 1.2) = −2.5 times d, moving a towards b and b
        // towards a.
        b2Vec2 f = (strength * p.strength * (p.distance - r1) / r1) * d;
        velocities[p.a] -= f;
        velocities[p.b] += f;
    }
}

void CLiquidParticles::LimitVelocity(float dt)
{
    // Only crowded particles: a lone one falls as a body does.
    const float critical = Diameter() / dt;
    // The cap is diameter / dt, one diameter per step: diameter 0.1 at dt 1/60 limits speed to 6
    // m/s.
    const float limit2 = critical * critical;
    for (int i = 0; i < Count(); ++i) {
        if (weights[i] <= 0.0f) continue;
        float v2 = velocities[i].LengthSquared();
        if (v2 > limit2) velocities[i] *= std::sqrt(limit2 / v2);
    }
}

void CLiquidParticles::SolveCollision(float dt)
{
    if (candidates.empty()) return;
    const float mass = ParticleMass();
    const float inverseDt = 1.0f / dt;
    // Every candidate comes from the one world the candidates were queried from.
    b2World* world = candidates.front().fixture->GetBody()->GetWorld();
    std::vector<Candidate> found;

    struct Query : b2QueryCallback {
        std::vector<Candidate>* out;
        b2AABB box;
        bool ReportFixture(b2Fixture* fixture) override
        {
            if (Skipped(fixture)) return true;
            for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2AABB& childBox = fixture->GetAABB(child);
                if (b2TestOverlap(childBox, box)) out->push_back({fixture, child, childBox});
            }
            return true;
        }
    } query;
    query.out = &found;

    for (int i = 0; i < Count(); ++i) {
        const b2Vec2 v = velocities[i];
        // A particle at rest traces no ray.
        if (v.x == 0.0f && v.y == 0.0f) continue;
        b2RayCastInput input;
        input.p1 = positions[i];
        input.p2 = positions[i] + dt * v;
        input.maxFraction = 1.0f;
        b2AABB box;
        box.lowerBound = b2Min(input.p1, input.p2);
        box.upperBound = b2Max(input.p1, input.p2);
        const std::vector<Candidate>* list = &candidates;
        // Past kLinearCandidates, each particle queries the world for its own swept box rather
        // than testing every candidate.
        if ((int)candidates.size() > kLinearCandidates) {
            found.clear();
            query.box = box;
            world->QueryAABB(&query, box);
            list = &found;
        }
        // Any real hit has a fraction of at most maxFraction 1, so 2 marks no hit.
        float best = 2.0f;
        b2Vec2 normal(0.0f, 0.0f);
        b2Fixture* hit = nullptr;
        for (const Candidate& c : *list) {
            if (!b2TestOverlap(c.box, box)) continue;
            b2RayCastOutput output;
            bool struck;
            if (c.fixture->GetType() == b2Shape::e_chain) {
                b2EdgeShape edge;
                ((const b2ChainShape*)c.fixture->GetShape())->GetChildEdge(&edge, c.child);
                // A chain child is cast as a two-sided edge, matching the twins that the queries
                // skip.
                edge.m_oneSided = false;
                struck = edge.RayCast(&output, input, c.fixture->GetBody()->GetTransform(), 0);
            } else {
                struck = c.fixture->RayCast(&output, input, c.child);
            }
            if (struck && output.fraction < best) {
                best = output.fraction;
                normal = output.normal;
                hit = c.fixture;
            }
        }
        if (hit == nullptr) continue;
        // The particle is set down at the nearest hit plus b2_linearSlop along its normal, and its
        // velocity becomes the one that reaches that point in dt; the momentum it loses goes into
        // a dynamic body as an impulse.
        b2Vec2 p = (1.0f - best) * input.p1 + best * input.p2 + b2_linearSlop * normal;
        b2Vec2 moved = inverseDt * (p - input.p1);
        velocities[i] = moved;
        b2Body* body = hit->GetBody();
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * (v - moved), p, true);
    }
}

void CLiquidParticles::SolveRigid(float dt)
{
    for (ParticleGroup* group : groups) {
        if (!(group->groupFlags & kParticleGroupRigid) || group->Count() == 0) continue;
        ParticleGroupMotion m = GroupMotion(group);
        b2Rot rotation(dt * m.angularVelocity);
        b2Transform step;
        step.q = rotation;
        // The step rotates about the group centre by dt·ω and moves by dt·v: x ↦ c + R(x − c) +
        // dt·v.
        step.p = dt * m.linearVelocity + m.centre - b2Mul(rotation, m.centre);
        // The group transform gathers each step's motion.
        group->transform = b2Mul(step, group->transform);
        // Velocities are replaced so that the final integration lands each particle where the
        // rigid motion puts it.
        for (int i = group->first; i < group->end; ++i)
            velocities[i] = (1.0f / dt) * (b2Mul(step, positions[i]) - positions[i]);
    }
}

void CLiquidParticles::SolveWall()
{
    // Walls keep zero velocity, so the final integration leaves them in place.
    for (int i = 0; i < Count(); ++i)
        if (flags[i] & kParticleWall) velocities[i].SetZero();
}
