/*
 * Keeps a growable array of control points and, after every change, rebuilds a polyline of
 * computed points with lengths accumulated along it. Straight paths copy the control points,
 * adding the first again when closed; smooth paths put a quadratic curve at each control point,
 * running between the midpoints of its two legs, and subdivide it until the legs are short.
 * Position queries map a fraction of the total length to a computed segment and interpolate inside
 * it, and Draw samples those positions into line strips. The transforms move control points about
 * their bounding-box centre through Shift, whose recompute refreshes the polyline.
 */
#include "Path/Path_Class.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Game/GameFile.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

// The control array grows to five more points than the one being added.
constexpr int kControlGrowth = 5;
constexpr int kComputedGrowth = 10;
// Compared with squared leg lengths, so no square root is needed: 4 * 4 = 16.
constexpr float kLegShortSquared = 16.0f;  // a control leg of 4 pixels or less
// Depth used for a stored precision outside 0..8 (a record's precision is
// kept as stored): the legs' length still ends the subdivision first for
// any sensible coordinates, and the point count stays bounded.
constexpr int kSubdivisionDepthLimit = 16;
// With no points, BoxCentre gives (1e8 + -1e8) / 2 = 0 on each axis.
constexpr float kBoxStart = 100000000.0f;
// One sample per 4 pixels: a length of 100 gives 25 samples.
constexpr float kDrawSampleSpacing = 0.25f;  // samples per pixel of length
// A path longer than any room (4,194,304 pixels) is drawn through this many
// samples, farther apart.
constexpr int kMostDrawSamples = 1 << 20;
constexpr int kRecordHeader = 20;            // name, kind, closed, precision, count
// Three 4-byte floats per point: x, y and speed at offsets 0, 4 and 8.
constexpr int kRecordPoint = 12;

// Returned by reference for every out-of-range index, so all those callers share it.
const PathPoint kDefaultPoint{0.0f, 0.0f, 1.0f};

// Averages speed along with position, so speed factors vary smoothly along curves.
PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

bool Finite(const PathPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.speed);
}

float LegSquared(const PathPoint& a, const PathPoint& b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

}  // namespace

CPath::~CPath()
{
    // Both arrays come from the memory manager, so they are freed with MEM_FREE.
    MEM_FREE(points);
    MEM_FREE(computed);
}

void CPath::Clear()
{
    MEM_FREE(points);
    MEM_FREE(computed);
    points = nullptr;
    computed = nullptr;
    // Kind, closed flag and precision stay; the recompute that follows zeroes the length.
    controlCapacity = computedCapacity = 0;
    count = computedCount = 0;
    Recompute();
}

bool CPath::ReserveControl(int needed)
{
    // Grows to exactly needed, with no spare room; on failure the old block and capacity stay.
    if (needed <= controlCapacity) return true;
    // Rejects any size whose byte count would overflow int.
    if (needed > INT_MAX / (int)sizeof(PathPoint)) return false;
    auto* block = (PathPoint*)MEM_REALLOC(points, (size_t)needed * sizeof(PathPoint));
    if (block == nullptr) return false;
    points = block;
    controlCapacity = needed;
    return true;
}

void CPath::SetPoints(const PathPoint* source, int n)
{
    // The old block is freed before copying, so source must not point into this path's own array;
    // Assign skips self for this reason. If allocation fails, the path is left empty.
    MEM_FREE(points);
    points = nullptr;
    controlCapacity = count = 0;
    if (n > 0 && ReserveControl(n)) {
        std::memcpy(points, source, (size_t)n * sizeof(PathPoint));
        count = n;
    }
    Recompute();
}

void CPath::Assign(const CPath* source)
{
    if (source == nullptr || source == this) return;
    kind = source->kind;
    closed = source->closed;
    precision = source->precision;
    SetPoints(source->points, source->count);
}

