// Bounding boxes, collision masks and the per-pixel collision tests of
// CSprite.
//
// Every test maps room points into the frame: for an instance at (x, y)
// with origin (ox, oy), scales (xs, ys) and angle a, a point (X, Y) lies at
// u = (c dx + s dy) / xs + ox, v = (c dy - s dx) / ys + oy, with dx = X - x,
// dy = Y - y, s and c the sine and cosine of -a. Unscaled and unturned the
// map is the whole-number offset. A point outside the frame is never solid;
// a sprite without masks is solid over its whole frame.
#include <algorithm>
#include <cmath>

#include "Base/MathHelpers.h"
#include "Base/Profile.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Sprite/Sprite_Class.h"

namespace {

constexpr float kNoAngle = 0.0001f;

// How a test maps room points into one posed frame.
struct FrameMap {
    float x, y, ox, oy, xs, ys;
    float s, c;
    float rxs, rys;  // reciprocals of the scales

    FrameMap(int px, int py, int originX, int originY, float xscale, float yscale, float angle)
        : x((float)px), y((float)py), ox((float)originX), oy((float)originY), xs(xscale), ys(yscale)
    {
        float theta = -angle * 3.1415927f / 180.0f;
        s = std::sin(theta);
        c = std::cos(theta);
        rxs = 1.0f / xs;
        rys = 1.0f / ys;
    }
    // The transformed map with division, for the shape tests.
    float U(float dx, float dy) const { return (c * dx + s * dy) / xs + ox; }
    float V(float dx, float dy) const { return (c * dy - s * dx) / ys + oy; }
};

int Floor(float v)
{
    return Math_TruncToInt32(std::floor(v));
}

int Clamp32(s64 v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
}

bool Inside(const CSprite* sprite, int u, int v)
{
    return u >= 0 && v >= 0 && u < sprite->width && v < sprite->height;
}

// The overlap of two boxes; false when empty.
bool Overlap(const SpriteBox& a, const SpriteBox& b, SpriteBox* out)
{
    *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    return out->left <= out->right && out->top <= out->bottom;
}

// The frame's map of the pair test: exact offsets when the pair is
// unscaled and unturned, else the reciprocal forms, truncated toward zero.
enum class PairRegime { Exact, Scaled, Rotated };

struct PairMap {
    FrameMap map;
    PairRegime regime;

    int px, py;  // the position in whole pixels

