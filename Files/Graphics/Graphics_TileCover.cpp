#include "Graphics/Graphics_TileCover.h"

#include <algorithm>
#include <cmath>

#include "Graphics_API/CommonOpenGL/FillProbe.h"

namespace {

// A grid of at most this many tiles a pixel of the target (and a rim as long
// as its sides) is drawn whole: ordinary draws of tiles of a pixel or more,
// turned views included, stay as they were, and no draw hands over more
// than twice the quads of one-pixel tiles.
constexpr double kWholeTilesPerPixel = 2;
// How far GL's own arithmetic may put a corner from where it should be, in
// pixels, beside its snapping and the float error of the corner and its
// transform (PixelMap::Error): the divide and the viewport's, float
// precision over the viewport's sides, rounded up several times over.
constexpr double kPlacingError = 1.0 / 4096;
constexpr double kPlacingErrorPerPixel = 1.0 / (1 << 23);
// A pixel's reach (its snapping and the float error of the corners about
// it) is widened this many times at most until the error of the corners it
// takes in fits it; past that the error is too large to weigh tiles at
// all.
constexpr int kReachRounds = 3;
constexpr double kReachGrowth = 1.25;
// A mapping whose x pixels move with room y (and y pixels with room x) by
// less than this across the target picks columns and rows apart.
constexpr double kSkewPixels = 1.0 / 4096;
// Pixel centres whose cells are sorted together: the memory of a turned or
// perspective draw of tiles smaller than its pixels.
constexpr s64 kCentresPerRun = 1 << 18;
// Where columns and rows are picked apart: the most tiles along an axis
// taken as within GL's error of a centre's rounding point; more are tiles
// far smaller than GL's snapping, taken instead at the point, at most
// kTilesAtAPoint there (tiles longer than their step overlap). Every tile
// within that error is taken while the span is at most 1 /
// kSpansPerTileOfAPoint of a tile (the tiles it meets then cost about
// (1 + 1 / kSpansPerTileOfAPoint)^2 quads a pixel); smaller tiles are taken
// at the rounding point, where GL's own error decides which shows.
constexpr s64 kTilesNearACentre = 2;
constexpr s64 kTilesAtAPoint = 2;
constexpr double kSpansPerTileOfAPoint = 3;
// The most tiles within the whole float error of a rounding point (far from
// the room's origin) that are all taken; more are taken at the point.
constexpr s64 kTilesWithinError = 4;
// Where they are not (a turned or perspective view): the most tiles along an
// axis within reach of a pixel's centre that are each tried (MayCover), with
// the rasteriser's rule known and not; more are tiles far smaller than GL's
// snapping or its float error, taken at its rounding points at the centre's
// four corners (kTilesAtAPoint at each), where GL's own error decides which
// shows. Tiles of kLeastTileTriedAll of a pixel or more (far from the room's
// origin, where GL's float error reaches several) are all tried, up to
// kCellsTried.
constexpr s64 kTilesTried = 4;
constexpr s64 kTilesTriedWithoutRule = 3;
constexpr double kLeastTileTriedAll = 0.25;
constexpr int kCellsTried = 64;
// Of smaller tiles, the most that GL's whole float error may show at a
// centre that are taken; where it may show more (tiles near its error in
// size, far from the room's origin), those its snapping and the window's
// error may show, as near the origin.
constexpr int kSmallTilesShown = 4;
// Snappings of a triangle's corners tried one by one (TriangleMayShow); with
// more (a slack of more than a step) the test of the triangle against every
// placing at once (TriangleNear) decides alone.
constexpr double kPlacingsTried = 64;
// The most cells one pixel's centre adds.
constexpr int kCellsPerCentre = kCellsTried;
static_assert(kTilesTried * kTilesTried <= kCellsPerCentre && 4 * kTilesAtAPoint * kTilesAtAPoint <= kCellsPerCentre);

bool Usable(const TileAxis& a)
{
    if (a.count < 1 || !std::isfinite(a.start) || !std::isfinite(a.extent)) return false;
    return a.count == 1 || (std::isfinite(a.step) && a.step > 0.0);
}

// The tiles along the axis whose quads reach [lo, hi], ends included.
bool Reaching(const TileAxis& a, double lo, double hi, s64* first, s64* last)
{
    double q0 = std::min(0.0, a.extent), q1 = std::max(0.0, a.extent);
    *first = *last = 0;
    if (a.count == 1) return a.start + q0 <= hi && a.start + q1 >= lo;
    double f = std::ceil((lo - a.start - q1) / a.step);
    double l = std::floor((hi - a.start - q0) / a.step);
    double top = (double)(a.count - 1);
    if (!(f <= l) || !(f <= top) || !(l >= 0.0)) return false;  // NaN too
    *first = f > 0.0 ? (s64)f : 0;
    *last = l < top ? (s64)l : a.count - 1;
    return true;
}

TileLine Whole(s64 first, s64 last)
{
    TileLine line;
    line.first = first;
    line.count = last - first + 1;
    return line;
}

// The most a float's rounding moves a value no larger than v: half a step
// of floats at its size.
double HalfFloatStep(double v)
{
    if (!(v < INFINITY)) return INFINITY;
    if (!(v > 0.0)) return 0.0;
    return std::ldexp(1.0, std::max(std::ilogb(v), -126) - 24);
}

// How far float arithmetic may put a sum of terms of the sizes given (one
// of them, constant, not a product): each product rounded, then every sum
// but the last, each no larger than half of sizes and result together,
// then the last, no larger than the result.
double SumError(const double (&products)[3], double constant, double result)
{
    double error = 0, sizes = constant;
    int terms = constant != 0.0;
    for (double p : products) {
        error += HalfFloatStep(p);
        sizes += p;
        terms += p != 0.0;
    }
    if (terms >= 2) error += HalfFloatStep(result);
    if (terms >= 3) error += (terms - 2) * HalfFloatStep((sizes + result) / 2);
    return error;
}

// Where room points at the target's z land in window pixels.
class PixelMap {
public:
    explicit PixelMap(const TileTarget& t)
    {
        for (int k = 0; k < 16; ++k) m[k] = t.matrix[k];
        double z = t.z;
        zm[0] = std::fabs(z * m[8]), zm[1] = std::fabs(z * m[9]), zm[2] = std::fabs(z * m[11]);
        xz = z * m[8] + m[12];
        yz = z * m[9] + m[13];
        wz = z * m[11] + m[15];
        vx = t.viewport[0], vy = t.viewport[1], vw = t.viewport[2], vh = t.viewport[3];
        affine = m[3] == 0.0 && m[7] == 0.0;
        if (affine && wz > 0.0) {
            ax = m[0] * vw / (2 * wz), bx = m[4] * vw / (2 * wz), cx = vx + (xz / wz + 1) * vw / 2;
            ay = m[1] * vh / (2 * wz), by = m[5] * vh / (2 * wz), cy = vy + (yz / wz + 1) * vh / 2;
            det = ax * by - bx * ay;
        }
    }

