// The collision tests of an instance: point, rectangle, ellipse, segment and
// instance against instance. Each rejects on the bounding box before any
// mask work; the per-pixel tests belong to the sprite (and the skeleton),
// reached through Object_Seams.h, and run only with precise set and masks
// in use.
#include <cmath>

#include "Object/Instance_Class.h"
#include "Object/Object_Seams.h"

namespace {

// The collision sprite (the mask when there is one, else the sprite) with
// at least one frame; false without one.
bool CollisionSprite(const CInstance* inst, int* index, SpriteGeometry* g)
{
    *index = inst->maskIndex >= 0 ? inst->maskIndex : inst->spriteIndex;
    // The chosen index is written before the lookup, so callers hold it even when false comes
    // back; a sprite with no frames counts as no collision sprite.
    return Sprite_GetGeometry(*index, g) && g->frames > 0;
}

int Frame(const CInstance* inst)
{
    // The image index is cut toward zero (2.9 gives frame 2, -1.5 gives -1); NaN, or a magnitude
    // too big for an int, gives frame 0.
    float f = inst->imageIndex;
    return f == f && std::fabs(f) < 2147483647.0f ? (int)f : 0;
}

// Rounds to the nearest int with lrint, which under the default rounding mode sends halves to even
// (2.5 gives 2, 3.5 gives 4); NaN gives 0 and out-of-range values clamp to the int limits.
int Whole(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return (-2147483647 - 1);
    return (int)std::lrint(v);
}

// The sprite pose uses the rounded position and the instance's current box, so each caller
// refreshes the box before building it.
SpritePose PoseOf(const CInstance* inst)
{
    SpritePose p;
    p.frame = Frame(inst);
    p.x = Whole(inst->x);
    p.y = Whole(inst->y);
    p.xscale = inst->imageXScale;
    p.yscale = inst->imageYScale;
    p.angle = inst->imageAngle;
    p.left = inst->bboxLeft;
    p.top = inst->bboxTop;
    p.right = inst->bboxRight;
    p.bottom = inst->bboxBottom;
    return p;
}

// Unlike PoseOf, the skeleton pose keeps the position unrounded.
SkeletonPose SkeletonPoseOf(const CInstance* inst)
{
    SkeletonPose p;
    p.x = inst->x;
    p.y = inst->y;
    p.xscale = inst->imageXScale;
    p.yscale = inst->imageYScale;
    p.angle = inst->imageAngle;
    p.frame = Frame(inst);
    return p;
}

// ((c - e) / r)^2 of the ellipse's corner test; a zero radius is an
// infinitely thin ellipse.
double Term(double c, double e, double r)
{
    double d = c - e;
    // Checked before the radius, so a corner level with the centre of a zero-radius ellipse gives
    // 0 instead of 0/0, which would be NaN.
    if (d == 0) return 0;
    if (r == 0) return INFINITY;
    return (d / r) * (d / r);
}

bool BoxesOverlap(const CInstance* a, const CInstance* b)
{
    // Bounds are inclusive on both sides: a box whose right is 10 overlaps one whose left is 10.
    return b->bboxLeft <= a->bboxRight && b->bboxRight >= a->bboxLeft && b->bboxTop <= a->bboxBottom &&
           b->bboxBottom >= a->bboxTop;
}

}  // namespace

CSkeletonInstance* CInstance::RefreshCollisionBox()
{
    // The skeleton is looked up only when none is held yet.
    CSkeletonInstance* sk = skeleton != nullptr ? skeleton : GetSkeleton();
    if (sk != nullptr) {
        int box[4];
        // A skeleton box replaces the sprite box and sets preciseMask, which sends later
        // rectangle, ellipse and line tests down the skeleton's precise path.
        if (SkeletonInstance_GetBoundingBox(sk, SkeletonPoseOf(this), box)) {
            bboxLeft = box[0];
            bboxTop = box[1];
            bboxRight = box[2];
            bboxBottom = box[3];
            bboxDirty = false;
            preciseMask = true;
            return sk;
        }
    }
    UpdateBoundingBox();
    return sk;
}

