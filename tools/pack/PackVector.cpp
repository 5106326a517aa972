// Vector sprites: described shapes turned into vector data (the layout of
// Sprite/Sprite_Vector.h, version 6, no JPEG tables). Convex polygons are
// triangulated as fans; each gets fringe edges along its outline with unit
// outward offsets at its points, and its line as a band of quads with
// fringes on both sides. Precise sprites get a run-length mask a frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Graphics_API/TBitmap.h"
#include "pack/PackWriter.h"

namespace twpack {

namespace {

constexpr float kUnits = 20.0f;          // file units (twentieths) a pixel
// Written alone as the first word; the version follows in a word of its own.
constexpr uint32_t kVersionFlag = 0x80000000u;
constexpr uint32_t kVersion = 6;
constexpr float kGradientHalf = 16384.0f;  // gradient space runs -16384..16384
// Record kinds that open each shape's words; kEmpty marks a shape with neither polygons nor a
// bitmap.
enum : uint32_t { kShape = 1, kBitmap = 2, kEmpty = 0 };
enum : uint32_t { kSolid = 1, kGradient = 2, kBitmapFill = 3 };
// The first three are told from a file's leading bytes; kFormatRaw is used for pixels given as
// 32-bit colours.
enum : uint32_t { kFormatJpeg = 1, kFormatPng = 3, kFormatGif = 4, kFormatRaw = 6 };
constexpr uint32_t kRepeat = 0, kClamp = 1;

// Collects the data as little-endian 32-bit words. Every writer here appends to one Words, so the
// order of calls is the order of the data.
class Words {
public:
    void U(uint32_t w)
    {
        // Lowest byte first: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(w >> (8 * i)));
    }
    void I(int v) { U((uint32_t)v); }
    // Stores the float's bit pattern, not a converted integer.
    void F(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        U(w);
    }
    // Pads with zeros to a multiple of 4. Everything else adds whole words, so the next word stays
    // aligned. The length written before these bytes counts them without the padding.
    void Bytes(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

// Records the message at a place and returns false, so a check can end with return Fail(...).
bool Fail(std::vector<Diagnostic>* errors, const SourcePlace& at, const std::string& message)
{
    errors->push_back(Diagnostic{at, message});
    return false;
}

struct Vec {
    float x, y;
};

// Unit normal of edge a->b. With sign taken from the winding, it points away from the inside. The
// square (0,0),(20,0),(20,20),(0,20) winds positively, so sign is 1, and edge (0,0)->(20,0) gives
// (0,-1). A zero-length edge gives (0,0).
Vec Normal(Vec a, Vec b, float sign)
{
    float ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
    if (len == 0.0f) return {0, 0};
    return {sign * ey / len, -sign * ex / len};
}

// A zero vector stays zero, so opposite normals that cancel give no offset instead of dividing by
// zero.
Vec Unit(Vec v)
{
    float len = std::hypot(v.x, v.y);
    return len == 0.0f ? Vec{0, 0} : Vec{v.x / len, v.y / len};
}

// One mesh's words (12-word header) of a polygon given in file units.
void WriteMesh(Words& w, const std::vector<Vec>& p, const VectorPolygonDesc& poly)
{
    // n is at least 3, as Pack_VectorData checks, so n - 2 below cannot wrap.
    size_t n = p.size();
    double area = 0;
    // Shoelace sum in double, twice the signed area. Its sign gives the winding, so the normals
    // point outward whichever way the points run.
    for (size_t i = 0; i < n; ++i) area += (double)p[i].x * p[(i + 1) % n].y - (double)p[(i + 1) % n].x * p[i].y;
    float sign = area >= 0 ? 1.0f : -1.0f;
    std::vector<Vec> edgeNormal(n);
    for (size_t i = 0; i < n; ++i) edgeNormal[i] = Normal(p[i], p[(i + 1) % n], sign);
    bool line = poly.line >= 0;
    size_t linePoints = line ? 4 * n : 0, lineTriangles = line ? 2 * n : 0;
    // Counts of the sections that follow, in order: n points, n-2 fan triangles, 4n band points,
    // 2n band triangles, n fill fringe edges and n offsets, 2n line fringe edges and 4n offsets.
    // The line counts are 0 without a line. Words 0 and 4 are zero.
    uint32_t header[12] = {0,
                           (uint32_t)poly.fill,
                           (uint32_t)poly.line,
                           (uint32_t)n,
                           0,
                           (uint32_t)(n - 2),
                           (uint32_t)linePoints,
                           (uint32_t)lineTriangles,
                           (uint32_t)n,
                           (uint32_t)n,
                           (uint32_t)(line ? 2 * n : 0),
                           (uint32_t)linePoints};
    for (uint32_t h : header) w.U(h);
    for (const Vec& v : p) {
        w.F(v.x);
        w.F(v.y);
    }
    // A fan from point 0, giving (0,1,2), (0,2,3) and so on; it covers the polygon only when the
    // polygon is convex.
    for (size_t i = 1; i + 1 < n; ++i) {
        w.U(0);
        w.U((uint32_t)i);
        w.U((uint32_t)i + 1);
    }
    // The band of the line: per edge outer i, outer j, inner j, inner i.
    float half = poly.lineWidth * kUnits * 0.5f;
    std::vector<Vec> band, bandOffsets;
    if (line) {
        // Each edge gets its own quad, offset along that edge's normal.
        for (size_t i = 0; i < n; ++i) {
            Vec a = p[i], b = p[(i + 1) % n], nm = edgeNormal[i];
            band.push_back({a.x + nm.x * half, a.y + nm.y * half});
            band.push_back({b.x + nm.x * half, b.y + nm.y * half});
            band.push_back({b.x - nm.x * half, b.y - nm.y * half});
            band.push_back({a.x - nm.x * half, a.y - nm.y * half});
            // Outer points push outward and inner points inward, so the fringes lie off both sides
            // of the band.
            bandOffsets.push_back(nm);
            bandOffsets.push_back(nm);
            bandOffsets.push_back({-nm.x, -nm.y});
            bandOffsets.push_back({-nm.x, -nm.y});
        }
    }
    for (const Vec& v : band) {
        w.F(v.x);
        w.F(v.y);
    }
    // Quad b..b+3 is split along the diagonal from outer i to inner j, giving (b,b+1,b+2) and
    // (b,b+2,b+3).
    for (size_t k = 0; k < n && line; ++k) {
        uint32_t b = (uint32_t)(4 * k);
        for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) w.U(i);
    }
    // Fill fringe: every outline edge, offsets halfway between the normals.
    for (size_t i = 0; i < n; ++i) {
        // Edge i joins point i to the next point, wrapping from the last point back to point 0.
        w.U((uint32_t)i);
        w.U((uint32_t)((i + 1) % n));
    }
    // The offset at point i is the unit sum of the normals of its incoming and outgoing edges. At
    // the square's corner (0,0) these are (-1,0) and (0,-1), which gives about (-0.707,-0.707).
    for (size_t i = 0; i < n; ++i) {
        Vec a = edgeNormal[(i + n - 1) % n], b = edgeNormal[i];
        Vec o = Unit({a.x + b.x, a.y + b.y});
        w.F(o.x);
        w.F(o.y);
    }
    // Each quad gives two fringe edges: the outer edge (b, b+1) and the inner edge (b+3, b+2),
    // which runs from inner i to inner j.
    for (size_t k = 0; k < n && line; ++k) {
        uint32_t b = (uint32_t)(4 * k);
        for (uint32_t i : {b, b + 1, b + 3, b + 2}) w.U(i);
    }
    for (const Vec& o : bandOffsets) {
        w.F(o.x);
        w.F(o.y);
    }
}

// A bitmap index of zero or more takes precedence over a gradient, and a gradient takes precedence
// over the solid colour.
void WriteFill(Words& w, const VectorFillDesc& f)
{
    if (f.bitmap >= 0) {
        w.U(kBitmapFill);
        w.U(f.repeat ? kRepeat : kClamp);
        w.U((uint32_t)f.bitmap);
        // Shape units to bitmap pixels.
        float sx = f.scale[0] != 0 ? f.scale[0] : 1, sy = f.scale[1] != 0 ? f.scale[1] : 1;
        // Maps shape units to bitmap pixels as u = x / (20 sx) - at / sx. With scale 2 and at 10,
        // x = 200 units (10 pixels) gives 0 and x = 240 gives 1. A zero scale counts as 1.
        float m[6] = {1 / (kUnits * sx), 0, -f.at[0] / sx, 0, 1 / (kUnits * sy), -f.at[1] / sy};
        for (float v : m) w.F(v);
        w.U(0);
        w.U(0);
        w.U(0);
        return;
    }
    if (!f.gradient.empty()) {
        w.U(kGradient);
        bool radial = f.gradient == "radial";
        w.U(radial ? 1 : 0);
        float m[6] = {0, 0, 0, 0, 0, 0};
        if (radial) {
            // Maps the centre to 0 and a point radius pixels away to 16384. A zero radius divides
            // by 1.
            float r = f.radius * kUnits, k = kGradientHalf / (r != 0 ? r : 1);
            m[0] = k;
            m[2] = -f.centre[0] * kUnits * k;
            m[4] = k;
            m[5] = -f.centre[1] * kUnits * k;
        } else {
            // Position 0 at from, 255 at to, along their direction.
            double dx = (f.to[0] - f.from[0]) * kUnits, dy = (f.to[1] - f.from[1]) * kUnits;
            double l2 = dx * dx + dy * dy;
            if (l2 == 0) l2 = 1;
            // u = 32768 ((p - from) · d) / |d|^2 - 16384. For from (0,0) and to (10,0): d =
            // (200,0), k = 0.8192, m[0] = 163.84 and m[2] = -16384, so x = 0 gives -16384 and x =
            // 200 gives 16384. Coincident ends divide by 1, and m[3..5] stay 0.
            double k = 2 * kGradientHalf / l2;
            m[0] = (float)(dx * k);
            m[1] = (float)(dy * k);
            m[2] = (float)(-kGradientHalf - (f.from[0] * kUnits * dx + f.from[1] * kUnits * dy) * k);
        }
        for (float v : m) w.F(v);
        w.U(0);
        w.U(0);
        w.U(0);
        // The stop count, then each stop's ratio and colour in the given order.
        w.U((uint32_t)f.stops.size());
        for (const auto& [ratio, colour] : f.stops) {
            w.I(ratio);
            w.U(colour);
        }
        return;
    }
    w.U(kSolid);
    w.U(f.colour);
}

// Returns false with an error when the file cannot be read or is of an unknown kind, or when the
// given pixels do not match the size.
bool WriteBitmap(FileSource& files, Words& w, const VectorShapeDesc& s, uint32_t id, std::vector<Diagnostic>* errors)
{
    std::vector<uint8_t> block;
    uint32_t format = kFormatRaw;
    int width = s.width, height = s.height;
    if (!s.bitmapFile.empty()) {
        std::string why;
        if (!files.Read(s.bitmapFile, kMaxDataFileBytes, &block, &why))
            return Fail(errors, s.place, "cannot read \"" + s.bitmapFile + "\": " + why);
        // The kind is told from the file's first bytes only.
        if (block.size() >= 2 && block[0] == 0xFF && block[1] == 0xD8) format = kFormatJpeg;
        else if (block.size() >= 4 && std::memcmp(block.data(), "GIF8", 4) == 0) format = kFormatGif;
        else if (block.size() >= 8 && block[0] == 0x89 && block[1] == 'P') format = kFormatPng;
        else return Fail(errors, s.place, "\"" + s.bitmapFile + "\" is no PNG, JPEG or GIF file");
        std::vector<uint8_t> rgba;
        // A PNG is decoded only for its width and height, and its file bytes are stored as read.
        // JPEG and GIF files keep the width and height of the description.
        if (format == kFormatPng && !Pack_DecodePNG(block, &rgba, &width, &height))
            return Fail(errors, s.place, "\"" + s.bitmapFile + "\" is no PNG");
    } else {
        // Width times height, computed in size_t, must equal the pixel count: a 4 x 3 bitmap needs
        // 12 pixels.
        if ((size_t)width * (size_t)height != s.pixels.size() || width < 1)
            return Fail(errors, s.place,
                        "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " needs " +
                            std::to_string((size_t)width * (size_t)height) + " pixels, not " +
                            std::to_string(s.pixels.size()));
        // Each colour becomes 4 bytes, lowest first, the same order Words uses.
        for (uint32_t c : s.pixels)
            for (int i = 0; i < 4; ++i) block.push_back((uint8_t)(c >> (8 * i)));
    }
    w.U(kBitmap);
    w.U(id);
    w.U(format);
    w.I(width);
    w.I(height);
    // The byte count before padding; Bytes then pads the block to a word boundary.
    w.U((uint32_t)block.size());
    w.U(0);
    w.U(0);
    w.Bytes(block);
    return true;
}

// The translation terms m[2] and m[5] are in pixels, so they are scaled by kUnits; the point and
// the result are in file units.
void Apply(const float* m, Vec p, float* x, float* y)
{
    *x = m[0] * p.x + m[1] * p.y + m[2] * kUnits;
    *y = m[3] * p.x + m[4] * p.y + m[5] * kUnits;
}

// Extents in pixels: minimum x, maximum x, minimum y, maximum y.
struct Extents {
    // The first point sets all four values. An Extents that gets no points keeps zeros, and those
    // zeros are written for a frame or placement without polygon points.
    bool any = false;
    float e[4] = {0, 0, 0, 0};
    void Add(float x, float y)
    {
        if (!any) {
            e[0] = e[1] = x;
            e[2] = e[3] = y;
            any = true;
            return;
        }
        e[0] = std::min(e[0], x);
        e[1] = std::max(e[1], x);
        e[2] = std::min(e[2], y);
        e[3] = std::max(e[3], y);
    }
    // Adding the two corners (min x, min y) and (max x, max y) covers the other box; an empty box
    // changes nothing.
    void Add(const Extents& o)
    {
        if (!o.any) return;
        Add(o.e[0], o.e[2]);
        Add(o.e[1], o.e[3]);
    }
};

// True when (x, y) lies in triangle t (x0,y0,x1,y1,x2,y2) or on its edge, in either winding: the
// three edge cross products share a sign.
bool Inside(const float* t, float x, float y)
{
    auto side = [](float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    float a = side(t[0], t[1], t[2], t[3], x, y), b = side(t[2], t[3], t[4], t[5], x, y),
          c = side(t[4], t[5], t[0], t[1], x, y);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// The pixels of a width x height mask whose centres may lie in triangle t:
// the columns and rows of its box, widened by one; false when none (a
// triangle of no area holds none).
bool PixelBox(const float* t, int width, int height, int box[4])
{
    // Twice the signed area; zero means the points are collinear.
    if ((t[2] - t[0]) * (t[5] - t[1]) - (t[3] - t[1]) * (t[4] - t[0]) == 0) return false;
    for (int axis = 0; axis < 2; ++axis) {
        double lo = std::min({t[axis], t[axis + 2], t[axis + 4]}), hi = std::max({t[axis], t[axis + 2], t[axis + 4]});
        if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
        double limit = axis == 0 ? width - 1 : height - 1;
        // A centre x + 0.5 lies in [lo, hi] when x lies in [lo - 0.5, hi - 0.5]. One more column
        // or row on each side absorbs rounding, and the result is clamped to the mask. For x from
        // 2.3 to 5.7 this gives floor(1.8) - 1 = 0 to ceil(5.2) + 1 = 7.
        double first = std::max(0.0, std::floor(lo - 0.5) - 1), last = std::min(limit, std::ceil(hi - 0.5) + 1);
        if (first > last) return false;
        box[2 * axis] = (int)first;
        box[2 * axis + 1] = (int)last;
    }
    return true;
}

// Runs of at most 128 equal bytes: bit 7 the value, bits 0-6 the length - 1.
std::vector<uint8_t> Runs(const std::vector<uint8_t>& mask)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < mask.size();) {
        size_t n = 1;
        while (i + n < mask.size() && n < 128 && mask[i + n] == mask[i]) ++n;
        // Any nonzero byte counts as set. 200 zeros then 3 ones give 0x7F (128 zeros), 0x47 (72
        // zeros) and 0x82 (3 ones). An empty mask gives no bytes.
        out.push_back((uint8_t)((mask[i] != 0 ? 0x80 : 0) | (n - 1)));
        i += n;
    }
    return out;
}

}  // namespace

// Builds a sprite's whole vector data in *data. On the first error it adds a diagnostic, returns
// false and leaves *data as it was.
bool Pack_VectorData(FileSource& files, const Sprite& sprite, std::vector<uint8_t>* data,
                     std::vector<Diagnostic>* errors)
{
    const std::string what = "vector sprite " + sprite.name;
    const std::vector<VectorShapeDesc>& shapes = sprite.shapes;
    // Checks first, so the words below can trust every index.
    for (size_t i = 0; i < shapes.size(); ++i) {
        const VectorShapeDesc& s = shapes[i];
        std::string at = what + " shape " + std::to_string(i);
        for (const VectorPolygonDesc& poly : s.polygons) {
            if (poly.points.size() < 3) return Fail(errors, s.place, at + ": a polygon needs 3 points or more");
            // -1 means no fill, and no line in the check below; any other value must index the
            // shape's own list.
            if (poly.fill >= (int)s.fills.size() || poly.fill < -1)
                return Fail(errors, s.place, at + ": no fill " + std::to_string(poly.fill));
            if (poly.line >= (int)s.lines.size() || poly.line < -1)
                return Fail(errors, s.place, at + ": no line " + std::to_string(poly.line));
        }
        for (const VectorFillDesc& f : s.fills) {
            // A bitmap fill may name only a shape of lower index that has a file or pixels. The
            // index test comes first, so shapes[] is never read past i.
            if (f.bitmap >= 0 && (f.bitmap >= (int)i || (shapes[(size_t)f.bitmap].bitmapFile.empty() &&
                                                          shapes[(size_t)f.bitmap].pixels.empty())))
                return Fail(errors, s.place, at + ": a bitmap fill names an earlier bitmap; " +
                                                 std::to_string(f.bitmap) + " is none");
            if (!f.gradient.empty() && f.gradient != "linear" && f.gradient != "radial")
                return Fail(errors, s.place, at + ": a gradient is \"linear\" or \"radial\"");
            for (const auto& stop : f.stops)
                if (stop.first < 0 || stop.first > 255)
                    return Fail(errors, s.place, at + ": gradient ratios run from 0 to 255");
        }
    }
    for (size_t k = 0; k < sprite.vectorFrames.size(); ++k)
        for (const VectorPlacementDesc& p : sprite.vectorFrames[k].placements)
            if (p.shape < 0 || p.shape >= (int)shapes.size())
                return Fail(errors, sprite.place,
                            what + " frame " + std::to_string(k) + ": no shape " + std::to_string(p.shape));
    // Checked after the placement loop, which does nothing when there are no frames.
    if (sprite.vectorFrames.empty()) return Fail(errors, sprite.place, what + " has no frames");

    Words w;
    w.U(kVersionFlag);  // no JPEG tables
    w.U(kVersion);
    w.U((uint32_t)shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const VectorShapeDesc& s = shapes[i];
        // A bitmap file or pixels make a bitmap record even when the shape also has polygons or
        // fills.
        if (!s.bitmapFile.empty() || !s.pixels.empty()) {
            // On failure the partly written words are dropped along with w.
            if (!WriteBitmap(files, w, s, (uint32_t)i, errors)) return false;
            continue;
        }
        if (s.polygons.empty()) {
            w.U(kEmpty);
            w.U((uint32_t)i);
            continue;
        }
        w.U(kShape);
        w.U((uint32_t)i);
        // Four zero words, then a part count of 1: all of the shape's polygons form one part.
        for (int k = 0; k < 4; ++k) w.U(0);
        w.U(1);  // one part
        w.U((uint32_t)s.fills.size());
        w.U((uint32_t)s.lines.size());
        w.U((uint32_t)s.polygons.size());
        for (const VectorFillDesc& f : s.fills) WriteFill(w, f);
        for (uint32_t c : s.lines) w.U(c);
        for (const VectorPolygonDesc& poly : s.polygons) {
            std::vector<Vec> p;
            // Described points are in pixels; meshes hold file units.
            for (const auto& [x, y] : poly.points) p.push_back({x * kUnits, y * kUnits});
            WriteMesh(w, p, poly);
        }
    }

    // Frames, their extents and (precise) masks from the placed polygons.
    std::vector<Extents> frameExtents(sprite.vectorFrames.size());
    Extents all;
    std::vector<std::vector<float>> solid(sprite.vectorFrames.size());  // triangles in pixels
    for (size_t k = 0; k < sprite.vectorFrames.size(); ++k) {
        for (const VectorPlacementDesc& pl : sprite.vectorFrames[k].placements) {
            for (const VectorPolygonDesc& poly : shapes[(size_t)pl.shape].polygons) {
                std::vector<float> px;
                for (const auto& [x, y] : poly.points) {
                    float tx, ty;
                    Apply(pl.matrix, {x * kUnits, y * kUnits}, &tx, &ty);
                    tx /= kUnits;
                    ty /= kUnits;
                    // Every polygon point counts toward the extents, including points of absent,
                    // clipping and unfilled placements. Bitmap and empty shapes have no points and
                    // add nothing.
                    frameExtents[k].Add(tx, ty);
                    px.push_back(tx);
                    px.push_back(ty);
                }
                // Only present, non-clipping, filled polygons make mask pixels solid. Their fan
                // triangles are stored as six floats each.
                if (!pl.present || pl.clipDepth >= 1 || poly.fill < 0) continue;
                for (size_t i = 1; i + 1 < poly.points.size(); ++i)
                    for (size_t c : {(size_t)0, i, i + 1}) {
                        solid[k].push_back(px[2 * c]);
                        solid[k].push_back(px[2 * c + 1]);
                    }
            }
        }
        all.Add(frameExtents[k]);
    }
    // The mask starts at pixel (0,0) and reaches the largest x and y over all frames, with at
    // least 1 pixel each way. Points left of or above 0 fall outside the mask.
    int maskWidth = std::max(1, Math_TruncToInt32(all.e[1])), maskHeight = std::max(1, Math_TruncToInt32(all.e[3]));
    // The masks make the sprite's size: refused past what the runner takes.
    if (sprite.precise && !Image_SizeOk(maskWidth, maskHeight))
        return Fail(errors, sprite.place,
                    what + ": its masks would be " + std::to_string(maskWidth) + " x " + std::to_string(maskHeight) +
                        " pixels, more than a sprite may have (" + std::to_string(kImageMaxSide) + " a side, " +
                        std::to_string(kImageMaxPixels) + " in all)");
    // Next come a zero word, the frame count, the extents of all frames in units, and the mask
    // count and size (zeros when not precise); then each frame follows.
    w.U(0);
    w.U((uint32_t)sprite.vectorFrames.size());
    for (float e : all.e) w.F(e * kUnits);
    w.U(sprite.precise ? (uint32_t)sprite.vectorFrames.size() : 0);
    w.I(sprite.precise ? maskWidth : 0);
    w.I(sprite.precise ? maskHeight : 0);
    for (size_t k = 0; k < sprite.vectorFrames.size(); ++k) {
        const std::vector<VectorPlacementDesc>& placements = sprite.vectorFrames[k].placements;
        w.U((uint32_t)placements.size());
        for (float e : frameExtents[k].e) w.F(e * kUnits);
        for (const VectorPlacementDesc& pl : placements) {
            Extents pe;
            // The placement's own extents, worked out from its shape's points in the same way as
            // the frame's.
            for (const VectorPolygonDesc& poly : shapes[(size_t)pl.shape].polygons)
                for (const auto& [x, y] : poly.points) {
                    float tx, ty;
                    Apply(pl.matrix, {x * kUnits, y * kUnits}, &tx, &ty);
                    pe.Add(tx / kUnits, ty / kUnits);
                }
            w.U(pl.present ? 1 : 0);
            w.I(pl.shape);
            w.I(pl.depth);
            w.I(pl.clipDepth);
            for (int m : pl.multiply) w.I(m);
            for (int a : pl.add) w.I(a);
            for (float e : pe.e) w.F(e * kUnits);
            // The translation words 2 and 5 are scaled from pixels to units; the other four terms
            // are written as given.
            for (int i = 0; i < 6; ++i) w.F(i == 2 || i == 5 ? pl.matrix[i] * kUnits : pl.matrix[i]);
            w.U(0);
            w.U(0);
            w.U(0);
        }
    }
    if (sprite.precise) {
        for (size_t k = 0; k < sprite.vectorFrames.size(); ++k) {
            std::vector<uint8_t> mask((size_t)maskWidth * (size_t)maskHeight, 0);
            const std::vector<float>& t = solid[k];
            // Each triangle marks the centres it holds, looked for in its box
            // (a pixel wider for rounding).
            for (size_t i = 0; i + 6 <= t.size(); i += 6) {
                int box[4];  // first and last column, first and last row
                if (!PixelBox(&t[i], maskWidth, maskHeight, box)) continue;
                for (int y = box[2]; y <= box[3]; ++y)
                    for (int x = box[0]; x <= box[1]; ++x) {
                        uint8_t& m = mask[(size_t)y * maskWidth + x];
                        // A pixel that is already set is not tested again.
                        if (m == 0 && Inside(&t[i], (float)x + 0.5f, (float)y + 0.5f)) m = 1;
                    }
            }
            std::vector<uint8_t> runs = Runs(mask);
            // The run byte count, then the runs padded to a word.
            w.U((uint32_t)runs.size());
            w.Bytes(runs);
        }
    }
    *data = std::move(w.bytes);
    return true;
}

}  // namespace twpack