    // An affine mapping of some area: else nothing can show (or, not
    // affine, room points come from ToRoom).
    bool Flat() const { return affine && wz > 0.0 && det != 0.0 && std::isfinite(det); }

    // The room point that lands on window pixel (px, py); false when none
    // does (behind the eye, or no such point).
    bool ToRoom(double px, double py, double* x, double* y) const
    {
        double nx = (px - vx) * 2 / vw - 1, ny = (py - vy) * 2 / vh - 1;
        double a11 = m[0] - nx * m[3], a12 = m[4] - nx * m[7], b1 = nx * wz - xz;
        double a21 = m[1] - ny * m[3], a22 = m[5] - ny * m[7], b2 = ny * wz - yz;
        double d = a11 * a22 - a12 * a21;
        if (!(d != 0.0)) return false;
        *x = (b1 * a22 - a12 * b2) / d;
        *y = (a11 * b2 - a21 * b1) / d;
        return std::isfinite(*x) && std::isfinite(*y) && *x * m[3] + *y * m[7] + wz > 0.0;
    }

    // Where GL puts room point (x, y): window pixels; false behind the eye.
    bool ToWindow(double x, double y, double* px, double* py) const
    {
        if (Flat()) {
            *px = ax * x + bx * y + cx, *py = ay * x + by * y + cy;
            return std::isfinite(*px) && std::isfinite(*py);
        }
        double w = x * m[3] + y * m[7] + wz;
        if (!(w > 0.0)) return false;
        *px = vx + ((x * m[0] + y * m[4] + xz) / w + 1) * vw / 2;
        *py = vy + ((x * m[1] + y * m[5] + yz) / w + 1) * vh / 2;
        return std::isfinite(*px) && std::isfinite(*py);
    }