bool CInstance::Collision_Point(float px, float py, bool precise)
{
    if (deleted) return false;
    CSkeletonInstance* sk = RefreshCollisionBox();
    // A single-point extent makes the box test left <= px < right + 1 and top <= py < bottom + 1.
    if (!BoxTouches(px, py, px, py)) return false;
    int sprite;
    SpriteGeometry g;
    if (!CollisionSprite(this, &sprite, &g)) return false;
    // Whether to go per-pixel here is decided by the collision sprite's flag, not by preciseMask.
    if (!precise || !g.precise) return true;
    if (sk != nullptr) return SkeletonInstance_CollisionPoint(sk, SkeletonPoseOf(this), px, py);
    return Sprite_CollisionPoint(sprite, PoseOf(this), Whole(px), Whole(py));
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise)
{
    if (deleted) return false;
    CSkeletonInstance* sk = RefreshCollisionBox();
    // Corners (10, 5) and (2, 8) become min (2, 5) and max (10, 8).
    float minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    if (!BoxTouches(minX, minY, maxX, maxY)) return false;
    // A non-precise test answers on the box alone, before any collision sprite is looked up.
    if (!precise || !preciseMask) return true;
    int sprite;
    SpriteGeometry g;
    if (!CollisionSprite(this, &sprite, &g)) return false;
    int l = Whole(minX), t = Whole(minY), r = Whole(maxX), b = Whole(maxY);
    if (sk != nullptr) return SkeletonInstance_CollisionRectangle(sk, SkeletonPoseOf(this), l, t, r, b);
    return Sprite_CollisionRectangle(sprite, PoseOf(this), l, t, r, b);
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise)
{
    if (deleted) return false;
    CSkeletonInstance* sk = RefreshCollisionBox();
    float minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    if (!BoxTouches(minX, minY, maxX, maxY)) return false;
    int l = Whole(minX), t = Whole(minY), r = Whole(maxX), b = Whole(maxY);
    // A flat ellipse is its rectangle.
    if (l == r || t == b) return Collision_Rectangle(x1, y1, x2, y2, precise);

    // Centre and radii in whole pixels (integer halves).
    double ex = ((s64)l + r) / 2, ey = ((s64)t + b) / 2;
    // Integer division: l = 3, r = 8 gives centre 11 / 2 = 5 and radius 5 / 2 = 2.
    double rx = ((s64)r - l) / 2, ry = ((s64)b - t) / 2;
    // Beside the box both across and down, the ellipse can reach it only
    // through a corner.
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The centre comes from the unrounded corners; a box edge itself counts as inside.
    bool besideX = cx < (float)bboxLeft || cx > (float)bboxRight;
    bool besideY = cy < (float)bboxTop || cy > (float)bboxBottom;
    if (besideX && besideY) {
        const double corners[4][2] = {
            {(double)bboxLeft, (double)bboxTop},
            {(double)bboxLeft, (double)bboxBottom},
            {(double)bboxRight, (double)bboxTop},
            {(double)bboxRight, (double)bboxBottom},
        };
        bool reached = false;
        for (const auto& c : corners)
            if (Term(c[0], ex, rx) + Term(c[1], ey, ry) <= 1) reached = true;
        if (!reached) return false;
    }
    if (!precise || !preciseMask) return true;
    if (sk != nullptr) return SkeletonInstance_CollisionEllipse(sk, SkeletonPoseOf(this), l, t, r, b);
    int sprite;
    SpriteGeometry g;
    if (!CollisionSprite(this, &sprite, &g)) return false;
    return Sprite_CollisionEllipse(sprite, PoseOf(this), l, t, r, b);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise)
{
    if (deleted) return false;
    CSkeletonInstance* sk = RefreshCollisionBox();
    if (!BoxTouches(std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2))) return false;

    // a is the left end, b the right end; clip to the box's columns. The
    // box test above keeps xb - xa above 0 wherever it divides.
    float xa = x1, ya = y1, xb = x2, yb = y2;
    // Swapping puts the smaller x first, so the two clips below only move a toward the right and b
    // toward the left.
    if (xb < xa) {
        xa = x2, ya = y2;
        xb = x1, yb = y1;
    }
    float left = (float)bboxLeft, right = (float)bboxRight + 1;
    if (xa < left) {
        // Clipping slides along the segment: (0, 0) to (20, 10) with left 10 moves a to (10, 5).
        ya += (yb - ya) * (left - xa) / (xb - xa);
        xa = left;
    }
    if (xb > right) {
        // The slope (yb - ya) / (xb - xa) is unchanged by the first clip, so using the moved a
        // still keeps b on the same line.
        yb += (yb - ya) * (right - xb) / (xb - xa);
        xb = right;
    }
    float top = (float)bboxTop, bottom = (float)bboxBottom + 1;
    // After the column clip, the segment touches the rows when some end is at or below the top and
    // some end is above bottom + 1, which includes a segment crossing the box from above to below.
    if (!((top <= ya || top <= yb) && (ya < bottom || yb < bottom))) return false;
    if (!precise || !preciseMask) return true;
    int sprite;
    SpriteGeometry g;
    if (!CollisionSprite(this, &sprite, &g)) return false;
    // The skeleton gets the clipped ends unrounded; the sprite gets them rounded with Whole.
    if (sk != nullptr) return SkeletonInstance_CollisionLine(sk, SkeletonPoseOf(this), xa, ya, xb, yb);
    return Sprite_CollisionLine(sprite, PoseOf(this), Whole(xa), Whole(ya), Whole(xb), Whole(yb));
}

