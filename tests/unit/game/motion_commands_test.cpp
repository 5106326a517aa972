// The motion commands and the motion and placement built-ins: contact and
// outside moves, bounces, snapping, wrapping, moving towards a point,
// setting and adding motion, random placement.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Base/Random.h"
#include "Code/Builtin.h"
#include "FrameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Instance.h"
#include "Run/Command_Motion.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

constexpr int kBox = 0;   // 10 x 10, origin at the top left
constexpr int kWall = 1;  // 40 x 400, origin 200 pixels down

class MotionTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SpriteGeometry g;
        g.right = g.bottom = 9;
        g.width = g.height = 10;
        TestSprite_Set(kBox, &g);
        g.right = 39;
        g.bottom = 399;
        g.width = 40;
        g.height = 400;
        g.originY = 200;
        TestSprite_Set(kWall, &g);
    }

    // A room with a mover (sprite kBox) at (mx, my) and, unless wx is NaN, a
    // solid wall (sprite wallSprite) at (wx, wy); the mover.
    CInstance* Room(float mx, float my, float wx = NAN, float wy = 0, int wallSprite = kWall)
    {
        std::string walls = std::isnan(wx) ? "" : R"(, {"object": "obj_wall", "x": )" + std::to_string(wx) +
                                                      R"(, "y": )" + std::to_string(wy) + "}";
        Start(R"({
          "objects": {"obj_mover": {"sprite": 0}, "obj_wall": {"sprite": )" + std::to_string(wallSprite) +
              R"(, "solid": true}},
          "rooms": {"rm": {"instances": [{"object": "obj_mover", "x": )" + std::to_string(mx) + R"(, "y": )" +
              std::to_string(my) + "}" + walls + "]}}}");
        return Find("obj_mover");
    }

    // Calls a built-in on self with real arguments; its result.
    static double Call(const char* name, CInstance* self, const std::vector<double>& values)
    {
        int id = -1;
        EXPECT_TRUE(Builtin_Find(name, &id)) << name;
        if (id < 0) return 0;
        std::vector<VMValue> args(values.size());
        int k = 0;
        for (double v : values) {
            args[k] = VMValue{};
            Value_SetReal(&args[k++], v);
        }
        VMValue result{};
        Value_SetReal(&result, 0);
        g_Builtins[id].function(&result, self, nullptr, (int)args.size(), args.data());
        return result.real;
    }
};

TEST_F(MotionTest, ContactMovesStopNextToTheWall)
{
    CInstance* m = Room(0, 0, 30, 0);  // the wall's columns 30..69
    Call("move_contact_solid", m, {0, 3});
    EXPECT_EQ(m->x, 3);
    Call("move_contact_solid", m, {0, -1});
    EXPECT_EQ(m->x, 20);  // box 20..29, right beside the wall
    EXPECT_EQ(m->y, 0);
    // From inside nothing happens; a non-solid blocker counts only for all.
    m->SetPosition(25, 0);
    Call("move_contact_solid", m, {180, -1});
    EXPECT_EQ(m->x, 25);
    m->SetPosition(0, 0);
    Call("move_contact_all", m, {180, 0});  // 1000 steps in the open
    EXPECT_EQ(m->x, -1000);
}

// A distance at int's bound ends: past every instance it could meet a step
// needs no test, and a step that no longer moves it (single precision stops
// at 2^24 for steps of 1) ends the move where the steps would leave it.
TEST_F(MotionTest, ContactMovesOfAnyDistanceEnd)
{
    CInstance* m = Room(0, 0, 5000, 0);  // the wall's columns 5000..5039
    Call("move_contact_solid", m, {0, 2147483647});
    EXPECT_EQ(m->x, 4990);
    Call("move_contact_all", m, {180, 4294967296.0});  // away from the wall, held at int's bound
    EXPECT_EQ(m->x, -16777216.0f);
    m->SetPosition(6000, 0);  // beyond the wall, moving on away from it
    Call("move_contact_solid", m, {0, 1000});
    EXPECT_EQ(m->x, 7000);
    Call("move_contact_solid", m, {0, INFINITY});
    EXPECT_EQ(m->x, 16777216.0f);
    m->SetPosition(5010, 0);  // inside the wall: out past its far side at most
    Call("move_outside_solid", m, {0, 2147483647});
    EXPECT_EQ(m->x, 5040);
}

// A direction that is no number (or a position that is none) goes nowhere:
// the contact and outside moves end at once where they started, whatever
// the distance, beside a wall and inside it (they stepped on, at NaN, for as
// many steps as the distance gave: minutes at int's bound).
TEST_F(MotionTest, MovesInNoDirectionEndWhereTheyStarted)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        float x, y;  // where the mover starts: beside or inside the wall
    };
    const float kBeside = 0, kInside = 35;
    const Case cases[] = {
        {"move_contact_solid", {NAN, 1000}, kBeside, 0},
        {"move_contact_solid", {INFINITY, -1}, kBeside, 0},
        {"move_contact_all", {-INFINITY, 1000}, kBeside, 0},
        {"move_contact_all", {NAN, 2147483647}, kBeside, 0},
        {"move_contact_all", {INFINITY, INFINITY}, kBeside, 0},
        {"move_outside_solid", {NAN, 1000}, kInside, 0},
        {"move_outside_all", {-INFINITY, 2147483647}, kInside, 0},
        {"move_contact", {NAN}, kBeside, 0},
        {"move_contact", {INFINITY}, kInside, 0},
        {"action_move_contact", {NAN, 1000, 1}, kBeside, 0},
        {"action_move_contact", {-INFINITY, 2147483647, 0}, kBeside, 0},
        // A mover at NaN has no step that leaves it where it was.
        {"move_contact_all", {0, INFINITY}, NAN, 0},
        {"move_outside_all", {90, 2147483647}, 0, NAN},
    };
    CInstance* m = Room(0, 0, 30, 0);  // the wall's columns 30..69
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                     std::to_string(c.args[0]));
        m->SetPosition(c.x, c.y);
        Call(c.name, m, c.args);
        EXPECT_TRUE(m->x == c.x || (std::isnan(m->x) && std::isnan(c.x))) << m->x;
        EXPECT_TRUE(m->y == c.y || (std::isnan(m->y) && std::isnan(c.y))) << m->y;
    }
}