    // How far from where ToWindow puts them GL's float arithmetic may put
    // corners within the room box [x0, x1] x [y0, y1] (the corners inside
    // the viewport), in window pixels: the draw's rounding of each corner's
    // place (its axis's), the products and sums of the transform (with
    // every order of the sums), and the divide by w. Infinite where the box
    // reaches behind the eye; the window's own rounding is not counted.
    double Error(const TileAxis& across, const TileAxis& down, double x0, double x1, double y0, double y1) const
    {
        constexpr double kOver = 1 + 1.0 / (1 << 20);  // room for roundings of roundings
        const double X = std::max(std::fabs(x0), std::fabs(x1)), Y = std::max(std::fabs(y0), std::fabs(y1));
        const double dx = across.roundings * HalfFloatStep((X + std::fabs(across.extent) + across.origin) * kOver);
        const double dy = down.roundings * HalfFloatStep((Y + std::fabs(down.extent) + down.origin) * kOver);
        const double xs = (X + dx) * kOver, ys = (Y + dy) * kOver;
        const double xc[4] = {x0, x1, x0, x1}, yc[4] = {y0, y0, y1, y1};
        // Clip x, y and w: how far each may be off, and the least w.
        const int column[3] = {0, 1, 3};
        const double rest[3] = {xz, yz, wz};
        double off[3], least = INFINITY;
        for (int c = 0; c < 3; ++c) {
            const double a = m[column[c]], b = m[4 + column[c]];
            double result = 0;
            for (int k = 0; k < 4; ++k) {
                const double r = xc[k] * a + yc[k] * b + rest[c];
                result = std::max(result, std::fabs(r));
                if (c == 2) least = std::min(least, r);
            }
            // The corners' own rounding moves the sum this far.
            const double moved = std::fabs(a) * dx + std::fabs(b) * dy;
            const double products[3] = {xs * std::fabs(a), ys * std::fabs(b), zm[c]};
            off[c] = SumError(products, m[12 + column[c]], (result + moved) * kOver) + moved;
        }
        const double w = least - off[2];
        if (!(w > 0.0)) return INFINITY;
        // x / w is off by (x's error + |x / w| times w's) / w, |x / w| at
        // most 1 inside the viewport.
        const double ex = vw / 2 * (off[0] + off[2]) / w, ey = vh / 2 * (off[1] + off[2]) / w;
        const double error = std::max(ex, ey) * kOver;
        return std::isfinite(error) ? error : INFINITY;
    }