bool CPath::LoadFromChunk(u32 record)
{
    // Header layout: name at 0, kind at 4, closed at 8, precision at 12 and point count at 16.
    if (!GameFile_Contains(record, kRecordHeader)) return false;
    const u8* r = g_GameFile.data + record;
    u32 n = Read_U32(r + 16);
    // The 64-bit product checks n * 12 against the file size before the 32-bit product reaches
    // GameFile_Contains, where it could wrap.
    if ((u64)n * kRecordPoint > g_GameFile.size || !GameFile_Contains(record + kRecordHeader, n * kRecordPoint))
        return false;
    // Any stored kind other than smooth reads as straight.
    kind = Read_S32(r + 4) == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    closed = Read_S32(r + 8) != 0;
    // Unclamped; Recompute caps the subdivision depth of any out-of-range value.
    precision = Read_S32(r + 12);
    MEM_FREE(points);
    points = nullptr;
    controlCapacity = count = 0;
    if (n > 0 && !ReserveControl((int)n)) return false;
    for (u32 i = 0; i < n; ++i) {
        const u8* p = r + kRecordHeader + i * kRecordPoint;
        // Values are taken as stored; Subdivide stops at non-finite points.
        points[i] = {Read_F32(p), Read_F32(p + 4), Read_F32(p + 8)};
    }
    count = (int)n;
    Recompute();
    return true;
}

void CPath::SetKind(int value)
{
    kind = value == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    Recompute();
}

void CPath::SetClosed(bool value)
{
    closed = value;
    Recompute();
}

void CPath::SetPrecision(int value)
{
    // Clamps 12 to 8 and -3 to 0.
    precision = value < PATH_PRECISION_MIN ? PATH_PRECISION_MIN : value > PATH_PRECISION_MAX ? PATH_PRECISION_MAX : value;
    Recompute();
}

const PathPoint& CPath::GetPoint(int index) const
{
    return index >= 0 && index < count ? points[index] : kDefaultPoint;
}

int CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(count, x, y, speed);
    return count - 1;
}

void CPath::InsertPoint(int index, float x, float y, float speed)
{
    if (index < 0 || index > count) return;
    // A full array grows to count + 6: with 10 points, capacity goes from 10 to 16. Overflow or a
    // failed allocation leaves the path unchanged.
    if (count >= controlCapacity && (count > INT_MAX - kControlGrowth - 1 || !ReserveControl(count + 1 + kControlGrowth)))
        return;
    // Shifts the tail up by one; appending at index == count moves nothing.
    std::memmove(points + index + 1, points + index, (size_t)(count - index) * sizeof(PathPoint));
    points[index] = {x, y, speed};
    ++count;
    Recompute();
}

void CPath::ChangePoint(int index, float x, float y, float speed)
{
    if (index < 0 || index >= count) return;
    points[index] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int index)
{
    if (index < 0 || index >= count) return;
    // Closes the gap by shifting the tail down by one.
    std::memmove(points + index, points + index + 1, (size_t)(count - index - 1) * sizeof(PathPoint));
    --count;
    Recompute();
}

// ---- The computed polyline ------------------------------------------------------------------

bool CPath::AddComputed(float px, float py, float pspeed)
{
    if (computedCount >= computedCapacity) {
        // Keeps both the doubled count and its byte size within int.
        if (computedCount > INT_MAX / (int)sizeof(PathComputedPoint) / 2 - kComputedGrowth) return false;
        // At least 10 more; doubling keeps long curves from copying over
        // and over.
        int grown = computedCount + 1 + kComputedGrowth;
        // The larger of 11 more and double: 10 points grow to 21, 40 points grow to 80.
        if (grown < computedCount * 2) grown = computedCount * 2;
        auto* block = (PathComputedPoint*)MEM_REALLOC(computed, (size_t)grown * sizeof(PathComputedPoint));
        if (block == nullptr) return false;
        computed = block;
        computedCapacity = grown;
    }
    computed[computedCount++] = {px, py, pspeed, 0.0f};
    return true;
}

// The quadratic curve from p1 to p3 around p2: its midpoint, with each half
// subdivided again while its control leg is longer than 4 pixels. A
// non-finite point ends the subdivision (its legs would never shorten).
void CPath::Subdivide(int depth, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3)
{
    if (depth == 0 || !Finite(p1) || !Finite(p2) || !Finite(p3)) return;
    // The curve's point halfway along, (p1 + 2 * p2 + p3) / 4: p1 (0,0), p2 (8,0) and p3 (8,8)
    // give (6,2).
    PathPoint m{((p1.x + p2.x) + p2.x + p3.x) * 0.25f, ((p1.y + p2.y) + p2.y + p3.y) * 0.25f,
                ((p1.speed + p2.speed) + p2.speed + p3.speed) * 0.25f};
    // The left half's controls are p1, Mid(p1, p2) and m; recursing before adding m keeps the
    // points in order along the curve.
    if (LegSquared(p1, p2) > kLegShortSquared) Subdivide(depth - 1, p1, Mid(p1, p2), m);
    AddComputed(m.x, m.y, m.speed);
    if (LegSquared(p3, p2) > kLegShortSquared) Subdivide(depth - 1, m, Mid(p2, p3), p3);
}