bool CInstance::Collision_Instance(CInstance* other, bool precise)
{
    if (other == nullptr || other == this || deleted || other->deleted) return false;
    // Whichever side has a skeleton goes first into Collision_Skeleton; when both do, this
    // instance is a.
    if (GetSkeleton() != nullptr) return Collision_Skeleton(this, other, precise);
    if (other->GetSkeleton() != nullptr) return Collision_Skeleton(other, this, precise);

    other->UpdateBoundingBox();
    UpdateBoundingBox();
    if (!BoxesOverlap(this, other)) return false;
    int sprite, otherSprite;
    SpriteGeometry g, og;
    if (!CollisionSprite(this, &sprite, &g) || !CollisionSprite(other, &otherSprite, &og)) return false;
    // One precise side is enough to make the test per-pixel.
    if (!precise || (!g.precise && !og.precise)) return true;
    return Sprite_PreciseCollision(sprite, PoseOf(this), otherSprite, PoseOf(other));
}

// a has the skeleton.
bool CInstance::Collision_Skeleton(CInstance* a, CInstance* b, bool precise)
{
    CSkeletonInstance* ska = a->RefreshCollisionBox();
    // b may have no skeleton; then this call only recomputes its box when dirty.
    CSkeletonInstance* skb = b->RefreshCollisionBox();
    if (!BoxesOverlap(a, b)) return false;
    int bSprite;
    SpriteGeometry bg;
    if (!CollisionSprite(b, &bSprite, &bg)) return false;
    if (!precise) return true;
    SpriteGeometry ag;
    // a's precision is read from its sprite index alone, not from its mask.
    bool aPrecise = Sprite_GetGeometry(a->spriteIndex, &ag) && ag.precise;
    if (!aPrecise && !bg.precise) return true;
    // Without a skeleton on b, a's skeleton is tested against b's collision sprite pose.
    if (skb == nullptr) return SkeletonInstance_CollisionSprite(ska, SkeletonPoseOf(a), bSprite, PoseOf(b));
    return SkeletonInstance_CollisionSkeleton(ska, SkeletonPoseOf(a), skb, SkeletonPoseOf(b));
}