    double m[16];
    double zm[3];  // |z| times the matrix's z row, for x, y and w
    double xz, yz, wz;
    double vx, vy, vw, vh;
    bool affine;
    // Flat: pixel x = ax * x + bx * y + cx, pixel y = ay * x + by * y + cy.
    double ax = 0, bx = 0, cx = 0, ay = 0, by = 0, cy = 0, det = 0;
};

// Whether tiles of the axis are at least spansPerTile times a span of
// the given room length.
bool SpanFits(const TileAxis& a, double span, double spansPerTile)
{
    return a.count == 1 || span * spansPerTile <= a.step;
}

// Where, beside a pixel's centre c along an axis, the tile that shows it
// lies: GL snaps corners to its sub-pixel grid (snap is half a step of it),
// so the quad keeping a centre on its low edge is the one across c + snap,
// and the one keeping it on its high edge is across c - snap. Not knowing
// which, both.
int RoundingPoints(int side, double c, double snap, double points[2])
{
    if (side == kFillLow || side == kFillHigh) {
        points[0] = c + side * snap;
        return 1;
    }
    points[0] = c - snap, points[1] = c + snap;
    return 2;
}

// The tiles among first..last of an axis (whose pixel coordinate is scale *
// room + offset) that can cover the centre of a pixel in [p0, p1): all of
// them when they are no more than the pixels, else per centre those across
// its rounding point within GL's error of it: for tiles of
// kLeastTileTriedAll of a pixel or more, its whole float error (error,
// which grows with the room coordinates), while no more than
// kTilesWithinError; for smaller ones the window's own (near). Where more
// than kTilesNearACentre are within near of it, or tiles are under
// kSpansPerTileOfAPoint times that span (far smaller than GL's snapping),
// only those at the point itself: GL's own error then decides which shows.
TileLine AxisLine(const TileAxis& a, double scale, double offset, int p0, int p1, s64 first, s64 last, double snap,
                  double near, double error, int side)
{
    s64 pixels = (s64)p1 - p0;
    if (last - first + 1 <= pixels + 3) return Whole(first, last);
    TileLine line;
    line.list.reserve((size_t)pixels * 2);
    auto take = [&](s64 f, s64 l) {
        for (s64 i = std::max(f, first); i <= std::min(l, last); ++i)
            if (line.list.empty() || line.list.back() != i) line.list.push_back(i);
    };
    auto room = [&](double pixel) { return (pixel - offset) / scale; };
    // The tiles among first..last across [point - span, point + span].
    auto across = [&](double point, double span, s64* f, s64* l) {
        double lo = room(point - span), hi = room(point + span);
        if (!Reaching(a, std::min(lo, hi), std::max(lo, hi), f, l)) return false;
        *f = std::max(*f, first), *l = std::min(*l, last);
        return *f <= *l;
    };
    const bool large = a.count == 1 || a.step * std::fabs(scale) >= kLeastTileTriedAll * (1 - 1e-6);
    for (int k = p0; k < p1; ++k) {
        double points[2];
        int n = RoundingPoints(side, k + 0.5, snap, points);
        for (int p = 0; p < n; ++p) {
            s64 f, l;
            if (!across(points[p], near, &f, &l)) continue;
            if (l - f < kTilesNearACentre && SpanFits(a, 2 * near / std::fabs(scale), kSpansPerTileOfAPoint) &&
                (!large || (across(points[p], error, &f, &l) && l - f < kTilesWithinError))) {
                take(f, l);
            } else if (Reaching(a, room(points[p]), room(points[p]), &f, &l)) {
                take(f, std::min(l, f + kTilesAtAPoint - 1));
            }
        }
    }
    std::sort(line.list.begin(), line.list.end());
    line.list.erase(std::unique(line.list.begin(), line.list.end()), line.list.end());
    return line;
}

// GL's sub-pixel grid about a pixel's centre: window points are measured
// from the centre in grid steps, where GL's snapped corners are whole
// numbers (the centre is one, the origin). A corner GL computes within its
// float error of where it should be snaps to a whole number within slack of
// it.
struct SnapGrid {
    double cx, cy;     // the centre, window pixels
    double steps;      // grid steps a pixel
    double slack;      // half a step and the float error, in steps
    int fillX, fillY;  // FillSide: the rasteriser's rule for a centre on an edge
    int slant;         // SlantRule: which of them a slanted edge goes by
};

// Whether a rasteriser with the grid's fill rule keeps a centre lying on an
// edge running (dx, dy), the inside to its left: a left edge runs down, a
// bottom edge to the right (an unknown rule keeps every edge).
bool EdgeKept(double dx, double dy, const SnapGrid& g)
{
    if (dx == 0.0 || (dy != 0.0 && g.slant == kSlantAlongX))
        return g.fillX == kFillUnknown || (g.fillX == kFillLow) == (dy < 0.0);
    if (dy == 0.0 || g.slant == kSlantAlongY) return g.fillY == kFillUnknown || (g.fillY == kFillLow) == (dx > 0.0);
    return true;
}

// Where GL may snap a corner: whole numbers of steps u0..u1 across and
// v0..v1 up from the centre (under 2^25, so that products are exact).
struct Snaps {
    double u0, u1, v0, v1;
};

// Whether the triangle a, b, c of snapped corners, anticlockwise or not, of
// some area, shows the origin lying on one or more of its edges (the others
// having it inside): whether the rule keeps each such edge. ab, bc, ca: the
// origin's side of each edge, times the triangle's orientation.
bool KeptOnEdges(const double* a, const double* b, const double* c, double ab, double bc, double ca, bool anticlockwise,
                 const SnapGrid& g)
{
    const double* p[3][2] = {{a, b}, {b, c}, {c, a}};
    const double side[3] = {ab, bc, ca};
    for (int k = 0; k < 3; ++k) {
        if (side[k] != 0.0) continue;
        // Anticlockwise, the inside lies to the left.
        const double* from = p[k][anticlockwise ? 0 : 1];
        const double* to = p[k][anticlockwise ? 1 : 0];
        if (!EdgeKept(to[0] - from[0], to[1] - from[1], g)) return false;
    }
    return true;
}

// Whether some snapping of the triangle's corners shows the origin: inside,
// or on edges the rule keeps. A triangle of no area shows nothing.
bool TriangleMayShow(const Snaps& a, const Snaps& b, const Snaps& c, const SnapGrid& g)
{
    if (std::min({a.u0, b.u0, c.u0}) > 0.0 || std::max({a.u1, b.u1, c.u1}) < 0.0 ||
        std::min({a.v0, b.v0, c.v0}) > 0.0 || std::max({a.v1, b.v1, c.v1}) < 0.0)
        return false;
    for (double ax = a.u0; ax <= a.u1; ++ax)
        for (double ay = a.v0; ay <= a.v1; ++ay)
            for (double bx = b.u0; bx <= b.u1; ++bx)
                for (double by = b.v0; by <= b.v1; ++by) {
                    // Each edge's side of the origin (twice the area they make).
                    const double ab = ax * by - ay * bx;
                    for (double cx = c.u0; cx <= c.u1; ++cx)
                        for (double cy = c.v0; cy <= c.v1; ++cy) {
                            const double bc = bx * cy - by * cx, ca = cx * ay - cy * ax, area = ab + bc + ca;
                            if (area == 0.0) continue;
                            const double k = area > 0.0 ? 1.0 : -1.0;
                            if (ab * k < 0.0 || bc * k < 0.0 || ca * k < 0.0) continue;
                            if (ab * k > 0.0 && bc * k > 0.0 && ca * k > 0.0) return true;
                            const double pa[2] = {ax, ay}, pb[2] = {bx, by}, pc[2] = {cx, cy};
                            if (KeptOnEdges(pa, pb, pc, ab, bc, ca, k > 0.0, g)) return true;
                        }
                }
    return false;
}

// Whether the triangle a, b, c (window points in steps from the origin)
// comes within slack of the origin along both axes: then, and only then,
// some placing of its corners, each within slack of where it should be,
// has the origin inside or on an edge (moved together by the offset of its
// point nearest the origin). Every snapping GL can make is such a placing.
// By separating axes: x, y and the normals of the edges, with room for the
// rounding of the products.
bool TriangleNear(const double* a, const double* b, const double* c, double slack)
{
    const double* p[3] = {a, b, c};
    for (int axis = 0; axis < 2; ++axis)
        if (std::min({a[axis], b[axis], c[axis]}) > slack || std::max({a[axis], b[axis], c[axis]}) < -slack)
            return false;
    const double size = std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(b[0]), std::fabs(b[1]),
                                  std::fabs(c[0]), std::fabs(c[1])}) + slack;
    for (int k = 0; k < 3; ++k) {
        const double* from = p[k];
        const double* to = p[(k + 1) % 3];
        const double nx = to[1] - from[1], ny = from[0] - to[0], span = std::fabs(nx) + std::fabs(ny);
        double lo = INFINITY, hi = -INFINITY;
        for (const double* q : p) {
            const double d = nx * q[0] + ny * q[1];
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        const double reach = span * (slack + size * 1e-9);
        if (lo > reach || hi < -reach) return false;
    }
    return true;
}