// An instance far off the room does not make every step of a long move a
// test: the steps the far box cannot reach go untested (each was a test of
// every instance: minutes for a move at int's bound, millions of tests),
// and the move ends where the steps leave it or beside the far box, as
// before.
TEST_F(MotionTest, LongMovesPastFarInstancesEnd)
{
    struct Case {
        float wallX, wallY;   // the far wall (its box 40 x 400, 200 above its position)
        float direction;
        float x, y;           // where the mover ends
    };
    const Case cases[] = {
        {30000000, 0, 0, 16777216, 0},              // beyond where single precision stops
        {20000000, -10000000, 1, 16777216, -524288},  // ahead on both axes, never met
        {10000000, 0, 0, 9999990, 0},               // met: beside it
        {-10000000, 0, 0, 16777216, 0},             // behind
    };
    const u64 kFewTests = 1000;  // testing every step: 10 to 25 million
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wallX) + ", " + std::to_string(c.wallY) + " at " + std::to_string(c.direction));
        CInstance* m = Room(0, 0, c.wallX, c.wallY);
        u64 before = Command_PlaceTestCount();
        Call("move_contact_all", m, {c.direction, 2147483647});
        EXPECT_EQ(m->x, c.x);
        EXPECT_EQ(m->y, c.y);
        EXPECT_LT(Command_PlaceTestCount() - before, kFewTests);
    }
}

