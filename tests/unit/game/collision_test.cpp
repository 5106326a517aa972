// The collision tests of an instance: point, rectangle, ellipse, segment and
// instance against instance, on bounding boxes (the test sprites have no
// masks).
#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Seams.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

class CollisionTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        SpriteGeometry g;  // 10 x 10, origin at the top left: box x .. x + 9
        g.right = g.bottom = 9;
        g.width = g.height = 10;
        TestSprite_Set(kBox, &g);
        g.frames = 0;
        TestSprite_Set(kNoFrames, &g);
    }

    // An instance of the sprite at (x, y), its box computed.
    static void Place(CInstance* inst, int sprite, float x, float y)
    {
        inst->SetSpriteIndex(sprite);
        inst->SetPosition(x, y);
        inst->UpdateBoundingBox();
    }

    static constexpr int kBox = 0;
    static constexpr int kNoFrames = 1;
};

TEST_F(CollisionTest, PointsAndRectanglesAgainstTheBox)
{
    CInstance inst;
    Place(&inst, kBox, 10, 20);  // box 10..19 x 20..29
    struct Case {
        float x, y;
        bool hit;
    } points[] = {{10, 20, true}, {19.5f, 29.5f, true}, {20, 25, false}, {9.99f, 25, false}, {15, 30, false}};
    for (const Case& c : points) {
        EXPECT_EQ(inst.Collision_Point(c.x, c.y, false), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(inst.Collision_Point(c.x, c.y, true), c.hit) << c.x << "," << c.y;
    }
    // Rectangle corners in any order; touching the box's last column counts.
    EXPECT_TRUE(inst.Collision_Rectangle(40, 40, 19.5f, 29.5f, false));
    EXPECT_FALSE(inst.Collision_Rectangle(40, 40, 20, 30, false));
    EXPECT_TRUE(inst.Collision_Rectangle(0, 0, 10, 20, true));

    // Without frames the point misses but the rectangle (without precision)
    // still meets the box.
    Place(&inst, kNoFrames, 10, 20);
    EXPECT_FALSE(inst.Collision_Point(15, 25, false));
    EXPECT_TRUE(inst.Collision_Rectangle(12, 22, 14, 24, false));

    // No sprite at all: the box is the position; a point never collides.
    CInstance bare;
    Place(&bare, -1, 50.7f, 60.2f);
    EXPECT_FALSE(bare.Collision_Point(50, 60, false));
    EXPECT_TRUE(bare.Collision_Rectangle(49, 59, 51, 61, false));

    // A deleted instance never collides.
    inst.deleted = true;
    EXPECT_FALSE(inst.Collision_Rectangle(0, 0, 100, 100, false));
}

TEST_F(CollisionTest, EllipsesThroughTheirCorners)
{
    CInstance inst;
    Place(&inst, kBox, 100, 100);  // box 100..109
    // Overlapping rectangles, but the circle's curve passes the box corner
    // (100, 100) by: centre (94, 94), radius 7.
    EXPECT_TRUE(inst.Collision_Rectangle(87, 87, 101, 101, false));
    EXPECT_FALSE(inst.Collision_Ellipse(87, 87, 101, 101, false));
    // Closer, the corner lies inside the circle.
    EXPECT_TRUE(inst.Collision_Ellipse(90, 90, 104, 104, false));
    // Straight above the box the rectangle test decides.
    EXPECT_TRUE(inst.Collision_Ellipse(95, 90, 115, 100, false));
    // A rectangle rounding to zero width is tested as a rectangle.
    EXPECT_TRUE(inst.Collision_Ellipse(100.2f, 90, 100.4f, 120, true));
    EXPECT_FALSE(inst.Collision_Ellipse(99.2f, 90, 99.4f, 120, true));
}

TEST_F(CollisionTest, SegmentsClippedToTheBox)
{
    SpriteGeometry tall;  // box x .. x + 9, y - 10 .. y - 1
    tall.right = tall.bottom = 9;
    tall.originY = 10;
    TestSprite_Set(2, &tall);
    CInstance below, touching;
    Place(&below, 2, 0, 10);      // bottom 9
    Place(&touching, 2, 0, 11);   // bottom 10
    EXPECT_FALSE(below.Collision_Line(-100, 10, 100, 10, false));
    EXPECT_TRUE(touching.Collision_Line(-100, 10, 100, 10, false));
    EXPECT_TRUE(touching.Collision_Line(100, 10, -100, 10, true));  // ends in either order

    CInstance box;
    Place(&box, kBox, 0, 0);  // 0..9 x 0..9
    // A diagonal whose extent overlaps the box but which passes beside it.
    EXPECT_FALSE(box.Collision_Line(-10, 8, 8, 26, false));
    EXPECT_TRUE(box.Collision_Line(-10, -5, 10, 15, false));
    // A vertical segment through the box.
    EXPECT_TRUE(box.Collision_Line(5, -20, 5, 20, false));
}

TEST_F(CollisionTest, InstancesMeetOnInclusiveBoxes)
{
    CInstance a, b;
    Place(&a, kBox, 0, 0);   // 0..9
    Place(&b, kBox, 9, 9);   // 9..18: shares one pixel
    EXPECT_TRUE(a.Collision_Instance(&b, true));
    EXPECT_TRUE(b.Collision_Instance(&a, false));
    b.SetPosition(10, 0);
    EXPECT_FALSE(a.Collision_Instance(&b, true));
    EXPECT_FALSE(a.Collision_Instance(&a, true));  // never itself
    b.SetPosition(5, 5);
    b.deleted = true;
    EXPECT_FALSE(a.Collision_Instance(&b, true));
    b.deleted = false;
    // Both need a collision sprite with frames.
    b.SetSpriteIndex(kNoFrames);
    EXPECT_FALSE(a.Collision_Instance(&b, false));
    // The mask replaces the sprite.
    b.SetMaskIndex(kBox);
    EXPECT_TRUE(a.Collision_Instance(&b, false));
    EXPECT_FALSE(a.Collision_Instance(nullptr, false));
}

}  // namespace
}  // namespace gametest