// Whether GL may show a tile at the grid's centre, given where its corners
// (around the quad) should land, in steps from the centre: under some
// snapping of them within the slack, one of its triangles (along either
// diagonal) shows it. Where a triangle has more snappings than
// kPlacingsTried and comes near the centre, it is taken as showing it.
// Corners too far from the centre for exact products leave it taken. The
// placings tried are added to tried.
bool MayCover(const double (*corner)[2], const SnapGrid& g, s64* tried)
{
    // Past this many steps from the centre products of corners stop being
    // exact.
    constexpr double kFar = 33554432.0;  // 2^25
    Snaps s[4];
    double placings[4];
    for (int k = 0; k < 4; ++k) {
        const double u = corner[k][0], v = corner[k][1];
        if (!(std::fabs(u) < kFar && std::fabs(v) < kFar)) return true;
        s[k] = {std::ceil(u - g.slack), std::floor(u + g.slack), std::ceil(v - g.slack), std::floor(v + g.slack)};
        placings[k] = (s[k].u1 - s[k].u0 + 1) * (s[k].v1 - s[k].v0 + 1);
    }
    static const int kTriangles[4][3] = {{0, 1, 2}, {2, 3, 0}, {1, 2, 3}, {3, 0, 1}};
    for (const int* t : kTriangles) {
        ++*tried;
        if (!TriangleNear(corner[t[0]], corner[t[1]], corner[t[2]], g.slack)) continue;
        const double count = placings[t[0]] * placings[t[1]] * placings[t[2]];
        if (!(count <= kPlacingsTried)) return true;
        *tried += (s64)count;
        if (TriangleMayShow(s[t[0]], s[t[1]], s[t[2]], g)) return true;
    }
    return false;
}

