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
// pixels, beside its snapping: float precision over the viewport's sides,
// rounded up several times over.
constexpr double kPlacingError = 1.0 / 4096;
constexpr double kPlacingErrorPerPixel = 1.0 / (1 << 23);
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
// Where they are not (a turned or perspective view): the most tiles along an
// axis within reach of a pixel's centre that are each tried (MayCover), with
// the rasteriser's rule known and not; more are tiles far smaller than GL's
// snapping, taken at its rounding points at the centre's four corners
// (kTilesAtAPoint at each), where GL's own error decides which shows.
constexpr s64 kTilesTried = 4;
constexpr s64 kTilesTriedWithoutRule = 3;
// The most cells one pixel's centre adds.
constexpr int kCellsPerCentre = 4 * kTilesAtAPoint * kTilesAtAPoint;
static_assert(kTilesTried * kTilesTried <= kCellsPerCentre);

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

// Where room points at the target's z land in window pixels.
class PixelMap {
public:
    explicit PixelMap(const TileTarget& t)
    {
        for (int k = 0; k < 16; ++k) m[k] = t.matrix[k];
        double z = t.z;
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

    double m[16];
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
// its rounding point within GL's float error of it. Where more than
// kTilesNearACentre are that near, or tiles are under kSpansPerTileOfAPoint
// times that span, only those at the point itself: GL's own error then
// decides which shows.
TileLine AxisLine(const TileAxis& a, double scale, double offset, int p0, int p1, s64 first, s64 last, double snap,
                  double error, int side)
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
    for (int k = p0; k < p1; ++k) {
        double points[2];
        int n = RoundingPoints(side, k + 0.5, snap, points);
        for (int p = 0; p < n; ++p) {
            double lo = room(points[p] - error), hi = room(points[p] + error);
            s64 f, l;
            if (!Reaching(a, std::min(lo, hi), std::max(lo, hi), &f, &l) || std::max(f, first) > std::min(l, last))
                continue;
            if (std::min(l, last) - std::max(f, first) < kTilesNearACentre &&
                SpanFits(a, std::fabs(hi - lo), kSpansPerTileOfAPoint)) {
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

// Whether GL may show a tile at the grid's centre, given where its corners
// (around the quad) should land, in steps from the centre: under some
// snapping of them within the slack, one of its triangles (along either
// diagonal) shows it. Corners too far from the centre for exact products
// leave it taken.
bool MayCover(const double (*corner)[2], const SnapGrid& g)
{
    // Past this many steps from the centre products of corners stop being
    // exact.
    constexpr double kFar = 33554432.0;  // 2^25
    Snaps s[4];
    for (int k = 0; k < 4; ++k) {
        const double u = corner[k][0], v = corner[k][1];
        if (!(std::fabs(u) < kFar && std::fabs(v) < kFar)) return true;
        s[k] = {std::ceil(u - g.slack), std::floor(u + g.slack), std::ceil(v - g.slack), std::floor(v + g.slack)};
    }
    return TriangleMayShow(s[0], s[1], s[2], g) || TriangleMayShow(s[2], s[3], s[0], g) ||
           TriangleMayShow(s[1], s[2], s[3], g) || TriangleMayShow(s[3], s[0], s[1], g);
}

// The tiles of columns i0..i1 and rows j0..j1 GL may show at the grid's
// centre (MayCover), added to cells. A tile with a corner behind the eye,
// or outside the viewport (within GL's error), is taken: GL clips it there,
// and the corners it makes on the viewport's edge snap otherwise.
void Covering(const TileAxis& across, const TileAxis& down, const PixelMap& map, double error, s64 i0, s64 i1,
              s64 j0, s64 j1, const SnapGrid& g, TileCell* cells, int* n)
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
            if (clipped || MayCover(corners, g)) cells[(*n)++] = {i, j};
        }
    }
}

// Per pixel, where columns and rows are not picked apart (a turned or
// perspective view), among columns cf..cl and rows rf..rl: the cell meeting
// the room box of the centre's reach, or of a few, those GL may show there
// (MayCover; every one unless the tiles are quads); where that box meets
// more (tiles far smaller than the snapping), those under its rounding
// points at the centre's four corners, where GL's own error decides. Handed
// over in the draw's order, a run of pixel rows at a time.
bool ByCell(const TileAxis& across, const TileAxis& down, const TileTarget& t, const PixelMap& map, bool rowsFirst,
            s64 cf, s64 cl, s64 rf, s64 rl, double snap, double error, const TileDraw& draw)
{
    const int left = t.pixels[0], bottom = t.pixels[1], right = t.pixels[2], top = t.pixels[3];
    const s64 rowsPerRun = std::max<s64>(1, kCentresPerRun / ((s64)right - left));
    const double reach = snap + error;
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
    SnapGrid grid = {0, 0, 0.5 / snap, 0.5 + error * 0.5 / snap, t.fillX, t.fillY, t.fillSlant};
    // Without the rule every tile an edge of which may pass through a centre
    // is taken, and tiles that are not quads are all taken: fewer are tried
    // then, so that such a draw costs no more than taking all within reach.
    const bool weighed =
        draw.quads && t.fillX != kFillUnknown && t.fillY != kFillUnknown && t.fillSlant != kSlantUnknown;
    const s64 tried = weighed ? kTilesTried : kTilesTriedWithoutRule;
    for (s64 y0 = bottom; y0 < top; y0 += rowsPerRun) {
        cells.clear();
        const s64 y1 = std::min<s64>(top, y0 + rowsPerRun);
        for (s64 py = y0; py < y1; ++py) {
            for (int px = left; px < right; ++px) {
                n = 0;
                double cx = px + 0.5, cy = (double)py + 0.5, x[4], y[4];
                bool boxed = true;
                for (int k = 0; k < 4 && boxed; ++k)
                    boxed = map.ToRoom(cx + ((k & 1) ? reach : -reach), cy + ((k & 2) ? reach : -reach), &x[k], &y[k]);
                s64 i0, i1, j0, j1;
                if (boxed && Reaching(across, *std::min_element(x, x + 4), *std::max_element(x, x + 4), &i0, &i1) &&
                    Reaching(down, *std::min_element(y, y + 4), *std::max_element(y, y + 4), &j0, &j1)) {
                    i0 = std::max(i0, cf), i1 = std::min(i1, cl), j0 = std::max(j0, rf), j1 = std::min(j1, rl);
                    if (i0 == i1 && j0 == j1) {
                        cells.push_back({i0, j0});
                        continue;
                    }
                    if (i1 - i0 < tried && j1 - j0 < tried) {
                        if (draw.quads) {
                            grid.cx = cx, grid.cy = cy;
                            Covering(across, down, map, error, i0, i1, j0, j1, grid, local, &n);
                        } else {
                            take(i0, i1, j0, j1);
                        }
                        cells.insert(cells.end(), local, local + n);
                        continue;
                    }
                }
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
    const double error = kPlacingError + kPlacingErrorPerPixel * ((double)t.viewport[2] + t.viewport[3]);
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
        bool separate = std::fabs(map.bx) * (y1 - y0 + 2 * padY) <= kSkewPixels &&
                        std::fabs(map.ay) * (x1 - x0 + 2 * padX) <= kSkewPixels;
        if (separate) {
            TileLine columns = AxisLine(across, map.ax, map.cx, left, right, cf, cl, snap, error, t.fillX);
            TileLine rows = AxisLine(down, map.by, map.cy, bottom, top, rf, rl, snap, error, t.fillY);
            if (columns.Size() == 0 || rows.Size() == 0) return true;
            return draw.grid(columns, rows);
        }
        if ((double)(cl - cf + 1) * (double)(rl - rf + 1) <= whole) return draw.grid(Whole(cf, cl), Whole(rf, rl));
    }
    return ByCell(across, down, t, map, rowsFirst, cf, cl, rf, rl, snap, error, draw);
}