    void Map(s64 X, s64 Y, int* u, int* v) const
    {
        s64 dx = X - px, dy = Y - py;
        switch (regime) {
        case PairRegime::Exact:
            *u = Clamp32((s64)map.ox + dx);
            *v = Clamp32((s64)map.oy + dy);
            return;
        case PairRegime::Scaled:
            *u = Math_TruncToInt32((float)dx * map.rxs + map.ox);
            *v = Math_TruncToInt32((float)dy * map.rys + map.oy);
            return;
        case PairRegime::Rotated:
            *u = Math_TruncToInt32(map.rxs * (map.c * (float)dx + map.s * (float)dy) + map.ox);
            *v = Math_TruncToInt32(map.rys * (map.c * (float)dy - map.s * (float)dx) + map.oy);
            return;
        }
    }
};

// The first t in [lo, hi] where pred holds, pred false then true along the
// range; hi + 1 when it never holds.
template <class Pred>
s64 FirstTrue(s64 lo, s64 hi, Pred pred)
{
    s64 end = hi + 1;
    while (lo < end) {
        s64 mid = lo + (end - lo) / 2;
        if (pred(mid)) end = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Narrows [*lo, *hi] to where f(t) lies in [0, limit), for f monotone along
// the range (every map coordinate is: each step of it is monotone in one
// room coordinate when the other is fixed); false when nothing is left.
template <class F>
bool NarrowTo(s64* lo, s64* hi, int limit, F f)
{
    if (*lo > *hi) return false;
    s64 first, last;
    if (f(*lo) <= f(*hi)) {
        first = FirstTrue(*lo, *hi, [&](s64 t) { return f(t) >= 0; });
        last = FirstTrue(*lo, *hi, [&](s64 t) { return f(t) >= limit; }) - 1;
    } else {
        first = FirstTrue(*lo, *hi, [&](s64 t) { return f(t) < limit; });
        last = FirstTrue(*lo, *hi, [&](s64 t) { return f(t) < 0; }) - 1;
    }
    *lo = std::max(*lo, first);
    *hi = std::min(*hi, last);
    return *lo <= *hi;
}

// ((d) / r)^2 of the ellipse test; a zero radius reaches only its centre.
float EllipseTerm(s64 d, s64 r)
{
    if (r == 0) return d == 0 ? 0.0f : INFINITY;
    float q = (float)d / (float)r;
    return q * q;
}

}  // namespace

// ---- Boxes -------------------------------------------------------------------------------------

void CSprite::ComputeBoundingBox()
{
    ComputeBoundingRadius();
    if (bboxMode == BBOX_MANUAL) return;
    if (bboxMode == BBOX_FULL_IMAGE || !transparent) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
        return;
    }
    if (!HasFrames()) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    if (kind == SPRITE_KIND_VECTOR) {
        float e[4];
        if (GetVectorExtents(-1, e)) {
            bboxLeft = (int)e[0];
            bboxTop = (int)e[1];
            bboxRight = (int)e[2];
            bboxBottom = (int)e[3];
        }
        return;
    }
    if (kind != SPRITE_KIND_BITMAP) return;
    SpriteBox box = {width - 1, height - 1, 0, 0};
    auto widen = [&box](int l, int t, int r, int b) {
        box.left = std::min(box.left, l);
        box.top = std::min(box.top, t);
        box.right = std::max(box.right, r);
        box.bottom = std::max(box.bottom, b);
    };
    for (const CBitmap32* b : bitmaps) {
        int* bounds = b->GetOpaqueBounds();
        if (bounds != nullptr) widen(bounds[0], bounds[1], bounds[2], bounds[3]);
        MEM_FREE(bounds);
    }
    // Frames on texture pages have no bitmaps: their entries' cropped
    // images are their opaque parts.
    if (bitmaps.empty()) {
        for (const TexturePageEntry* e : entries)
            if (e != nullptr && e->cropWidth > 0 && e->cropHeight > 0)
                widen(e->xOffset, e->yOffset, e->xOffset + e->cropWidth - 1, e->yOffset + e->cropHeight - 1);
    }
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

void CSprite::SetBoundingBoxMode(u32 mode)
{
    if (mode > BBOX_MANUAL || (int)mode == bboxMode) return;
    bboxMode = (int)mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const SpriteBox& box)
{
    if (bboxMode != BBOX_MANUAL) return;
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

void CSprite::SetPrecise(bool on)
{
    if (on == precise) return;
    precise = on;
    if (kind == SPRITE_KIND_BITMAP) CreateMask();
}

// ---- Masks -------------------------------------------------------------------------------------

void CSprite::CreateMask()
{
    masks.clear();
    masksPresent = false;
    if (kind != SPRITE_KIND_BITMAP || !precise || !transparent || !HasFrames() || bitmaps.empty()) return;
    masks.resize((size_t)frameCount);
    for (size_t i = 0; i < masks.size(); ++i)
        BuildMask(nullptr, &masks[i], i < bitmaps.size() ? bitmaps[i] : nullptr, MASK_PRECISE, 0);
    masksPresent = true;
}

void CSprite::SetCollisionMask(bool separate, u32 mode, const SpriteBox& box, MaskShape shape, u32 tolerance)
{
    masks.clear();
    masksPresent = false;
    if (kind != SPRITE_KIND_BITMAP || bitmaps.empty() || !HasFrames()) return;
    if (mode == BBOX_MANUAL) {
        auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
        bboxLeft = clamp(box.left, width - 1);
        bboxTop = clamp(box.top, height - 1);
        bboxRight = clamp(box.right, width - 1);
        bboxBottom = clamp(box.bottom, height - 1);
    } else if (mode == BBOX_AUTOMATIC || mode == BBOX_FULL_IMAGE) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    }
    masks.resize((size_t)frameCount);
    for (size_t i = 0; i < masks.size(); ++i) {
        const CBitmap32* frame = i < bitmaps.size() ? bitmaps[i] : nullptr;
        BuildMask(separate || i == 0 ? nullptr : &masks[0], &masks[i], frame, shape, tolerance);
    }
    masksPresent = true;
}

void CSprite::BuildMask(const SpriteMask* orWith, SpriteMask* out, const CBitmap32* frame, MaskShape shape,
                        u32 tolerance) const
{
    int w = std::max(width, 0), h = std::max(height, 0);
    out->width = w;
    out->height = h;
    out->bits.assign((size_t)w * h, 0);
    auto set = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) out->bits[(size_t)y * w + x] = 1;
    };
    if (shape == MASK_PRECISE) {
        if (frame != nullptr && frame->IsValid()) {
            int fw = std::min(w, frame->GetWidth()), fh = std::min(h, frame->GetHeight());
            const u32* pixels = frame->GetBits();
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x)
                    if ((pixels[(size_t)y * frame->GetWidth() + x] >> 24) > tolerance) set(x, y);
        }
    } else {
        int l = std::max(bboxLeft, 0), t = std::max(bboxTop, 0);
        int r = std::min(bboxRight, w - 1), b = std::min(bboxBottom, h - 1);
        int cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
        float rx = (float)(cx - bboxLeft) + 0.5f, ry = (float)(cy - bboxTop) + 0.5f;
        for (int y = t; y <= b; ++y) {
            for (int x = l; x <= r; ++x) {
                float qx = (float)(x - cx) / rx, qy = (float)(y - cy) / ry;
                bool in = shape == MASK_RECTANGLE                    ? true
                          : !(rx > 0.0f && ry > 0.0f)                ? false
                          : shape == MASK_ELLIPSE                    ? qx * qx + qy * qy < 1.0f
                          : shape == MASK_DIAMOND                    ? std::fabs(qx) + std::fabs(qy) < 1.0f
                                                                     : false;
                if (in) set(x, y);
            }
        }
    }
    if (orWith != nullptr && orWith->width == w && orWith->height == h)
        for (size_t i = 0; i < out->bits.size(); ++i) out->bits[i] |= orWith->bits[i];
}