// The tiles of columns i0..i1 and rows j0..j1 GL may show at the grid's
// centre (MayCover), added to cells. A tile with a corner behind the eye,
// or outside the viewport (within GL's error), is taken: GL clips it there,
// and the corners it makes on the viewport's edge snap otherwise.
void Covering(const TileAxis& across, const TileAxis& down, const PixelMap& map, double error, s64 i0, s64 i1,
              s64 j0, s64 j1, const SnapGrid& g, TileCell* cells, int* n, s64* tried)
{
    const double left = map.vx + error, right = map.vx + map.vw - error;
    const double bottom = map.vy + error, top = map.vy + map.vh - error;
    for (s64 j = j0; j <= j1; ++j) {
        const double y0 = down.start + (double)j * down.step, ys[2] = {y0, y0 + down.extent};
        for (s64 i = i0; i <= i1; ++i) {
            const double x0 = across.start + (double)i * across.step, xs[2] = {x0, x0 + across.extent};
            // Around the quad: (x0, y0), (x1, y0), (x1, y1), (x0, y1), in
            // steps from the centre.
            double corners[4][2];
            bool clipped = false;
            for (int k = 0; k < 4; ++k) {
                double wx = NAN, wy = NAN;
                map.ToWindow(xs[(k == 1 || k == 2) ? 1 : 0], ys[k >> 1], &wx, &wy);
                clipped = clipped || !(wx > left && wx < right && wy > bottom && wy < top);
                corners[k][0] = (wx - g.cx) * g.steps;
                corners[k][1] = (wy - g.cy) * g.steps;
            }
            if (clipped || MayCover(corners, g, tried)) cells[(*n)++] = {i, j};
        }
    }
}

// Whether tiles about the window point (cx, cy) are at least
// kLeastTileTriedAll of a pixel apart along both axes.
bool TilesTriedAll(const TileAxis& across, const TileAxis& down, const PixelMap& map, double cx, double cy)
{
    double x, y, px[3], py[3];
    if (!map.ToRoom(cx, cy, &x, &y) || !map.ToWindow(x, y, &px[0], &py[0]) ||
        !map.ToWindow(x + across.step, y, &px[1], &py[1]) || !map.ToWindow(x, y + down.step, &px[2], &py[2]))
        return false;
    const double least = kLeastTileTriedAll * (1 - 1e-6);
    return (across.count == 1 || std::hypot(px[1] - px[0], py[1] - py[0]) >= least) &&
           (down.count == 1 || std::hypot(px[2] - px[0], py[2] - py[0]) >= least);
}