void CPath::Recompute()
{
    computedCount = 0;
    // Straight: each control point is copied, and a closed path repeats the first to close the
    // loop.
    if (count > 0 && kind != PATH_KIND_SMOOTH) {
        for (int i = 0; i < count; ++i) AddComputed(points[i].x, points[i].y, points[i].speed);
        if (closed) AddComputed(points[0].x, points[0].y, points[0].speed);
    } else if (count > 0) {
        if (!closed) AddComputed(points[0].x, points[0].y, points[0].speed);
        // An open path gets curves only at its interior points (count - 2 of them), framed by the
        // first and last points; a closed path wraps the indices with % and gets count curves.
        int last = closed ? count - 1 : count - 3;
        // Values outside 0..16, reachable only through LoadFromChunk, use 16; depth 0 adds no
        // curve points.
        int depth = precision >= PATH_PRECISION_MIN && precision <= kSubdivisionDepthLimit ? precision
                                                                                            : kSubdivisionDepthLimit;
        for (int i = 0; i <= last; ++i) {
            const PathPoint& a = points[i % count];
            const PathPoint& b = points[(i + 1) % count];
            const PathPoint& c = points[(i + 2) % count];
            Subdivide(depth, Mid(a, b), b, Mid(b, c));
        }
        if (closed) {
            // Precision 0 computes nothing to close the loop with.
            if (computedCount > 0) AddComputed(computed[0].x, computed[0].y, computed[0].speed);
        } else {
            AddComputed(points[count - 1].x, points[count - 1].y, points[count - 1].speed);
        }
    }
    float total = 0.0f;
    for (int i = 1; i < computedCount; ++i) {
        float dx = computed[i].x - computed[i - 1].x, dy = computed[i].y - computed[i - 1].y;
        // Running length; the first entry's length is never written inside this loop.
        total = (float)(total + std::sqrt((double)(dx * dx + dy * dy)));
        computed[i].length = total;
    }
    // Set after the loop, which starts at 1.
    if (computedCount > 0) computed[0].length = 0.0f;
    // Fewer than two points give zero length, as with count 1, whose two copies of one point do
    // the same.
    length = computedCount >= 2 ? computed[computedCount - 1].length : 0.0f;
}

void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const
{
    int from = 0;
    PositionFrom(fraction, &from, x, y, speed);
}

void CPath::PositionFrom(float fraction, int* from, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = PATH_SPEED_FULL;
    if (computedCount == 0) return;
    // NaN and negatives clamp to 0, so the start is returned.
    if (std::isnan(fraction) || fraction < 0.0f) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    const PathComputedPoint* p = computed;
    if (computedCount == 1 || length == 0.0f || fraction == 0.0f) {
        *x = p[0].x, *y = p[0].y, *speed = p[0].speed;
        return;
    }
    if (fraction == 1.0f) {
        const PathComputedPoint& e = p[computedCount - 1];
        *x = e.x, *y = e.y, *speed = e.speed;
        return;
    }
    float d = fraction * length;
    // The hint is used only inside 1..computedCount-2; otherwise the search starts from 0. The
    // search only moves forward, so the hint must not lie past the fraction's segment.
    int i = *from > 0 && *from < computedCount - 1 ? *from : 0;
    while (i < computedCount - 2 && d >= p[i + 1].length) ++i;
    *from = i;
    float l0 = p[i].length, l1 = p[i + 1].length;
    // Duplicate points give a zero-length segment; returning its start avoids dividing by zero.
    if (l1 == l0) {
        *x = p[i].x, *y = p[i].y, *speed = p[i].speed;
        return;
    }
    // Linear within the segment: l0 10, l1 20 and d 15 land halfway.
    float t = d - l0, span = l1 - l0;
    *x = p[i].x + t * (p[i + 1].x - p[i].x) / span;
    *y = p[i].y + t * (p[i + 1].y - p[i].y) / span;
    *speed = p[i].speed + t * (p[i + 1].speed - p[i].speed) / span;
}

float CPath::GetX(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return x;
}

float CPath::GetY(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return s;
}

// ---- Transforms ----------------------------------------------------------------------------