// ---- Collision tests ---------------------------------------------------------------------------

bool CSprite::PreciseCollision(int frame1, const SpriteBox& box1, int x1, int y1, const CSprite* other, int frame2,
                               const SpriteBox& box2, int x2, int y2, float xscale1, float yscale1, float angle1,
                               float xscale2, float yscale2, float angle2) const
{
    ProfileZone zone(eZone_PreciseCollision);
    if (other == nullptr || !HasFrames() || !other->HasFrames()) return false;
    const SpriteMask* mask1 = MaskFor(frame1);
    const SpriteMask* mask2 = other->MaskFor(frame2);
    SpriteBox area;
    if (!Overlap(box1, box2, &area)) return false;

    PairRegime regime = PairRegime::Rotated;
    if (angle1 == 0.0f && angle2 == 0.0f) {
        regime = xscale1 == 1.0f && yscale1 == 1.0f && xscale2 == 1.0f && yscale2 == 1.0f ? PairRegime::Exact
                                                                                          : PairRegime::Scaled;
    }
    PairMap map1 = {FrameMap(x1, y1, originX, originY, xscale1, yscale1, angle1), regime, x1, y1};
    PairMap map2 = {FrameMap(x2, y2, other->originX, other->originY, xscale2, yscale2, angle2), regime, x2, y2};
    // Only points inside both frames can touch: the loops cover those, not
    // the whole overlap of the boxes (which a huge scale or box makes vast).
    auto U = [](const PairMap& m, s64 X, s64 Y) { int u, v; m.Map(X, Y, &u, &v); return u; };
    auto V = [](const PairMap& m, s64 X, s64 Y) { int u, v; m.Map(X, Y, &u, &v); return v; };
    s64 xLo = area.left, xHi = area.right, yLo = area.top, yHi = area.bottom;
    if (regime != PairRegime::Rotated) {
        // u follows X alone and v follows Y alone.
        if (!NarrowTo(&xLo, &xHi, width, [&](s64 X) { return U(map1, X, yLo); }) ||
            !NarrowTo(&xLo, &xHi, other->width, [&](s64 X) { return U(map2, X, yLo); }) ||
            !NarrowTo(&yLo, &yHi, height, [&](s64 Y) { return V(map1, xLo, Y); }) ||
            !NarrowTo(&yLo, &yHi, other->height, [&](s64 Y) { return V(map2, xLo, Y); }))
            return false;
    } else {
        // Turned, a frame reaches no further from its position than its
        // scaled extent; twice that (and some) leaves room for rounding.
        auto reach = [](const FrameMap& m, int w, int h) {
            double e = std::fabs((double)m.xs) * (std::fabs((double)m.ox) + w + 1.0) +
                       std::fabs((double)m.ys) * (std::fabs((double)m.oy) + h + 1.0);
            return std::isfinite(e) ? std::min(2.0 * e + 16.0, 1e12) : 1e12;
        };
        double r1 = reach(map1.map, width, height), r2 = reach(map2.map, other->width, other->height);
        xLo = std::max(xLo, (s64)std::max((double)x1 - r1, (double)x2 - r2));
        xHi = std::min(xHi, (s64)std::min((double)x1 + r1, (double)x2 + r2));
        yLo = std::max(yLo, (s64)std::max((double)y1 - r1, (double)y2 - r2));
        yHi = std::min(yHi, (s64)std::min((double)y1 + r1, (double)y2 + r2));
    }
    for (s64 X = xLo; X <= xHi; ++X) {
        s64 top = yLo, bottom = yHi;
        if (regime == PairRegime::Rotated) {
            // With X fixed, u and v each follow Y monotonically.
            if (!NarrowTo(&top, &bottom, width, [&](s64 Y) { return U(map1, X, Y); }) ||
                !NarrowTo(&top, &bottom, height, [&](s64 Y) { return V(map1, X, Y); }) ||
                !NarrowTo(&top, &bottom, other->width, [&](s64 Y) { return U(map2, X, Y); }) ||
                !NarrowTo(&top, &bottom, other->height, [&](s64 Y) { return V(map2, X, Y); }))
                continue;
        }
        for (s64 Y = top; Y <= bottom; ++Y) {
            int u, v;
            map1.Map(X, Y, &u, &v);
            if (!Inside(this, u, v) || (mask1 != nullptr && !mask1->Solid(u, v))) continue;
            map2.Map(X, Y, &u, &v);
            if (!Inside(other, u, v)) continue;
            if (mask2 == nullptr || mask2->Solid(u, v)) return true;
        }
    }
    return false;
}