// A plan whose goal lies more steps away than a path takes fails at once,
// its path holding the start; a near goal is planned as before.
TEST_F(MotionTest, PlansOfTooManyStepsFailAtOnce)
{
    CInstance* m = Room(0, 0);
    double path = Call("path_add", m, {});
    EXPECT_EQ(Call("mp_linear_path", m, {path, 2147483647, 0, 1, 0}), 0);
    EXPECT_EQ(Call("path_get_number", m, {path}), 1);
    EXPECT_EQ(Call("mp_potential_path", m, {path, -4294967296.0, 0, 1, 1e9, 0}), 0);
    EXPECT_EQ(Call("path_get_number", m, {path}), 1);
    EXPECT_EQ(Call("mp_linear_path", m, {path, 2000000, 0, 1, 0}), 0);  // 2,000,000 steps of 1
    EXPECT_EQ(Call("mp_linear_path", m, {path, 2000000, 0, 4, 0}), 1);  // 500,000 of 4
    EXPECT_EQ(Call("path_get_number", m, {path}), 500001);  // the start, 499,999 steps, the goal
    EXPECT_EQ(m->x, 0);
}

// A clear goal within 1,000,000 steps is reached, though single-precision
// positions make each step cover a little less than asked (a step of 1.49
// of the position's last place covers one): the plan takes more steps; and
// on a slant the rounded steps zigzag about the line, making the path a
// little longer than the straight distance.
TEST_F(MotionTest, PlansWithinTheStepsAllowedReachTheirGoal)
{
    const float lastPlace = std::ldexp(1.0f, -11);  // of positions from 4096 to 8192
    struct Case {
        float x, y, gx, gy, step;
    } cases[] = {
        {32, 32, 32 + 998000 * 0.005f, 32, 0.005f},               // 4,990 px across in steps of 0.005
        {4100, 32, 4100 + 998000 * 1.49f * lastPlace, 32, 1.49f * lastPlace},
        {32, 32, 8032, 6016, 0.01f},                              // 998,000 steps of 0.01 corner to corner
        {32, 32, 32 + 2999.97f, 32 + 3999.96f, 0.005f},           // 999,990 steps of 0.005 along a 3-4-5 slant
    };
    for (const Case& c : cases) {
        for (const char* planner : {"mp_linear_path", "mp_potential_path"}) {
            SCOPED_TRACE(std::string(planner) + " to " + std::to_string(c.gx) + ", " + std::to_string(c.gy) +
                         " in steps of " + std::to_string(c.step));
            CInstance* m = Room(c.x, c.y);
            double path = Call("path_add", m, {});
            bool potential = std::string(planner) == "mp_potential_path";
            double reached = potential ? Call(planner, m, {path, c.gx, c.gy, c.step, 2, 0})
                                       : Call(planner, m, {path, c.gx, c.gy, c.step, 0});
            EXPECT_EQ(reached, 1);
            EXPECT_GT(Call("path_get_number", m, {path}), 998000);
            EXPECT_EQ(m->x, c.x);
        }
    }
}

