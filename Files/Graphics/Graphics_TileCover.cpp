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
// The most tiles along an axis taken as meeting the reach of a pixel's
// centre (or, where columns and rows are picked apart, GL's error about its
// rounding point); more are tiles far smaller than GL's snapping, taken
// instead under its rounding points beside the centre, at most
// kTilesAtAPoint under each (tiles longer than their step overlap).
constexpr s64 kTilesNearACentre = 2;
constexpr s64 kTilesAtAPoint = 2;
// Every tile within GL's error of a centre's rounding point (where columns
// and rows are picked apart), or within reach of the centre (else), is
// taken while that span is at most 1 / kSpansPerTile... of a tile: the
// tiles it meets then cost about (1 + 1 / kSpansPerTile...)^2 quads a
// pixel. Smaller tiles are taken at the rounding point, where GL's own
// error decides which shows; so are those about a centre that meets the
// corner of four tiles of less than twice the reach.
constexpr double kSpansPerTileOfAPoint = 3;
constexpr double kSpansPerTileOfACentre = 2;
// The most cells one pixel's centre adds.
constexpr int kCellsPerCentre = 4 * kTilesAtAPoint * kTilesAtAPoint;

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

// Per pixel, where columns and rows are not picked apart (a turned or
// perspective view): the cells meeting the room box of each centre's reach
// (a square about it), or for far smaller cells those under the snapping's
// rounding points at its corners; among columns cf..cl and rows rf..rl, and
// handed over in the draw's order, a run of pixel rows at a time.
bool ByCell(const TileAxis& across, const TileAxis& down, const TileTarget& t, const PixelMap& map, bool rowsFirst,
            s64 cf, s64 cl, s64 rf, s64 rl, double snap, double reach, const TileDraw& draw)
{
    const int left = t.pixels[0], bottom = t.pixels[1], right = t.pixels[2], top = t.pixels[3];
    const s64 rowsPerRun = std::max<s64>(1, kCentresPerRun / ((s64)right - left));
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
                s64 i0 = 0, i1 = -1, j0 = 0, j1 = -1;
                bool near = false;
                if (boxed) {
                    double bx0 = *std::min_element(x, x + 4), bx1 = *std::max_element(x, x + 4);
                    double by0 = *std::min_element(y, y + 4), by1 = *std::max_element(y, y + 4);
                    if (Reaching(across, bx0, bx1, &i0, &i1) && Reaching(down, by0, by1, &j0, &j1)) {
                        s64 ni = std::min(i1, cl) - std::max(i0, cf) + 1, nj = std::min(j1, rl) - std::max(j0, rf) + 1;
                        near = ni <= kTilesNearACentre && nj <= kTilesNearACentre &&
                               (ni * nj <= 2 || (SpanFits(across, bx1 - bx0, kSpansPerTileOfACentre) &&
                                                 SpanFits(down, by1 - by0, kSpansPerTileOfACentre)));
                    }
                }
                if (near) {
                    take(i0, i1, j0, j1);
                } else {
                    double xs[2], ys[2];
                    int nx = RoundingPoints(t.fillX, cx, snap, xs), ny = RoundingPoints(t.fillY, cy, snap, ys);
                    for (int a = 0; a < nx; ++a)
                        for (int b = 0; b < ny; ++b) {
                            double rx, ry;
                            if (map.ToRoom(xs[a], ys[b], &rx, &ry) && Reaching(across, rx, rx, &i0, &i1) &&
                                Reaching(down, ry, ry, &j0, &j1))
                                take(i0, std::min(i1, i0 + kTilesAtAPoint - 1), j0,
                                     std::min(j1, j0 + kTilesAtAPoint - 1));
                        }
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
    const double reach = snap + error;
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
    return ByCell(across, down, t, map, rowsFirst, cf, cl, rf, rl, snap, reach, draw);
}