bool CSprite::CollisionPoint(int frame, const SpriteBox&, int x, int y, int px, int py, float xscale, float yscale,
                             float angle) const
{
    const SpriteMask* mask = MaskFor(frame);
    if (mask == nullptr) return true;
    if (!HasFrames()) return false;
    FrameMap m(x, y, originX, originY, xscale, yscale, angle);
    float dx = (float)((s64)px - x), dy = (float)((s64)py - y);
    int u, v;
    if (std::fabs(angle) < kNoAngle) {
        u = Floor(dx / xscale + m.ox);
        v = Floor(dy / yscale + m.oy);
    } else {
        u = Floor(m.U(dx, dy));
        v = Floor(m.V(dx, dy));
    }
    return Inside(this, u, v) && mask->Solid(u, v);
}

// The shape tests over the pixels of an area: those inside the shape (when
// inShape says so) are mapped and looked up in the mask.
namespace {

template <typename InShape>
bool AnySolidInArea(const CSprite* sprite, const SpriteMask* mask, const SpriteBox& area, int x, int y,
                    float xscale, float yscale, float angle, InShape inShape)
{
    bool exact = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kNoAngle;
    FrameMap m(x, y, sprite->originX, sprite->originY, xscale, yscale, angle);
    for (s64 X = area.left; X <= area.right; ++X) {
        for (s64 Y = area.top; Y <= area.bottom; ++Y) {
            if (!inShape(X, Y)) continue;
            int u, v;
            if (exact) {
                u = Clamp32(sprite->originX + (X - x));
                v = Clamp32(sprite->originY + (Y - y));
            } else {
                float dx = (float)(X - x), dy = (float)(Y - y);
                u = Floor(m.U(dx, dy));
                v = Floor(m.V(dx, dy));
            }
            if (Inside(sprite, u, v) && mask->Solid(u, v)) return true;
        }
    }
    return false;
}

}  // namespace