void CPath::Reverse()
{
    if (count < 2) return;
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        PathPoint t = points[i];
        points[i] = points[j];
        points[j] = t;
    }
    // Reversing the control points also reverses the direction in which fractions run.
    Recompute();
}

void CPath::Shift(float dx, float dy)
{
    for (int i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    Recompute();
}

void CPath::BoxCentre(float* cx, float* cy) const
{
    float minX = kBoxStart, minY = kBoxStart, maxX = -kBoxStart, maxY = -kBoxStart;
    for (int i = 0; i < count; ++i) {
        if (points[i].x < minX) minX = points[i].x;
        if (points[i].x > maxX) maxX = points[i].x;
        if (points[i].y < minY) minY = points[i].y;
        if (points[i].y > maxY) maxY = points[i].y;
    }
    *cx = (maxX + minX) / 2;
    *cy = (maxY + minY) / 2;
}

void CPath::Mirror()
{
    float cx, cy;
    // Mirror, Flip, Rotate and Scale each recompute twice, through the two Shift calls; the second
    // also covers the edit made between them.
    BoxCentre(&cx, &cy);
    Shift(-cx, -cy);
    for (int i = 0; i < count; ++i) points[i].x = -points[i].x;
    Shift(cx, cy);
}

void CPath::Flip()
{
    float cx, cy;
    BoxCentre(&cx, &cy);
    Shift(-cx, -cy);
    for (int i = 0; i < count; ++i) points[i].y = -points[i].y;
    Shift(cx, cy);
}

void CPath::Rotate(float degrees)
{
    float cx, cy;
    BoxCentre(&cx, &cy);
    Shift(-cx, -cy);
    float r = Math_DegToRadF(degrees);
    float c = std::cos(r), s = std::sin(r);
    for (int i = 0; i < count; ++i) {
        float x = points[i].x, y = points[i].y;
        points[i].x = x * c + y * s;
        // With y pointing down, 90 degrees gives c 0 and s 1, so (1, 0) becomes (0, -1), which is
        // up on screen.
        points[i].y = y * c - x * s;
    }
    Shift(cx, cy);
}

void CPath::Scale(float xscale, float yscale)
{
    float cx, cy;
    BoxCentre(&cx, &cy);
    Shift(-cx, -cy);
    for (int i = 0; i < count; ++i) {
        points[i].x *= xscale;
        points[i].y *= yscale;
    }
    Shift(cx, cy);
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->count == 0) return;
    int added = other->count;
    // Refuses a total count that would overflow int, or a failed allocation, and leaves the path
    // unchanged.
    if (count > INT_MAX - added || !ReserveControl(count + added)) return;
    // other may be this path: its points are read before any is written.
    std::memmove(points + count, other->points, (size_t)added * sizeof(PathPoint));
    count += added;
    Recompute();
}

// ---- Drawing -------------------------------------------------------------------------------

void CPath::Draw(bool absolute, float x, float y) const
{
    float sx, sy, ss;
    GetPosition(0.0f, &sx, &sy, &ss);
    // In relative mode the offset moves the path's start onto (x, y).
    float ox = absolute ? x : x - sx, oy = absolute ? y : y - sy;
    // Rounded sample count: a length of 13 gives 3.25, so 3 samples. A path shorter than 2 pixels,
    // or one with a NaN length, draws nothing.
    double samples = std::nearbyint((double)(length * kDrawSampleSpacing));
    if (!(samples >= 1.0)) return;
    int n = samples > (double)kMostDrawSamples ? kMostDrawSamples : (int)samples;
    // One strip of n + 1 vertices, handed over in pieces the primitive
    // holds, each starting at the previous piece's last vertex. The samples
    // go forward: each one's search of the points starts at the last one's.
    int k = 0, from = 0;
    while (k < n) {
        GR_Primitive_Begin(PT_LineStrip, nullptr);
        // A piece covers vertices k..end inclusive, so it never holds more than
        // kPrimitiveMaxVertices.
        int end = n - k > kPrimitiveMaxVertices - 1 ? k + kPrimitiveMaxVertices - 1 : n;
        for (int j = k; j <= end; ++j) {
            float px, py, ps;
            PositionFrom((float)j / (float)n, &from, &px, &py, &ps);
            GR_Primitive_Vertex(px + ox, py + oy);
        }
        GR_Primitive_End();
        // The next piece starts at this piece's last vertex, so the strip stays joined.
        k = end;
    }
}
