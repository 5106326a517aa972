// Which tiles of a tiled draw can show on the render target.
//
// A tiled draw's tiles form a grid in room units: along each axis, tile i's
// quad starts at start + i * step and reaches extent further, for i from 0 to
// count - 1. Without multisampling a pixel shows a triangle only where it
// covers the pixel's centre, once GL has snapped its corners to the
// sub-pixel grid. Drawing, in the grid's order, just the tiles that can
// cover the centre of a pixel the draw can change gives the pixels drawing
// them all gives; their number is bound by the target's pixels (a few a
// pixel), not by the grid, which a scale near zero or a region at int32's
// bounds makes astronomical. A grid of no more tiles than that bound is
// drawn whole, as it always was.
//
// Tiles of about a pixel or more: every tile reaching the pixels. Smaller
// ones: per pixel column and row, the tiles across the point beside its
// centre where GL's snapping decides which tile shows it (the side the
// rasteriser keeps, TileTarget's fill), or within GL's float error of it.
// Per pixel where the view is turned or in perspective: of the few tiles
// within reach of its centre, those that some snapping of their corners,
// within GL's float error, makes show it (on an edge in any direction, by
// the same rule), and those GL clips at the viewport's edge; all of them
// for tiles of other shapes. GL's float error grows with the room
// coordinates (the corners' own rounding and the transform's products):
// tiles of a quarter of a pixel or more are taken wherever it may show
// them, up to tenths of a pixel a million units from the origin. Where
// tiles are too small for either, they are taken at the rounding points
// beside the centre, and GL's own error decides whether one shows. So a
// draw hands over about one quad a pixel at any scale: at most about twice
// an ordinary fill of one-pixel tiles where the view is not turned, and
// four times where it is.
#pragma once

#include <functional>
#include <vector>

#include "Base/Types.h"

// The most tiles along an axis a tiled draw counts: a region within
// int32's range holds fewer of any tile it takes (at least 2^-31 units);
// more are taken as none.
constexpr float kTilesAlongMost = 4611686018427387904.0f;  // 2^62

struct TileAxis {
    double start;   // where tile 0's quad starts, in room units
    double step;    // from one tile to the next (any value when count is 1)
    double extent;  // the quad's length from its start (negative: backwards)
    s64 count;      // tiles the draw makes along the axis
    // How the draw works out a corner's place in floats: at most this many
    // roundings, each of a value no larger than the place, the extent and
    // origin together (what the place is taken from after).
    int roundings = 1;
    double origin = 0;
};

// Where room points land on the target: (x, y, z, 1) times the matrix (row
// vectors) gives clip coordinates, the viewport takes those to GL window
// pixels, and the draw can change the pixels [left, right) x [bottom, top).
struct TileTarget {
    float matrix[16];
    float z;
    int viewport[4];   // x, y (from the bottom), width, height
    int pixels[4];     // left, bottom, right, top
    int subpixelBits;  // GL's sub-pixel precision
    // Which quad shows a pixel centre on an edge between two, along x and y
    // of the window's pixels (FillSide: 1 the one whose low edge passes
    // through it, -1 its high edge's, 0 not known), and which of the two a
    // slanted edge goes by (SlantRule).
    int fillX, fillY, fillSlant;
};

// The tiles picked along one axis, ascending: first, first + 1, ... (count
// of them) or, when list is not empty, those listed.
struct TileLine {
    s64 first = 0;
    s64 count = 0;
    std::vector<s64> list;

    s64 Size() const { return list.empty() ? count : (s64)list.size(); }
    s64 operator[](s64 k) const { return list.empty() ? first + k : list[(size_t)k]; }
};

struct TileCell {
    s64 column, row;
};

// What weighing tiles cost (turned and perspective views): the placings of
// corners tried (a test of a triangle against every placing at once counts
// one) at the centres weighed, and the most at one centre.
struct TileWork {
    s64 centres = 0;
    s64 placings = 0;
    s64 most = 0;
};

// What to draw: each picked column with each picked row, or cells given
// (already in the draw's order) in one or more runs. A false return stops.
struct TileDraw {
    std::function<bool(const TileLine& columns, const TileLine& rows)> grid;
    std::function<bool(const TileCell* cells, size_t count)> cells;
    // Each tile is one quad over its whole extent (two triangles): in turned
    // and perspective views, whether GL shows it at a centre is worked out
    // from where its corners may snap. Else (shapes anywhere within it)
    // every tile within reach of a centre is taken.
    bool quads = false;
    // Where given, counts the weighing's work.
    TileWork* work = nullptr;
};

// Picks the tiles of the grid across x down that can show on the target and
// hands them to draw; rowsFirst: the draw makes its tiles row by row, else
// column by column. False when a draw call returned false.
bool Tiles_Cover(const TileAxis& across, const TileAxis& down, const TileTarget& target, bool rowsFirst,
                 const TileDraw& draw);

// The render target's pixels a draw can change now (the viewport within the
// window or the target texture) and how room points reach them.
TileTarget Tiles_CurrentTarget();
