// Bounding boxes, collision masks and the per-pixel tests of CSprite:
// masks built from frames and shapes, the three mappings of the pair test
// and the shape tests.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Sprite/Sprite_Class.h"
#include "support/TestAssets.h"

namespace {

// A sprite of masks of one size (rows of '#' and '.'), origin (ox, oy).
struct Masked {
    CSprite sprite;

    Masked(std::initializer_list<SpriteMask> masks, int ox = 0, int oy = 0, int frames = 0)
    {
        sprite.masks = masks;
        sprite.masksPresent = true;
        sprite.width = sprite.masks[0].width;
        sprite.height = sprite.masks[0].height;
        sprite.frameCount = frames > 0 ? frames : (int)sprite.masks.size();
        sprite.originX = ox;
        sprite.originY = oy;
    }
};

// The sprite's box placed at (x, y) with scale 1.
SpriteBox BoxAt(const CSprite& s, int x, int y)
{
    return {x - s.originX, y - s.originY, x - s.originX + s.width - 1, y - s.originY + s.height - 1};
}

bool Pair(const CSprite& a, int ax, int ay, const CSprite& b, int bx, int by)
{
    return a.PreciseCollision(0, BoxAt(a, ax, ay), ax, ay, &b, 0, BoxAt(b, bx, by), bx, by, 1, 1, 0, 1, 1, 0);
}

// The mask as rows of '#' and '.'.
std::vector<std::string> Rows(const SpriteMask& m)
{
    std::vector<std::string> rows;
    for (int y = 0; y < m.height; ++y) {
        std::string row;
        for (int x = 0; x < m.width; ++x) row += m.Solid(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A bitmap sprite of frames given as alpha rows (one byte a pixel).
void AddFrame(CSprite* s, const std::vector<std::vector<u8>>& alpha)
{
    int h = (int)alpha.size(), w = (int)alpha[0].size();
    auto* b = new CBitmap32(w, h, 0xFF0000FFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->GetBits()[y * w + x] = 0x0000FFu | (u32)alpha[(size_t)y][(size_t)x] << 24;
    s->bitmaps.push_back(b);
    s->width = w;
    s->height = h;
    s->frameCount = (int)s->bitmaps.size();
}

TEST(SpriteCollision, PairCollidesOnlyWhereBothMasksAreSolid)
{
    Masked a({TestMask({"#..", "...", "..#"})});
    Masked b({TestMask({"#..", "...", "..."})});
    Masked hollow({TestMask({"...", ".#.", "..."})});
    // The boxes share the pixel (12, 12): a's (2, 2), b's (0, 0).
    EXPECT_TRUE(Pair(a.sprite, 10, 10, b.sprite, 12, 12));
    EXPECT_FALSE(Pair(a.sprite, 10, 10, hollow.sprite, 12, 12));
    EXPECT_FALSE(Pair(hollow.sprite, 10, 10, b.sprite, 12, 12));
    EXPECT_FALSE(Pair(a.sprite, 10, 10, b.sprite, 13, 12));  // the boxes do not meet
}

TEST(SpriteCollision, AnUnmaskedSpriteIsSolidOverItsFrameOnly)
{
    CSprite plain;  // 4 x 4, no masks
    plain.width = plain.height = 4;
    plain.frameCount = 1;
    Masked dot({TestMask({"#"})});
    SpriteBox wide = {0, 0, 5, 5};  // a box larger than the frame
    auto hits = [&](int x, int y) {
        return plain.PreciseCollision(0, wide, 0, 0, &dot.sprite, 0, {x, y, x, y}, x, y, 1, 1, 0, 1, 1, 0) &&
               dot.sprite.PreciseCollision(0, {x, y, x, y}, x, y, &plain, 0, wide, 0, 0, 1, 1, 0, 1, 1, 0);
    };
    EXPECT_TRUE(hits(3, 3));
    EXPECT_TRUE(hits(0, 0));
    EXPECT_FALSE(hits(4, 4));  // inside the box, outside the frame
    EXPECT_FALSE(hits(5, 0));
    // Without frames nothing collides.
    plain.frameCount = 0;
    EXPECT_FALSE(plain.PreciseCollision(0, wide, 0, 0, &dot.sprite, 0, {1, 1, 1, 1}, 1, 1, 1, 1, 0, 1, 1, 0));
}

TEST(SpriteCollision, OneMaskServesEveryFrame)
{
    Masked four({TestMask({".#"})}, 0, 0, 4);
    Masked dot({TestMask({"#"})});
    for (int frame : {0, 1, 3, 9, -1}) {
        EXPECT_TRUE(four.sprite.PreciseCollision(frame, {0, 0, 1, 0}, 0, 0, &dot.sprite, 0, {1, 0, 1, 0}, 1, 0, 1, 1,
                                                 0, 1, 1, 0))
            << frame;
        EXPECT_TRUE(four.sprite.CollisionPoint(frame, {}, 0, 0, 1, 0, 1, 1, 0)) << frame;
        EXPECT_FALSE(four.sprite.CollisionPoint(frame, {}, 0, 0, 0, 0, 1, 1, 0)) << frame;
    }
}

// Scaled: (u, v) = trunc(d / scale + origin). Turned by 90 degrees (on
// screen anticlockwise) the frame's row runs upwards from the origin.
TEST(SpriteCollision, ScaledAndTurnedPairsMapThroughTheReciprocal)
{
    Masked corner({TestMask({"#.", ".."})});
    Masked dot({TestMask({"#"})});
    auto scaled = [&](int x, int y) {
        return corner.sprite.PreciseCollision(0, {0, 0, 3, 3}, 0, 0, &dot.sprite, 0, {x, y, x, y}, x, y, 2, 2, 0, 1,
                                              1, 0);
    };
    EXPECT_TRUE(scaled(1, 1));   // trunc(1 / 2) = 0
    EXPECT_FALSE(scaled(2, 1));  // column 1
    EXPECT_FALSE(scaled(1, 2));

    Masked row({TestMask({"###"})});
    auto turned = [&](int x, int y) {
        return row.sprite.PreciseCollision(0, {10, 7, 11, 10}, 10, 10, &dot.sprite, 0, {x, y, x, y}, x, y, 1, 1, 90,
                                           1, 1, 0);
    };
    EXPECT_TRUE(turned(10, 10));
    EXPECT_TRUE(turned(10, 8));
    EXPECT_FALSE(turned(10, 7));  // past the frame's end
    EXPECT_FALSE(turned(11, 10));
}

// The pair test point by point over a region: each point mapped into both
// frames (whole offsets unscaled and unturned, else the reciprocal form
// truncated) and solid in both.
bool PairByPoints(const CSprite& a, int ax, int ay, float axs, float ays, float aa, const CSprite& b, int bx, int by,
                  float bxs, float bys, float ba, int from, int to)
{
    bool plain = aa == 0.0f && ba == 0.0f && axs == 1.0f && ays == 1.0f && bxs == 1.0f && bys == 1.0f;
    auto solid = [&](const CSprite& s, int x, int y, float xs, float ys, float angle, int X, int Y) {
        int u, v;
        if (plain) {
            u = X - x + s.originX;
            v = Y - y + s.originY;
        } else {
            float t = -angle * 3.1415927f / 180.0f, sn = std::sin(t), cs = std::cos(t);
            float dx = (float)(X - x), dy = (float)(Y - y), rx = 1.0f / xs, ry = 1.0f / ys;
            if (angle == 0.0f && ba == 0.0f && aa == 0.0f) {
                u = (int)(dx * rx + (float)s.originX);
                v = (int)(dy * ry + (float)s.originY);
            } else {
                u = (int)(rx * (cs * dx + sn * dy) + (float)s.originX);
                v = (int)(ry * (cs * dy - sn * dx) + (float)s.originY);
            }
        }
        return s.masks[0].Solid(u, v);
    };
    for (int X = from; X <= to; ++X)
        for (int Y = from; Y <= to; ++Y)
            if (solid(a, ax, ay, axs, ays, aa, X, Y) && solid(b, bx, by, bxs, bys, ba, X, Y)) return true;
    return false;
}

// Boxes far larger than the frames (a damaged sprite's box, a vast scale)
// give the answer of the points inside the frames, without walking the
// whole overlap of the boxes.
TEST(SpriteCollision, PairsWithVastBoxesAnswerAsThePointsInsideTheFrames)
{
    Masked ring({TestMask({"####.", "#..#.", "####.", "...##"})}, 2, 1);
    Masked hook({TestMask({".#.", "##.", ".##"})}, 1, 1);
    const SpriteBox vast = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    struct Pose {
        float xs, ys, angle;
    };
    const Pose poses[] = {{1, 1, 0}, {2, 3, 0}, {-1, 1, 0}, {1.5f, -0.5f, 0}, {0.25f, 4, 0},
                          {1, 1, 90}, {2, 1, 30}, {-1.5f, 2, 200}, {0.5f, 0.5f, 45}};
    int hits = 0, cases = 0;
    for (const Pose& pa : poses) {
        for (const Pose& pb : {poses[0], poses[3], poses[6]}) {
            for (int bx = -6; bx <= 6; bx += 2) {
                for (int by = -5; by <= 5; by += 2) {
                    bool want = PairByPoints(ring.sprite, 0, 0, pa.xs, pa.ys, pa.angle, hook.sprite, bx, by, pb.xs,
                                             pb.ys, pb.angle, -40, 40);
                    bool got = ring.sprite.PreciseCollision(0, vast, 0, 0, &hook.sprite, 0, vast, bx, by, pa.xs, pa.ys,
                                                            pa.angle, pb.xs, pb.ys, pb.angle);
                    EXPECT_EQ(got, want) << "pose " << pa.xs << "," << pa.ys << "," << pa.angle << " against "
                                         << pb.xs << "," << pb.ys << "," << pb.angle << " at " << bx << "," << by;
                    hits += want;
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, cases);

    // A box reaching across the int range around a 2 x 2 frame, as a
    // damaged game file gave one: answered at once, and only where the
    // frames meet.
    Masked dot({TestMask({"##", "##"})});
    Masked tile({TestMask({"################"})});
    SpriteBox damaged = {107, 107, 251658339, 115};
    EXPECT_TRUE(dot.sprite.PreciseCollision(0, damaged, 107, 107, &tile.sprite, 0, {100, 107, 115, 107}, 100, 107, 1, 1,
                                            0, 1, 1, 0));
    EXPECT_FALSE(dot.sprite.PreciseCollision(0, damaged, 107, 107, &tile.sprite, 0, {100, 110, 115, 110}, 100, 110, 1,
                                             1, 0, 1, 1, 0));
    // A vast scale turned: the frames meet near their positions only.
    EXPECT_TRUE(dot.sprite.PreciseCollision(0, vast, 0, 0, &tile.sprite, 0, vast, 5, 5, 1e6f, 1e6f, 30, 1, 1, 0));
}

TEST(SpriteCollision, ANegativeXScaleMirrorsAboutTheOrigin)
{
    Masked two({TestMask({"##.."})});
    const CSprite& s = two.sprite;
    // Unmirrored the solid columns lie at 10 and 11; mirrored at 10 and 9.
    EXPECT_TRUE(s.CollisionPoint(0, {}, 10, 0, 11, 0, 1, 1, 0));
    EXPECT_FALSE(s.CollisionPoint(0, {}, 10, 0, 9, 0, 1, 1, 0));
    EXPECT_TRUE(s.CollisionPoint(0, {}, 10, 0, 9, 0, -1, 1, 0));
    EXPECT_TRUE(s.CollisionPoint(0, {}, 10, 0, 10, 0, -1, 1, 0));
    EXPECT_FALSE(s.CollisionPoint(0, {}, 10, 0, 11, 0, -1, 1, 0));
    EXPECT_TRUE(s.CollisionRectangle(0, {7, 0, 10, 0}, 10, 0, {9, 0, 9, 0}, -1, 1, 0));
    EXPECT_FALSE(s.CollisionRectangle(0, {7, 0, 10, 0}, 10, 0, {7, 0, 8, 0}, -1, 1, 0));
}

TEST(SpriteCollision, ShapeTestsLookAtTheMaskInsideTheShape)
{
    // A 10 x 10 sprite at (0, 0) whose only solid pixel is (6, 5).
    std::vector<std::string> rows(10, "..........");
    rows[5][6] = '#';
    SpriteMask m;
    m.width = m.height = 10;
    for (const std::string& r : rows)
        for (char c : r) m.bits.push_back(c == '#');
    Masked one({m});
    const CSprite& s = one.sprite;
    SpriteBox box = {0, 0, 9, 9};
    // A horizontal line from right to left is its rectangle.
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 100, 5, 5, 5, 1, 1, 0));
    EXPECT_FALSE(s.CollisionLine(0, box, 0, 0, 100, 6, 5, 6, 1, 1, 0));
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 6, 9, 6, 0, 1, 1, 0));
    // Slanted lines sample the segment.
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 0, -1, 9, 8, 1, 1, 0));  // through (6, 5)
    EXPECT_FALSE(s.CollisionLine(0, box, 0, 0, 0, 0, 9, 9, 1, 1, 0));
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 7, 3, 5, 7, 1, 1, 0));  // steep, through (6, 5)
    // Rectangles and ellipses.
    EXPECT_TRUE(s.CollisionRectangle(0, box, 0, 0, {6, 5, 20, 20}, 1, 1, 0));
    EXPECT_FALSE(s.CollisionRectangle(0, box, 0, 0, {7, 0, 20, 20}, 1, 1, 0));
    EXPECT_TRUE(s.CollisionEllipse(0, box, 0, 0, {4, 3, 8, 7}, 1, 1, 0));
    // The ellipse's box holds the pixel, its corner does not reach it.
    EXPECT_FALSE(s.CollisionEllipse(0, box, 0, 0, {6, 5, 12, 11}, 1, 1, 0));
    // Points.
    EXPECT_TRUE(s.CollisionPoint(0, box, 0, 0, 6, 5, 1, 1, 0));
    EXPECT_FALSE(s.CollisionPoint(0, box, 0, 0, 5, 5, 1, 1, 0));
    EXPECT_TRUE(s.CollisionPoint(0, box, 0, 0, 13, 11, 2, 2, 0));  // floor(13 / 2), floor(11 / 2)
    // Without masks every shape test is true.
    CSprite solid;
    solid.frameCount = 1;
    EXPECT_TRUE(solid.CollisionEllipse(0, box, 0, 0, {1, 1, 2, 2}, 1, 1, 0));
    EXPECT_TRUE(solid.CollisionLine(0, box, 0, 0, 1, 2, 3, 5, 1, 1, 0));
}

