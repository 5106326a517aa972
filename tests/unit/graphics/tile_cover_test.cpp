// How many tiles a tiled draw hands to the batch: over a 1920 x 1080 window,
// at every scale, about what an ordinary fill of one-pixel tiles costs.
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/Graphics_TileCover.h"
#include "Graphics_API/CommonOpenGL/FillProbe.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A 2D view of the room's (0, 0, 1920, 1080) over the whole window, as the
// graphics layer sets it (room y down, window y up), turned by angle degrees
// about the view's centre; Mesa's rule for centres on edges (the low edge's
// quad shows them, slanted edges going by the rule along x), or none known.
TileTarget Window(double angle = 0, int fill = kFillLow)
{
    TileTarget t = {};
    double a = angle * M_PI / 180, c = std::cos(a), s = std::sin(a);
    double sx = 2.0 / kWidth, sy = -2.0 / kHeight, cx = kWidth / 2.0, cy = kHeight / 2.0;
    // clip = R(room - centre) scaled: x' = c dx + s dy, y' = -s dx + c dy.
    t.matrix[0] = (float)(c * sx), t.matrix[4] = (float)(s * sx), t.matrix[12] = (float)(-(c * cx + s * cy) * sx);
    t.matrix[1] = (float)(-s * sy), t.matrix[5] = (float)(c * sy), t.matrix[13] = (float)((s * cx - c * cy) * sy);
    t.matrix[10] = 1, t.matrix[15] = 1;
    t.viewport[2] = t.pixels[2] = kWidth;
    t.viewport[3] = t.pixels[3] = kHeight;
    t.subpixelBits = 8;
    t.fillX = t.fillY = fill;
    t.fillSlant = fill == kFillUnknown ? kSlantUnknown : kSlantAlongX;
    return t;
}

// The same, drawing on the middle 480 x 270 pixels only: a turned view
// weighs each pixel's tiles, and a part of the window keeps the test quick.
TileTarget Middle(double angle, int fill = kFillLow)
{
    TileTarget t = Window(angle, fill);
    t.pixels[0] = 720, t.pixels[1] = 405, t.pixels[2] = 1200, t.pixels[3] = 675;
    return t;
}

// The window's middle in perspective: room rows further up lie further off
// (w from 1 at the room's bottom to 3 at its top), so that tiles shrink
// across the part from about half their size to a third.
TileTarget Perspective(int fill = kFillLow)
{
    TileTarget t = Middle(0, fill);
    t.matrix[7] = -1.0f / kHeight * 2, t.matrix[15] = 3;
    return t;
}

// The target moved to show the room about (place, place): the same
// pixels, the matrix's last row taking the place off.
TileTarget At(TileTarget t, double place)
{
    double row[3] = {};
    for (int c = 0; c < 3; ++c) {
        const int k = c == 2 ? 3 : c;
        row[c] = (double)t.matrix[12 + k] - place * ((double)t.matrix[k] + (double)t.matrix[4 + k]);
    }
    t.matrix[12] = (float)row[0], t.matrix[13] = (float)row[1], t.matrix[15] = (float)row[2];
    return t;
}

// The quads a draw of square tiles of the size (in room units, which are
// pixels here) over the view's box, a tile past each side, hands over; each
// tile a quad, or shapes within its box. The view's box starts at place
// (the target moved there, At).
double Quads(double size, const TileTarget& target, bool quadTiles = true, double place = 0,
             TileWork* work = nullptr)
{
    const double offset = 0.37;
    s64 columns = (s64)std::ceil(kWidth / size) + 2, rows = (s64)std::ceil(kHeight / size) + 2;
    TileAxis across = {place - size + offset * size, size, size, columns};
    TileAxis down = {place - size + offset * size, size, size, rows};
    double quads = 0;
    TileDraw draw;
    draw.grid = [&](const TileLine& cs, const TileLine& rs) {
        quads += (double)cs.Size() * (double)rs.Size();
        return true;
    };
    draw.cells = [&](const TileCell*, size_t n) {
        quads += (double)n;
        return true;
    };
    draw.quads = quadTiles;
    draw.work = work;
    EXPECT_TRUE(Tiles_Cover(across, down, target, true, draw));
    return quads;
}

struct Size {
    const char* name;
    double size;
};
const Size kSizes[] = {
    {"tiles of three quarters of a pixel, drawn whole", 0.75},
    {"just past the grid drawn whole", 0.7},
    {"three tiles a pixel, drawn whole before", 0.55},
    {"half a pixel", 0.5},
    {"a tenth", 0.1},
    {"a 64th", 1 / 64.0},
    {"a 90th", 1 / 90.0},
    {"a 150th", 1 / 150.0},
    {"a 200th", 1 / 200.0},
    {"about GL's sub-pixel step", 1 / 300.0},
    {"a 400th", 1 / 400.0},
    {"a 600th", 1 / 600.0},
    {"a 16-pixel image at a ten-thousandth", 0.0016},
    {"a millionth", 1e-6},
};