// Per pixel, where columns and rows are not picked apart (a turned or
// perspective view), among columns cf..cl and rows rf..rl: the cells within
// reach of its centre, that is of GL's snapping and of its float error
// (near, the window's own; error, with the corners' and the transform's:
// the draw's own where the map is flat, else found per pixel, as it grows
// with the room coordinates and w). Of a few, those GL may show there
// (MayCover; every one unless the tiles are quads). Where tiles are far
// smaller than the snapping, or the error reaches more of them, those under
// its rounding points at the centre's four corners, where GL's own error
// decides. Handed over in the draw's order, a run of pixel rows at a time.
bool ByCell(const TileAxis& across, const TileAxis& down, const TileTarget& t, const PixelMap& map, bool rowsFirst,
            s64 cf, s64 cl, s64 rf, s64 rl, double snap, double near, double error, const TileDraw& draw)
{
    const int left = t.pixels[0], bottom = t.pixels[1], right = t.pixels[2], top = t.pixels[3];
    const s64 rowsPerRun = std::max<s64>(1, kCentresPerRun / ((s64)right - left));
    const bool perPixel = std::isnan(error);
    auto before = [rowsFirst](const TileCell& a, const TileCell& b) {
        return rowsFirst ? (a.row != b.row ? a.row < b.row : a.column < b.column)
                         : (a.column != b.column ? a.column < b.column : a.row < b.row);
    };
    auto same = [](const TileCell& a, const TileCell& b) { return a.column == b.column && a.row == b.row; };
    std::vector<TileCell> cells;
    TileCell local[kCellsPerCentre];
    int n = 0;
    auto take = [&](s64 i0, s64 i1, s64 j0, s64 j1) {
        for (s64 j = std::max(j0, rf); j <= std::min(j1, rl); ++j)
            for (s64 i = std::max(i0, cf); i <= std::min(i1, cl); ++i) {
                TileCell c = {i, j};
                auto isC = [&](const TileCell& o) { return same(o, c); };
                if (n < kCellsPerCentre && std::none_of(local, local + n, isC)) local[n++] = c;
            }
    };
    SnapGrid grid = {0, 0, 0.5 / snap, 0.5, t.fillX, t.fillY, t.fillSlant};
    // Without the rule every tile an edge of which may pass through a centre
    // is taken, and tiles that are not quads are all taken: fewer are tried
    // then, so that such a draw costs no more than taking all within reach.
    const bool weighed =
        draw.quads && t.fillX != kFillUnknown && t.fillY != kFillUnknown && t.fillSlant != kSlantUnknown;
    const s64 tried = weighed ? kTilesTried : kTilesTriedWithoutRule;
    // The cells of columns i0..i1 and rows j0..j1 GL may show at the centre
    // (cx, cy) with the float error e, into local: those it may show where
    // the tiles are quads, else all.
    auto weigh = [&](double cx, double cy, double e, s64 i0, s64 i1, s64 j0, s64 j1) {
        n = 0;
        if (!draw.quads) {
            take(i0, i1, j0, j1);
            return;
        }
        grid.cx = cx, grid.cy = cy, grid.slack = 0.5 + e * grid.steps;
        s64 placings = 0;
        Covering(across, down, map, e, i0, i1, j0, j1, grid, local, &n, &placings);
        if (draw.work != nullptr) {
            draw.work->centres++;
            draw.work->placings += placings;
            draw.work->most = std::max(draw.work->most, placings);
        }
    };
    // Whether tiles are of kLeastTileTriedAll of a pixel or more: the same
    // everywhere where the map is flat, else found per pixel (-1).
    const int largeTiles =
        perPixel ? -1 : TilesTriedAll(across, down, map, (left + right) / 2.0, (bottom + top) / 2.0);
    // Widened by this much, the room box of a reach holds the corners of
    // the tiles meeting it.
    const double widenX = std::fabs(across.extent), widenY = std::fabs(down.extent);
    for (s64 y0 = bottom; y0 < top; y0 += rowsPerRun) {
        cells.clear();
        const s64 y1 = std::min<s64>(top, y0 + rowsPerRun);
        for (s64 py = y0; py < y1; ++py) {
            for (int px = left; px < right; ++px) {
                n = 0;
                const double cx = px + 0.5, cy = (double)py + 0.5;
                // The columns i0..i1 and rows j0..j1 of the tiles meeting the
                // room box of the square of half-side r about the centre; box,
                // that box.
                s64 i0, i1, j0, j1;
                double box[4];
                auto meeting = [&](double r) {
                    double x[4], y[4];
                    for (int k = 0; k < 4; ++k)
                        if (!map.ToRoom(cx + ((k & 1) ? r : -r), cy + ((k & 2) ? r : -r), &x[k], &y[k]))
                            return false;
                    box[0] = *std::min_element(x, x + 4), box[1] = *std::max_element(x, x + 4);
                    box[2] = *std::min_element(y, y + 4), box[3] = *std::max_element(y, y + 4);
                    if (!Reaching(across, box[0], box[1], &i0, &i1) || !Reaching(down, box[2], box[3], &j0, &j1))
                        return false;
                    i0 = std::max(i0, cf), i1 = std::min(i1, cl), j0 = std::max(j0, rf), j1 = std::min(j1, rl);
                    return true;
                };
                auto widened = [&] {
                    return near + map.Error(across, down, box[0] - widenX, box[1] + widenX, box[2] - widenY,
                                            box[3] + widenY);
                };
                // Within reach of GL's snapping and the window's error: the
                // tiles tried unless far smaller than the snapping.
                double reach = snap + near;
                const bool boxed = meeting(reach);
                const bool nearFew = boxed && i1 - i0 < tried && j1 - j0 < tried;
                const bool large =
                    boxed && (largeTiles >= 0 ? largeTiles == 1 : TilesTriedAll(across, down, map, cx, cy));
                if (boxed && (i0 > i1 || j0 > j1)) continue;
                if (large || nearFew) {
                    // Within reach of its whole float error too, widened until
                    // the error of the corners it takes in fits it: tiles of
                    // kLeastTileTriedAll of a pixel or more up to kCellsTried,
                    // smaller ones while no more than tried along either axis
                    // and kSmallTilesShown show.
                    double e = perPixel ? widened() : error;
                    bool whole = true;
                    for (int round = 0; whole && snap + e > reach; ++round) {
                        reach = snap + e * (perPixel ? kReachGrowth : 1);
                        whole = round < kReachRounds && meeting(reach);
                        if (whole && perPixel) e = widened();
                    }
                    if (whole && (i0 > i1 || j0 > j1)) continue;
                    if (whole && i0 == i1 && j0 == j1) {
                        cells.push_back({i0, j0});
                        continue;
                    }
                    if (whole && (large && weighed ? (i1 - i0 + 1) * (j1 - j0 + 1) <= kCellsTried
                                                   : i1 - i0 < tried && j1 - j0 < tried)) {
                        weigh(cx, cy, e, i0, i1, j0, j1);
                        if (large || n <= kSmallTilesShown) {
                            cells.insert(cells.end(), local, local + n);
                            continue;
                        }
                    }
                    // Small tiles more of which GL's whole error may show: as
                    // near the room's origin, those its snapping and the
                    // window's error may show; GL's own error decides.
                    if (nearFew && meeting(snap + near)) {
                        if (i0 > i1 || j0 > j1) continue;
                        if (i0 == i1 && j0 == j1) {
                            cells.push_back({i0, j0});
                            continue;
                        }
                        weigh(cx, cy, near, i0, i1, j0, j1);
                        cells.insert(cells.end(), local, local + n);
                        continue;
                    }
                }
                n = 0;
                for (int k = 0; k < 4; ++k) {
                    double rx, ry;
                    if (map.ToRoom(cx + ((k & 1) ? snap : -snap), cy + ((k & 2) ? snap : -snap), &rx, &ry) &&
                        Reaching(across, rx, rx, &i0, &i1) && Reaching(down, ry, ry, &j0, &j1))
                        take(i0, std::min(i1, i0 + kTilesAtAPoint - 1), j0, std::min(j1, j0 + kTilesAtAPoint - 1));
                }
                cells.insert(cells.end(), local, local + n);
            }
        }
        std::sort(cells.begin(), cells.end(), before);
        cells.erase(std::unique(cells.begin(), cells.end(), same), cells.end());
        if (!cells.empty() && !draw.cells(cells.data(), cells.size())) return false;
    }
    return true;
}

}  // namespace