bool CSprite::CollisionRectangle(int frame, const SpriteBox& box, int x, int y, const SpriteBox& rect, float xscale,
                                 float yscale, float angle) const
{
    const SpriteMask* mask = MaskFor(frame);
    if (mask == nullptr) return true;
    if (!HasFrames()) return false;
    SpriteBox area;
    if (!Overlap(box, rect, &area)) return false;
    return AnySolidInArea(this, mask, area, x, y, xscale, yscale, angle, [](s64, s64) { return true; });
}

bool CSprite::CollisionEllipse(int frame, const SpriteBox& box, int x, int y, const SpriteBox& ellipse,
                               float xscale, float yscale, float angle) const
{
    const SpriteMask* mask = MaskFor(frame);
    if (mask == nullptr) return true;
    if (!HasFrames()) return false;
    SpriteBox area;
    if (!Overlap(box, ellipse, &area)) return false;
    s64 cx = ((s64)ellipse.left + ellipse.right) / 2, cy = ((s64)ellipse.top + ellipse.bottom) / 2;
    s64 rx = ((s64)ellipse.right - ellipse.left) / 2, ry = ((s64)ellipse.bottom - ellipse.top) / 2;
    return AnySolidInArea(this, mask, area, x, y, xscale, yscale, angle, [&](s64 X, s64 Y) {
        return EllipseTerm(X - cx, rx) + EllipseTerm(Y - cy, ry) <= 1.0f;
    });
}

bool CSprite::CollisionLine(int frame, const SpriteBox& box, int x, int y, int lx1, int ly1, int lx2, int ly2,
                            float xscale, float yscale, float angle) const
{
    const SpriteMask* mask = MaskFor(frame);
    if (mask == nullptr) return true;
    if (!HasFrames()) return false;
    if (lx1 == lx2 || ly1 == ly2) {
        SpriteBox rect = {std::min(lx1, lx2), std::min(ly1, ly2), std::max(lx1, lx2), std::max(ly1, ly2)};
        return CollisionRectangle(frame, box, x, y, rect, xscale, yscale, angle);
    }
    FrameMap m(x, y, originX, originY, xscale, yscale, angle);
    auto solidAt = [&](float X, float Y) {
        float dx = X - (float)x, dy = Y - (float)y;
        int u = Floor(m.U(dx, dy)), v = Floor(m.V(dx, dy));
        return Inside(this, u, v) && mask->Solid(u, v);
    };
    bool across = std::abs((s64)lx2 - lx1) >= std::abs((s64)ly2 - ly1);
    if (across) {
        // From the end with the smaller x.
        s64 ax = lx1, ay = ly1, bx = lx2, by = ly2;
        if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
        float slope = (float)(by - ay) / (float)(bx - ax);
        s64 from = std::max<s64>(ax, box.left), to = std::min<s64>(bx, box.right);
        for (s64 X = from; X <= to; ++X)
            if (solidAt((float)X, (float)ay + slope * (float)(X - ax))) return true;
        return false;
    }
    s64 ax = lx1, ay = ly1, bx = lx2, by = ly2;
    if (by < ay) std::swap(ax, bx), std::swap(ay, by);
    float slope = (float)(bx - ax) / (float)(by - ay);
    s64 from = std::max<s64>(ay, box.top), to = std::min<s64>(by, box.bottom);
    for (s64 Y = from; Y <= to; ++Y)
        if (solidAt((float)ax + slope * (float)(Y - ay), (float)Y)) return true;
    return false;
}