// Tiles of under a pixel are drawn whole up to two a pixel; past that, per
// pixel, those that can show there. Where the view is not turned: about one,
// more only where a tile's edge lies within reach of GL's snapping, for
// tiles at least twice that reach (so at most (1 + 1/2)^2 on average).
// Turned: those some snapping of their corners makes show a centre, one or
// two, and four for tiles far under GL's step. Before, a grid of four tiles
// a pixel was drawn whole, and far smaller tiles cost sixteen.
TEST(TileCover, AnyScaleCostsAboutAnOrdinaryFill)
{
    const double ordinary = Quads(1.0, Window());  // one-pixel tiles, drawn whole
    EXPECT_GE(ordinary, (double)kWidth * kHeight);
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(Quads(c.size, Window()), 2.25 * ordinary);
    }
    const double middle = Quads(1.0, Middle(0));
    for (double angle : {5.0, 30.0, 45.0}) {
        for (const Size& c : kSizes) {
            SCOPED_TRACE(testing::Message() << c.name << ", the view turned " << angle);
            EXPECT_LE(Quads(c.size, Middle(angle)), 4 * middle);
        }
    }
    for (const Size& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.name << ", in perspective");
        EXPECT_LE(Quads(c.size, Perspective()), 4 * middle);
    }
}

// Where the start-up probe found no rule for centres on edges, both tiles
// about each rounding point are taken, and in turned views every tile an
// edge of which may pass through a centre; tiles of other shapes than a
// quad, every tile within reach of a centre. Either costs up to about nine
// quads a pixel, what taking every tile within reach of a centre cost.
TEST(TileCover, WithoutTheRuleOrQuadsCostsAtMostNineFills)
{
    const double ordinary = Quads(1.0, Window(0, kFillUnknown)), middle = Quads(1.0, Middle(0, kFillUnknown));
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(Quads(c.size, Window(0, kFillUnknown)), 9 * ordinary);
        for (double angle : {5.0, 30.0}) {
            SCOPED_TRACE(testing::Message() << "the view turned " << angle);
            EXPECT_LE(Quads(c.size, Middle(angle, kFillUnknown)), 9 * middle);
            EXPECT_LE(Quads(c.size, Middle(angle), false), 9 * middle) << "shapes";
        }
        EXPECT_LE(Quads(c.size, Perspective(kFillUnknown)), 9 * middle) << "in perspective";
    }
}

// The middle's top left quarter: fewer pixels for the draws of views far
// from the room's origin.
TileTarget Quarter(TileTarget t)
{
    t.pixels[2] = (t.pixels[0] + t.pixels[2]) / 2, t.pixels[3] = (t.pixels[1] + t.pixels[3]) / 2;
    return t;
}

// Views far from the room's origin, where GL's float error grows with the
// room coordinates to tenths of a pixel at a million, cost as the pins
// above: tiles of a quarter of a pixel or more take every tile that error
// may show, smaller ones what GL's snapping may show while few do. Where
// the view is not turned, two along an axis at most a pixel (tiles that
// divide a pixel put an edge within reach of every rounding point).
TEST(TileCover, FarFromTheOriginCostsAsNearIt)
{
    const double middle = Quads(1.0, Quarter(Middle(0)));
    const double without = Quads(1.0, Quarter(Middle(0, kFillUnknown)));
    const double ordinary = Quads(1.0, Window());
    for (double place : {-20000.0, 100000.0, 1e6, -1e6}) {
        for (const Size& c : kSizes) {
            SCOPED_TRACE(testing::Message() << c.name << ", at " << place);
            EXPECT_LE(Quads(c.size, At(Window(), place), true, place), 4 * ordinary);
            EXPECT_LE(Quads(c.size, At(Quarter(Middle(30)), place), true, place), 4 * middle) << "turned";
            EXPECT_LE(Quads(c.size, At(Quarter(Perspective()), place), true, place), 4 * middle) << "in perspective";
            EXPECT_LE(Quads(c.size, At(Quarter(Middle(30, kFillUnknown)), place), true, place), 9 * without)
                << "turned, without the rule";
            EXPECT_LE(Quads(c.size, At(Quarter(Middle(30)), place), false, place), 9 * without) << "shapes";
        }
    }
}

// Weighing which tiles show a centre tries at most 64 tiles (of a quarter
// of a pixel or more; smaller ones 16, and those again with less error),
// each split two ways into two triangles, each with one test against every
// snapping of its corners and at most 64 snappings tried one by one: a
// bound whatever the sub-pixel bits the driver reports, the place and the
// scale. Trying every snapping, 16 bits far from the origin came to over
// 10^20 for one triangle.
TEST(TileCover, WeighingsWorkIsBoundedPerCentre)
{
    constexpr s64 kMostPerCentre = 64 * 4 * (1 + 64);
    for (int bits : {1, 4, 8, 12, 16}) {
        for (double place : {0.0, 20000.0, -1e6}) {
            for (const Size& c : kSizes) {
                for (bool perspective : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << bits << " bits, at " << place
                                                    << (perspective ? ", in perspective" : ", turned"));
                    TileTarget t = perspective ? Perspective() : Middle(30);
                    t.pixels[2] = t.pixels[0] + 64, t.pixels[3] = t.pixels[1] + 36;
                    t.subpixelBits = bits;
                    TileWork work;
                    Quads(c.size, At(t, place), true, place, &work);
                    EXPECT_LE(work.most, kMostPerCentre);
                    EXPECT_LE(work.placings, kMostPerCentre * work.centres);
                }
            }
        }
    }
}

}  // namespace