bool Tiles_Cover(const TileAxis& across, const TileAxis& down, const TileTarget& t, bool rowsFirst,
                 const TileDraw& draw)
{
    if (!Usable(across) || !Usable(down)) return true;
    const int left = t.pixels[0], bottom = t.pixels[1], right = t.pixels[2], top = t.pixels[3];
    if (right <= left || top <= bottom) return true;
    const double width = (double)right - left, height = (double)top - bottom;
    const double whole = kWholeTilesPerPixel * width * height + 2 * (width + height);
    if ((double)across.count * (double)down.count <= whole)
        return draw.grid(Whole(0, across.count - 1), Whole(0, down.count - 1));
    if (t.viewport[2] <= 0 || t.viewport[3] <= 0) return true;

    PixelMap map(t);
    int bits = t.subpixelBits >= 1 && t.subpixelBits <= 16 ? t.subpixelBits : 4;
    const double snap = 0.5 / (double)(1 << bits);
    const double near = kPlacingError + kPlacingErrorPerPixel * ((double)t.viewport[2] + t.viewport[3]);
    s64 cf = 0, cl = across.count - 1, rf = 0, rl = down.count - 1;
    if (map.affine) {
        if (!map.Flat()) return true;
        // The room box under the pixels, a pixel wider all round.
        const double jxx = map.by / map.det, jxy = -map.bx / map.det, jyx = -map.ay / map.det,
                     jyy = map.ax / map.det;
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        for (int corner = 0; corner < 4; ++corner) {
            double px = ((corner & 1) ? right : left) - map.cx, py = ((corner & 2) ? top : bottom) - map.cy;
            double x = jxx * px + jxy * py, y = jyx * px + jyy * py;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const double padX = std::fabs(jxx) + std::fabs(jxy), padY = std::fabs(jyx) + std::fabs(jyy);
        if (!Reaching(across, x0 - padX, x1 + padX, &cf, &cl) || !Reaching(down, y0 - padY, y1 + padY, &rf, &rl))
            return true;
        // GL's float error over the corners of the tiles in that box.
        const double wideX = padX + std::fabs(across.extent), wideY = padY + std::fabs(down.extent);
        const double error = near + map.Error(across, down, x0 - wideX, x1 + wideX, y0 - wideY, y1 + wideY);
        bool separate = std::fabs(map.bx) * (y1 - y0 + 2 * padY) <= kSkewPixels &&
                        std::fabs(map.ay) * (x1 - x0 + 2 * padX) <= kSkewPixels;
        if (separate) {
            TileLine columns = AxisLine(across, map.ax, map.cx, left, right, cf, cl, snap, near, error, t.fillX);
            TileLine rows = AxisLine(down, map.by, map.cy, bottom, top, rf, rl, snap, near, error, t.fillY);
            if (columns.Size() == 0 || rows.Size() == 0) return true;
            return draw.grid(columns, rows);
        }
        if ((double)(cl - cf + 1) * (double)(rl - rf + 1) <= whole) return draw.grid(Whole(cf, cl), Whole(rf, rl));
        return ByCell(across, down, t, map, rowsFirst, cf, cl, rf, rl, snap, near, error, draw);
    }
    return ByCell(across, down, t, map, rowsFirst, cf, cl, rf, rl, snap, near, NAN, draw);
}