TEST(SpriteMasks, ShapesFillTheBoxAndPreciseMasksFollowTheTolerance)
{
    CSprite s;
    AddFrame(&s, std::vector<std::vector<u8>>(5, std::vector<u8>(5, 255)));
    AddFrame(&s, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 255}});
    SpriteBox box = {0, 0, 4, 4};
    s.bboxMode = BBOX_MANUAL;
    s.SetCollisionMask(true, BBOX_MANUAL, box, MASK_DIAMOND, 0);
    ASSERT_EQ(s.masks.size(), 2u);
    EXPECT_EQ(Rows(s.masks[0]), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));
    s.SetCollisionMask(true, BBOX_MANUAL, box, MASK_ELLIPSE, 0);
    EXPECT_EQ(Rows(s.masks[1]), (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    s.SetCollisionMask(true, BBOX_MANUAL, {1, 1, 3, 2}, MASK_RECTANGLE, 0);
    EXPECT_EQ(Rows(s.masks[0]), (std::vector<std::string>{".....", ".###.", ".###.", ".....", "....."}));
    // Shared: frame 1's mask is its own ORed with frame 0's.
    s.SetCollisionMask(false, BBOX_MANUAL, box, MASK_PRECISE, 0);
    EXPECT_EQ(Rows(s.masks[1]), Rows(s.masks[0]));
    s.SetCollisionMask(true, BBOX_MANUAL, box, MASK_PRECISE, 0);
    EXPECT_EQ(Rows(s.masks[1]), (std::vector<std::string>{".....", ".....", ".....", ".....", "....#"}));
    EXPECT_TRUE(s.masksPresent);

    CSprite t;
    AddFrame(&t, {{0, 127, 128, 129, 255}});
    t.SetCollisionMask(true, BBOX_AUTOMATIC, box, MASK_PRECISE, 128);
    EXPECT_EQ(Rows(t.masks[0]), (std::vector<std::string>{"...##"}));
    t.SetCollisionMask(true, BBOX_AUTOMATIC, box, MASK_PRECISE, 0);
    EXPECT_EQ(Rows(t.masks[0]), (std::vector<std::string>{".####"}));
    EXPECT_EQ(t.bboxRight, 4);  // modes 0 and 1 take the whole frame
}

TEST(SpriteMasks, AManualMaskBoxIsClampedToTheFrame)
{
    CSprite s;
    AddFrame(&s, std::vector<std::vector<u8>>(32, std::vector<u8>(32, 255)));
    s.SetCollisionMask(true, BBOX_MANUAL, {-5, -5, 1000, 1000}, MASK_RECTANGLE, 0);
    EXPECT_EQ(s.bboxLeft, 0);
    EXPECT_EQ(s.bboxTop, 0);
    EXPECT_EQ(s.bboxRight, 31);
    EXPECT_EQ(s.bboxBottom, 31);
    EXPECT_EQ(s.bboxMode, BBOX_AUTOMATIC);  // the field itself stays
    // Larger modes keep the box.
    s.bboxLeft = 3;
    s.SetCollisionMask(true, 7, {}, MASK_RECTANGLE, 0);
    EXPECT_EQ(s.bboxLeft, 3);
}

TEST(SpriteMasks, MasksComeFromAlphaOnlyForOwnTransparentPreciseFrames)
{
    CSprite s;
    AddFrame(&s, {{0, 9}, {0, 0}});
    AddFrame(&s, {{0, 0}, {1, 0}});
    s.CreateMask();
    ASSERT_TRUE(s.masksPresent);
    EXPECT_EQ(Rows(s.masks[0]), (std::vector<std::string>{".#", ".."}));
    EXPECT_EQ(Rows(s.masks[1]), (std::vector<std::string>{"..", "#."}));
    s.SetPrecise(false);
    EXPECT_FALSE(s.masksPresent);
    s.SetPrecise(true);
    EXPECT_TRUE(s.masksPresent);
    s.transparent = false;
    s.CreateMask();
    EXPECT_FALSE(s.masksPresent);

    // Frames on texture pages keep no masks once rebuilt: the masks of the
    // game data go for good.
    Masked paged({TestMask({"#."})});
    paged.sprite.entries.assign(1, nullptr);
    paged.sprite.SetPrecise(false);
    paged.sprite.SetPrecise(true);
    EXPECT_FALSE(paged.sprite.masksPresent);
    EXPECT_TRUE(paged.sprite.CollisionPoint(0, {}, 0, 0, 1, 0, 1, 1, 0));  // solid as its rectangle
}

TEST(SpriteBoxes, ModesAndTheAutomaticBoxOfEveryFrame)
{
    CSprite s;
    AddFrame(&s, {{0, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 0, 0}});
    AddFrame(&s, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 5, 0}});
    s.ComputeBoundingBox();
    EXPECT_EQ(s.BBox().left, 1);
    EXPECT_EQ(s.BBox().top, 1);
    EXPECT_EQ(s.BBox().right, 2);
    EXPECT_EQ(s.BBox().bottom, 2);
    s.SetBoundingBoxMode(BBOX_FULL_IMAGE);
    EXPECT_EQ(s.bboxRight, 3);
    EXPECT_EQ(s.bboxBottom, 2);
    s.SetBoundingBox({0, 0, 1, 1});  // ignored outside manual mode
    EXPECT_EQ(s.bboxRight, 3);
    s.SetBoundingBoxMode(BBOX_MANUAL);
    s.SetBoundingBox({-3, 0, 100, 1});  // stored unclamped
    EXPECT_EQ(s.bboxLeft, -3);
    EXPECT_EQ(s.bboxRight, 100);
    s.SetBoundingBoxMode(9);  // ignored
    EXPECT_EQ(s.bboxMode, BBOX_MANUAL);
    s.SetBoundingBoxMode(BBOX_AUTOMATIC);
    EXPECT_EQ(s.bboxRight, 2);
    s.transparent = false;
    s.ComputeBoundingBox();
    EXPECT_EQ(s.bboxRight, 3);

    // Frames on texture pages have no bitmaps: their entries' cropped images
    // make the automatic box.
    CSprite paged;
    paged.width = 16;
    paged.height = 16;
    paged.frameCount = 2;
    TexturePageEntry a = {0, 0, 4, 5, 3, 2, 4, 5, 16, 16, 0};
    TexturePageEntry b = {0, 0, 2, 2, 1, 9, 2, 2, 16, 16, 0};
    paged.entries = {&a, &b};
    paged.ComputeBoundingBox();
    EXPECT_EQ(paged.bboxLeft, 1);
    EXPECT_EQ(paged.bboxTop, 2);
    EXPECT_EQ(paged.bboxRight, 6);
    EXPECT_EQ(paged.bboxBottom, 10);
    paged.entries.clear();
    paged.frameCount = 0;
    paged.ComputeBoundingBox();
    EXPECT_EQ(paged.bboxRight, 0);
}