// A potential plan toward a goal it cannot reach, with no limit from the
// factor, ends once its path is 1,000,000 steps long (and the little the
// rounding of its positions added: a few steps of 1 here), or sooner once it
// is back where it was, heading as it was: it goes round for good.
TEST_F(MotionTest, PlansThatNeverArriveEnd)
{
    struct Case {
        float gx, gy, factor;
        int wall;
        double points;  // the most the path holds
    } cases[] = {
        {20, 16, 1e9f, kWall, 1000010},  // inside the wall: along its side and back
        {20, -150, INFINITY, kWall, 1000010},
        {5, 5, 1e9f, kBox, 500000},  // round the box
        {2, 8, 2147483647.0f, kBox, 500000},
        {8, 2, INFINITY, kBox, 500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("goal " + std::to_string(c.gx) + ", " + std::to_string(c.gy) + " in sprite " +
                     std::to_string(c.wall));
        CInstance* m = Room(60, 16, 0, 0, c.wall);
        double path = Call("path_add", m, {});
        EXPECT_EQ(Call("mp_potential_path", m, {path, c.gx, c.gy, 1, c.factor, 0}), 0);
        EXPECT_LE(Call("path_get_number", m, {path}), c.points);
        EXPECT_EQ(m->x, 60);
    }
}

TEST_F(MotionTest, OutsideMovesLeaveTheWall)
{
    CInstance* m = Room(10, 20, 0, 200);  // the wall covers 0..39 x 0..399
    Call("move_outside_solid", m, {90, 5});
    EXPECT_EQ(m->x, 10);
    EXPECT_EQ(m->y, 15);
    Call("move_outside_all", m, {180, -1});
    EXPECT_EQ(m->x, -10);  // box -10..-1: out at last
    Call("move_outside_solid", m, {0, 5});  // free: nothing
    EXPECT_EQ(m->x, -10);
    // move_contact from an overlap moves out along its direction.
    m->SetPosition(30, 20);
    Call("move_contact", m, {0});
    EXPECT_EQ(m->x, 40);
    // ... and from a free position up to the wall.
    Call("move_contact", m, {180});
    EXPECT_EQ(m->x, 40);
    m->SetPosition(60, 20);
    Call("move_contact", m, {180});
    EXPECT_EQ(m->x, 40);
}

TEST_F(MotionTest, BouncesOffWallsAndCorners)
{
    // A vertical wall reverses hspeed only.
    CInstance* m = Room(18, 0, 30, 0);
    m->SetHspeed(4);
    m->SetVspeed(2);
    Call("move_bounce_solid", m, {0});
    EXPECT_EQ(m->hspeed, -4);
    EXPECT_EQ(m->vspeed, 2);
    // The precise bounce: free at +-60 degrees, so the direction turns to
    // 180.
    m->SetVspeed(0);
    m->SetHspeed(4);
    Call("move_bounce", m, {1});
    EXPECT_EQ(m->direction, 180);
    EXPECT_EQ(m->hspeed, -4);
    EXPECT_EQ(m->vspeed, 0);
    // Nothing near: no change.
    m->SetPosition(-200, 0);
    m->SetHspeed(4);
    Call("move_bounce", m, {1});
    EXPECT_EQ(m->direction, 0);
    // A blocked position goes back to the previous one first.
    m->xprevious = 18;
    m->yprevious = 0;
    m->SetPosition(25, 0);
    Call("move_bounce_all", m, {0});
    EXPECT_EQ(m->x, 18);
    EXPECT_EQ(m->hspeed, -4);
}

TEST_F(MotionTest, AnOuterCornerReversesBoth)
{
    SpriteGeometry corner;  // 40 x 40 from its position
    corner.right = corner.bottom = 39;
    corner.width = corner.height = 40;
    TestSprite_Set(2, &corner);
    CInstance* m = Room(18, 18, 30, 30, 2);
    m->SetHspeed(4);
    m->SetVspeed(4);
    Call("move_bounce_solid", m, {0});
    EXPECT_EQ(m->hspeed, -4);
    EXPECT_EQ(m->vspeed, -4);
}

TEST_F(MotionTest, SnapAndPlaceSnapped)
{
    CInstance* m = Room(24, 7);
    Call("move_snap", m, {16, 16});
    EXPECT_EQ(m->x, 32);  // 1.5 -> 2
    EXPECT_EQ(m->y, 0);
    m->SetPosition(40, 7);
    Call("move_snap", m, {16, 0});
    EXPECT_EQ(m->x, 32);  // 2.5 -> 2, halves to even
    EXPECT_EQ(m->y, 7);   // no vertical snap
    m->SetPosition(32, 48);
    EXPECT_EQ(Call("place_snapped", m, {16, 16}), 1);
    m->SetPosition(33, 48);
    EXPECT_EQ(Call("place_snapped", m, {16, 16}), 0);
    EXPECT_EQ(Call("place_snapped", m, {0, 16}), 1);
    m->SetPosition(32.0005f, 48);
    EXPECT_EQ(Call("place_snapped", m, {16, 16}), 1);
}

TEST_F(MotionTest, WrapAroundTheRoom)
{
    CInstance* m = Room(-1, 0);  // 640 x 480
    struct Case {
        float x, y, margin, ex, ey;
    } cases[] = {{-1, 0, 0, 639, 0}, {641, 0, 0, 1, 0}, {640, 0, 0, 640, 0}, {-11, 490, 10, 649, 490},
                 {5, -31, 30, 5, 509}};
    for (const Case& c : cases) {
        m->SetPosition(c.x, c.y);
        Call("move_wrap", m, {1, c.y < 0 ? 1.0 : 0.0, c.margin});
        EXPECT_EQ(m->x, c.ex) << c.x;
        EXPECT_EQ(m->y, c.ey) << c.x;
    }
    // By the direction of motion, one sprite width beyond the room.
    m->SetPosition(-1, 0);
    m->SetHspeed(-2);
    Command_MoveWrap(m, true, true);
    EXPECT_EQ(m->x, 649);
    Command_MoveWrap(m, true, true);
    EXPECT_EQ(m->x, 649);  // moving left: not wrapped back
    m->SetHspeed(2);
    m->SetPosition(640, 0);
    Command_MoveWrap(m, true, false);
    EXPECT_EQ(m->x, -10);
}

TEST_F(MotionTest, TowardsAPointAndMotion)
{
    CInstance* m = Room(0, 0);
    Call("move_towards_point", m, {30, 40, 5});
    EXPECT_EQ(m->hspeed, 3);
    EXPECT_EQ(m->vspeed, 4);
    EXPECT_EQ(m->speed, 5);
    EXPECT_NEAR(m->direction, 306.8699f, 1e-3);
    Call("motion_set", m, {90, 2});
    EXPECT_EQ(m->hspeed, 0);
    EXPECT_EQ(m->vspeed, -2);
    Call("motion_add", m, {0, 2});
    EXPECT_EQ(m->hspeed, 2);
    EXPECT_EQ(m->vspeed, -2);
    EXPECT_EQ(m->direction, 45);
    EXPECT_FLOAT_EQ(m->speed, 2.828427f);
    // The components keep what single-precision pi leaves; direction and
    // speed snap.
    Call("motion_add", m, {180, 2});
    EXPECT_NEAR(m->hspeed, 0, 1e-6);
    EXPECT_FLOAT_EQ(m->vspeed, -2);
    EXPECT_EQ(m->direction, 90);
    EXPECT_EQ(m->speed, 2);
}

TEST_F(MotionTest, RandomPlacementFindsAFreeSpotOrStays)
{
    CInstance* m = Room(5, 5);
    Random_SetSeed(7);
    Call("move_random", m, {16, 16});
    EXPECT_TRUE(m->x != 5 || m->y != 5);
    EXPECT_EQ(std::fmod(m->x, 16.0f), 0);
    EXPECT_EQ(std::fmod(m->y, 16.0f), 0);
    EXPECT_GE(m->x, 0);
    EXPECT_LE(m->x, 630);
    EXPECT_GE(m->y, 0);
    EXPECT_LE(m->y, 470);
}

TEST_F(MotionTest, RandomPlacementStaysWhenNothingIsFree)
{
    SpriteGeometry big;  // covers the whole room
    big.right = big.bottom = 999;
    TestSprite_Set(2, &big);
    CInstance* m = Room(5, 5, 0, 0, 2);
    Call("move_random", m, {0, 0});
    EXPECT_EQ(m->x, 5);
    EXPECT_EQ(m->y, 5);
}

TEST_F(MotionTest, DistanceToAPoint)
{
    CInstance* m = Room(10, 10);  // box 10..19
    EXPECT_EQ(Call("distance_to_point", m, {15, 15}), 0);
    EXPECT_EQ(Call("distance_to_point", m, {22, 23}), 5);
    EXPECT_EQ(Call("distance_to_point", m, {10, 0}), 10);
    EXPECT_EQ(Call("distance_to_object", m, {-3}), 1000000);
}

}  // namespace
}  // namespace gametest