TEST(SpriteBoxes, TheBoundingRadiusReachesTheFarthestCorner)
{
    EXPECT_EQ(Sprite_BoundingRadius(10, 20, 0, 0), 23);
    EXPECT_EQ(Sprite_BoundingRadius(10, 20, 5, 10), 12);  // ceil(sqrt(125))
    EXPECT_EQ(Sprite_BoundingRadius(4, 3, -4, 0), 9);     // ceil(sqrt(64 + 9))
    // Far-off origins saturate instead of overflowing.
    EXPECT_EQ(Sprite_BoundingRadius(INT_MAX, INT_MAX, INT_MIN, INT_MIN), INT_MAX);
}

TEST(SpriteRecord, ClearPutsEveryFieldBack)
{
    CSprite s;
    AddFrame(&s, {{255}});
    s.kind = SPRITE_KIND_VECTOR;
    s.name = "kept by the table";
    s.index = 12;
    s.masks.push_back(TestMask({"#"}));
    s.masksPresent = true;
    s.Clear();
    EXPECT_EQ(s.kind, SPRITE_KIND_BITMAP);
    EXPECT_EQ(s.name, nullptr);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.frameCount, 0);
    EXPECT_EQ(s.width, 1);
    EXPECT_TRUE(s.bitmaps.empty());
    EXPECT_FALSE(s.masksPresent);
    EXPECT_TRUE(s.precise);
    EXPECT_TRUE(s.transparent);
}

}  // namespace
