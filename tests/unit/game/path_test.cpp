// Paths: the computed polyline of straight and smooth paths, positions along
// it, transforms, the path table, and following a path step by step.
#include <cmath>
#include <vector>

#include "GameTest.h"
#include "Object/Instance_Class.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"

namespace gametest {
namespace {

struct XY {
    float x, y;
};

void Fill(CPath& p, int kind, bool closed, std::initializer_list<XY> points)
{
    p.SetKind(kind);
    p.SetClosed(closed);
    for (XY q : points) p.AddPoint(q.x, q.y, 100);
}

XY At(const CPath& p, float f)
{
    float x, y, s;
    p.GetPosition(f, &x, &y, &s);
    return {x, y};
}

std::vector<XY> Computed(const CPath& p)
{
    std::vector<XY> out;
    for (int i = 0; i < p.GetComputedCount(); ++i) out.push_back({p.GetComputed(i).x, p.GetComputed(i).y});
    return out;
}

std::vector<XY> Controls(const CPath& p)
{
    std::vector<XY> out;
    for (int i = 0; i < p.GetNumber(); ++i) out.push_back({p.GetPoint(i).x, p.GetPoint(i).y});
    return out;
}

#define EXPECT_XY(actual, ex, ey)                \
    do {                                         \
        XY got_ = (actual);                      \
        EXPECT_NEAR(got_.x, (ex), 0.005) << "x"; \
        EXPECT_NEAR(got_.y, (ey), 0.005) << "y"; \
    } while (0)

TEST(PathGeometry, NewAndEmptyPaths)
{
    CPath p;
    EXPECT_EQ(p.GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    EXPECT_EQ(p.GetLength(), 0);
    float x = 1, y = 1, s = 1;
    p.GetPosition(0.5f, &x, &y, &s);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(s, 100);
    // Outside the points: the shared default point.
    EXPECT_EQ(p.GetPoint(0).speed, 1);
    EXPECT_EQ(p.GetPoint(-1).x, 0);
}

TEST(PathGeometry, StraightPathsOpenAndClosed)
{
    CPath p;
    Fill(p, PATH_KIND_STRAIGHT, false, {{0, 0}, {100, 0}});
    EXPECT_EQ(p.GetLength(), 100);
    EXPECT_XY(At(p, 0.25f), 25, 0);
    EXPECT_XY(At(p, -3), 0, 0);  // clamped
    EXPECT_XY(At(p, 7), 100, 0);
    p.SetClosed(true);
    EXPECT_EQ(p.GetLength(), 200);
    EXPECT_XY(At(p, 0.25f), 50, 0);
    EXPECT_XY(At(p, 0.75f), 50, 0);  // on the way back
    EXPECT_XY(At(p, 1), 0, 0);
}

TEST(PathGeometry, SpeedFactorsInterpolate)
{
    CPath p;
    p.SetClosed(false);
    p.AddPoint(0, 0, 50);
    p.AddPoint(100, 0, 150);
    EXPECT_FLOAT_EQ(p.GetSpeed(0.5f), 100);
    EXPECT_FLOAT_EQ(p.GetSpeed(0.1f), 60);
}

TEST(PathGeometry, SmoothPathCutsTheCorners)
{
    CPath p;
    Fill(p, PATH_KIND_SMOOTH, false, {{0, 0}, {100, 0}, {100, 100}});
    std::vector<XY> c = Computed(p);
    ASSERT_GE(c.size(), 3u);
    EXPECT_XY(c.front(), 0, 0);
    EXPECT_XY(c.back(), 100, 100);
    bool midpoint = false;
    for (XY q : c) {
        midpoint = midpoint || (q.x == 87.5f && q.y == 12.5f);
        // Never the interior control point nor the legs' midpoints.
        EXPECT_FALSE(q.x == 100 && q.y == 0);
        EXPECT_FALSE(q.x == 50 && q.y == 0);
        EXPECT_FALSE(q.x == 100 && q.y == 50);
    }
    EXPECT_TRUE(midpoint);
    EXPECT_XY(At(p, 0.5f), 87.50, 12.50);
    EXPECT_XY(At(p, 0.25f), 45.28, 0.16);

    // Precision 0: only the first and the last point.
    p.SetPrecision(0);
    ASSERT_EQ(Computed(p).size(), 2u);
    EXPECT_XY(At(p, 0.5f), 50, 50);

    // Two points: the straight segment.
    CPath two;
    Fill(two, PATH_KIND_SMOOTH, false, {{0, 0}, {40, 30}});
    EXPECT_EQ(two.GetComputedCount(), 2);
    EXPECT_EQ(two.GetLength(), 50);
}

TEST(PathGeometry, ClosedSmoothPaths)
{
    CPath p;
    Fill(p, PATH_KIND_SMOOTH, true, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    std::vector<XY> c = Computed(p);
    ASSERT_GT(c.size(), 4u);
    // The loop starts on the curve around (100, 0), just past the middle of
    // the first side, and closes on its first computed point.
    EXPECT_EQ(c.front().x, c.back().x);
    EXPECT_EQ(c.front().y, c.back().y);
    EXPECT_GT(c.front().x, 50);
    EXPECT_LT(c.front().x, 87.5);
    int midpoints = 0;
    for (XY q : c) midpoints += (q.x == 87.5f && q.y == 12.5f) + (q.x == 12.5f && q.y == 87.5f);
    EXPECT_EQ(midpoints, 2);  // opposite corners cut alike
    EXPECT_XY(At(p, 1), c.front().x, c.front().y);
    // Symmetric: halfway round lies opposite the start.
    EXPECT_XY(At(p, 0.5f), 100 - c.front().x, 100 - c.front().y);

    // Precision 0 computes nothing, and there is nothing to close with.
    p.SetPrecision(0);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
    float x = 1, y = 1, s = 1;
    p.GetPosition(0.5f, &x, &y, &s);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(s, 100);
}

TEST(PathGeometry, SettersAndPointEditing)
{
    CPath p;
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);
    p.SetKind(5);
    EXPECT_EQ(p.GetKind(), PATH_KIND_STRAIGHT);
    p.SetKind(1);
    EXPECT_EQ(p.GetKind(), PATH_KIND_SMOOTH);
    p.SetKind(0);
    p.SetClosed(false);

    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p.AddPoint(10, 0, 100), 1);
    p.InsertPoint(2, 10, 10, 100);  // at the count: appended
    p.InsertPoint(4, 99, 99, 100);  // past it: nothing
    p.InsertPoint(0, -10, 0, 100);
    ASSERT_EQ(p.GetNumber(), 4);
    EXPECT_EQ(p.GetPoint(0).x, -10);
    EXPECT_EQ(p.GetPoint(3).y, 10);
    EXPECT_EQ(p.GetLength(), 30);

    p.ChangePoint(0, -20, 0, 100);
    EXPECT_EQ(p.GetLength(), 40);
    p.ChangePoint(4, 0, 0, 100);
    p.DeletePoint(-1);
    p.DeletePoint(4);
    EXPECT_EQ(p.GetNumber(), 4);
    p.DeletePoint(0);
    EXPECT_EQ(p.GetNumber(), 3);
    EXPECT_EQ(p.GetLength(), 20);

    // Growing well past the first capacity keeps every point.
    for (int i = 0; i < 100; ++i) p.AddPoint(10, 10 + (float)i + 1, 100);
    EXPECT_EQ(p.GetNumber(), 103);
    EXPECT_EQ(p.GetLength(), 120);

    p.Clear();
    EXPECT_EQ(p.GetNumber(), 0);
    EXPECT_EQ(p.GetLength(), 0);
}

TEST(PathGeometry, TransformsWorkAboutTheBoxCentre)
{
    // Box centre (50, 25).
    struct Case {
        const char* name;
        void (*apply)(CPath&);
        std::vector<XY> expect;
    };
    const Case cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{100, 0}, {0, 0}, {0, 50}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 50}, {100, 50}, {100, 0}}},
        {"scale", [](CPath& p) { p.Scale(2, 0.5f); }, {{-50, 12.5}, {150, 12.5}, {150, 37.5}}},
        // Anticlockwise on screen: what lay right of the centre goes up.
        {"rotate", [](CPath& p) { p.Rotate(90); }, {{25, 75}, {25, -25}, {75, -25}}},
        {"shift", [](CPath& p) { p.Shift(10, -5); }, {{10, -5}, {110, -5}, {110, 45}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{100, 50}, {100, 0}, {0, 0}}},
        {"append itself", [](CPath& p) { p.Append(&p); },
         {{0, 0}, {100, 0}, {100, 50}, {0, 0}, {100, 0}, {100, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPath p;
        Fill(p, PATH_KIND_STRAIGHT, false, {{0, 0}, {100, 0}, {100, 50}});
        c.apply(p);
        std::vector<XY> got = Controls(p);
        ASSERT_EQ(got.size(), c.expect.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_XY(got[i], c.expect[i].x, c.expect[i].y);
        // The polyline follows the new points.
        EXPECT_XY(At(p, 0), c.expect.front().x, c.expect.front().y);
        EXPECT_XY(At(p, 1), c.expect.back().x, c.expect.back().y);
    }
}

TEST(PathGeometry, AppendAndAssignKeepTheirOwnSettings)
{
    CPath a, b;
    Fill(a, PATH_KIND_STRAIGHT, false, {{0, 0}, {10, 0}});
    Fill(b, PATH_KIND_SMOOTH, true, {{10, 10}, {0, 10}});
    b.SetPrecision(2);
    a.Append(&b);
    EXPECT_EQ(a.GetNumber(), 4);
    EXPECT_EQ(a.GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_FALSE(a.GetClosed());
    EXPECT_EQ(a.GetLength(), 30);
    CPath empty;
    a.Append(&empty);
    a.Append(nullptr);
    EXPECT_EQ(a.GetNumber(), 4);

    a.Assign(&b);
    EXPECT_EQ(a.GetNumber(), 2);
    EXPECT_EQ(a.GetKind(), PATH_KIND_SMOOTH);
    EXPECT_TRUE(a.GetClosed());
    EXPECT_EQ(a.GetPrecision(), 2);
    EXPECT_EQ(b.GetNumber(), 2);  // the source stays
}

// ---- The table ----

class PathTable : public GameTest {};

TEST_F(PathTable, NewSlotsNamesAndLookups)
{
    Path_Reset();
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_EQ(Path_Add(), 2);
    EXPECT_STREQ(Path_Name(1), "__newpath1");
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Delete(1));
    EXPECT_EQ(Path_Find("__newpath1"), -1);
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    // A deleted slot is not reused.
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_Name(3), "__newpath3");

    for (int bad : {-1, 1, 4, 1 << 30}) {
        EXPECT_FALSE(Path_Exists(bad));
        EXPECT_EQ(Path_Data(bad), nullptr);
        EXPECT_STREQ(Path_Name(bad), "<undefined>");
    }
    EXPECT_EQ(Path_Duplicate(1), -1);

    Path_Data(0)->AddPoint(5, 5, 100);
    int copy = Path_Duplicate(0);
    EXPECT_EQ(copy, 4);
    EXPECT_STREQ(Path_Name(copy), "__newpath4");
    EXPECT_EQ(Path_Data(copy)->GetNumber(), 1);
    Path_Reset();
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(PathTable, AssignFillsEmptySlotsAndRefusesItself)
{
    Path_Reset();
    Path_Add();
    Path_Add();
    Path_Data(0)->AddPoint(1, 2, 100);
    Path_Delete(1);

    EXPECT_TRUE(Path_Assign(1, 0));
    ASSERT_TRUE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(1), "");
    EXPECT_EQ(Path_Find(""), -1);
    EXPECT_EQ(Path_Data(1)->GetPoint(0).y, 2);

    EXPECT_FALSE(Path_Assign(2, 0));   // out of range
    EXPECT_FALSE(Path_Assign(0, 7));   // no source
    std::string out = Capture([] { EXPECT_FALSE(Path_Assign(0, 0)); });
    EXPECT_NE(out.find("ERROR: Can not assign a path to itself!"), std::string::npos) << out;
    EXPECT_EQ(Path_Data(0)->GetNumber(), 1);
    Path_Reset();
}

// ---- Following ----

class PathFollow : public testing::Test {
protected:
    void SetUp() override
    {
        Path_Reset();
        line = Path_Add();
        CPath* p = Path_Data(line);
        p->SetClosed(false);
        p->AddPoint(0, 0, 100);
        p->AddPoint(100, 0, 100);
    }
    void TearDown() override { Path_Reset(); }
    int line = -1;
};

TEST_F(PathFollow, EndActions)
{
    struct Case {
        int action;
        float position, x, speed;
        int index;
    };
    // From 0.95 at speed 15: the step passes the end.
    const Case cases[] = {
        {0, 1.0f, 100, 15, -1},
        {1, 0.1f, 10, 15, 0},
        {2, 0.1f, 110, 15, 0},
        {3, 0.9f, 90, -15, 0},
        {7, 1.0f, 100, 15, -1},  // unknown actions stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        CInstance inst;
        inst.StartPath(line, false, c.action, 15, 1, 0);
        inst.pathPosition = 0.95f;
        EXPECT_TRUE(inst.StepPath());
        EXPECT_NEAR(inst.pathPosition, c.position, 1e-5);
        EXPECT_NEAR(inst.x, c.x, 1e-3);
        EXPECT_EQ(inst.pathSpeed, c.speed);
        EXPECT_EQ(inst.pathIndex, c.index >= 0 ? line : -1);
    }
}

TEST_F(PathFollow, StopWithoutSpeedNeverEnds)
{
    CInstance inst;
    inst.StartPath(line, false, 0, 0, 1, 0);
    inst.pathPosition = 1;
    EXPECT_FALSE(inst.StepPath());
    EXPECT_EQ(inst.pathIndex, line);
    EXPECT_EQ(inst.x, 100);
}

// A step landing exactly on an end: the end is the one travelled towards,
// so a start reached going back restarts from 1, continues a path length
// back, or turns forwards at 0.
TEST_F(PathFollow, ExactEndsFollowTheDirectionOfTravel)
{
    struct Case {
        int action;
        float from, speed;
        float position, x, speedAfter;
    };
    const Case cases[] = {
        {1, 0.75f, 25, 0.0f, 0, 25},
        {1, 0.25f, -25, 1.0f, 100, -25},
        {2, 0.75f, 25, 0.0f, 100, 25},
        {2, 0.25f, -25, 1.0f, 0, -25},
        {3, 0.75f, 25, 1.0f, 100, -25},
        {3, 0.25f, -25, 0.0f, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " speed " << c.speed);
        CInstance inst;
        inst.StartPath(line, false, c.action, c.speed, 1, 0);
        inst.pathPosition = c.from;
        EXPECT_TRUE(inst.StepPath());
        EXPECT_EQ(inst.pathPosition, c.position);
        EXPECT_FALSE(std::signbit(inst.pathPosition));
        EXPECT_NEAR(inst.x, c.x, 1e-3);
        EXPECT_EQ(inst.pathSpeed, c.speedAfter);
        EXPECT_EQ(inst.pathIndex, line);
        // The next step moves on from there, inside the path.
        EXPECT_FALSE(inst.StepPath());
        EXPECT_GT(inst.pathPosition, 0.0f);
        EXPECT_LT(inst.pathPosition, 1.0f);
    }
}

// Without speed nothing moves and no end action fires, at either end.
TEST_F(PathFollow, NoSpeedLeavesThePositionAtEitherEnd)
{
    for (int action = 0; action <= 3; ++action) {
        for (float at : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "action " << action << " at " << at);
            CInstance inst;
            inst.StartPath(line, false, action, 0, 1, 0);
            inst.pathPosition = at;
            for (int step = 0; step < 3; ++step) {
                EXPECT_FALSE(inst.StepPath());
                EXPECT_EQ(inst.pathPosition, at);
                EXPECT_EQ(inst.pathSpeed, 0);
                EXPECT_EQ(inst.pathIndex, line);
                EXPECT_EQ(inst.x, 100 * at);
            }
        }
    }
}

// A step longer than the path (a speed above its 100 pixels, or a small
// scale) passes several ends: restart and continue come back by whole
// lengths (continue moving the origin a length for each), reverse turns at
// each end passed, so the speed's sign changes once per end. Landing
// exactly on an end counts it as at one end.
TEST_F(PathFollow, StepsLongerThanThePathComeBackOntoIt)
{
    struct Case {
        int action;
        float from, speed, scale;
        float position, x, speedAfter;
    };
    const Case cases[] = {
        {1, 0.0f, 150, 1, 0.5f, 50, 150},
        {1, 0.0f, 350, 1, 0.5f, 50, 350},
        {1, 0.5f, 150, 1, 0.0f, 0, 150},        // two lengths, onto the end
        {1, 0.25f, -150, 1, 0.75f, 75, -150},
        {1, 0.5f, -150, 1, 1.0f, 100, -150},    // back onto the start: from 1
        {1, 0.0f, 75, 0.5f, 0.5f, 25, 75},      // half the size: the same step
        {2, 0.0f, 150, 1, 0.5f, 150, 150},
        {2, 0.0f, 350, 1, 0.5f, 350, 350},
        {2, 0.5f, 150, 1, 0.0f, 200, 150},
        {2, 0.25f, -150, 1, 0.75f, -125, -150},
        {2, 0.5f, -150, 1, 1.0f, -100, -150},
        {2, 0.0f, 75, 0.5f, 0.5f, 75, 75},
        {3, 0.0f, 150, 1, 0.5f, 50, -150},      // one end: back
        {3, 0.0f, 250, 1, 0.5f, 50, 250},       // two: on
        {3, 0.0f, 350, 1, 0.5f, 50, -350},      // three: back
        {3, 0.5f, 150, 1, 0.0f, 0, 150},        // the second exactly: on from the start
        {3, 0.25f, -150, 1, 0.75f, 75, -150},
        {3, 0.75f, -250, 1, 0.25f, 25, -250},
        {3, 0.5f, -150, 1, 1.0f, 100, -150},    // the second exactly: back from the end
        {3, 0.0f, 75, 0.5f, 0.5f, 25, -75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " from " << c.from << " speed " << c.speed
                                        << " scale " << c.scale);
        CInstance inst;
        inst.StartPath(line, false, c.action, c.speed, c.scale, 0);
        inst.pathPosition = c.from;
        EXPECT_TRUE(inst.StepPath());
        EXPECT_NEAR(inst.pathPosition, c.position, 1e-5);
        EXPECT_NEAR(inst.x, c.x, 1e-3);
        EXPECT_EQ(inst.pathSpeed, c.speedAfter);
        EXPECT_EQ(inst.pathIndex, line);
    }
}

// Whatever the step, the position stays within the path step after step:
// continue moves the instance by the speed each time, reverse by no more
// than the path's length.
TEST_F(PathFollow, LongStepsNeverLeaveThePath)
{
    for (int action = 1; action <= 3; ++action) {
        for (float speed : {150.0f, -150.0f, 1000.5f, -12345.0f, 1e7f}) {
            SCOPED_TRACE(testing::Message() << "action " << action << " speed " << speed);
            CInstance inst;
            inst.StartPath(line, false, action, speed, 1, 0);
            for (int step = 0; step < 50; ++step) {
                float before = inst.x;
                inst.StepPath();
                ASSERT_GE(inst.pathPosition, 0.0f) << step;
                ASSERT_LE(inst.pathPosition, 1.0f) << step;
                if (action == 2) {
                    EXPECT_NEAR(inst.x - before, speed, std::fabs(speed) * 1e-5 + 1e-3) << step;
                } else if (action == 3) {
                    EXPECT_LE(std::fabs(inst.x - before), 100.0f) << step;
                }
            }
        }
    }
}

TEST_F(PathFollow, StartsAndOrigins)
{
    CInstance inst;
    inst.SetPosition(50, 50);
    inst.StartPath(line, true, 0, -10, 1, 0);  // relative, backwards
    EXPECT_EQ(inst.pathPosition, 1);
    EXPECT_EQ(inst.x, 50);  // relative start does not move
    inst.StepPath();
    EXPECT_FLOAT_EQ(inst.x, 140);
    EXPECT_FLOAT_EQ(inst.y, 50);

    inst.StartPath(line, false, 0, -10, 1, 0);  // absolute: onto the end
    EXPECT_EQ(inst.x, 100);
    EXPECT_EQ(inst.y, 0);
    inst.StepPath();
    EXPECT_FLOAT_EQ(inst.x, 90);

    // Scale and orientation turn and stretch the path about its start.
    inst.SetPosition(10, 10);
    inst.StartPath(line, true, 0, 20, 2, 90);
    inst.StepPath();
    EXPECT_NEAR(inst.x, 10, 1e-4);
    EXPECT_NEAR(inst.y, -10, 1e-4);  // 20 pixels of path, twice as long, up
    EXPECT_EQ(inst.speed, 0);
    EXPECT_EQ(inst.hspeed, 0);
    EXPECT_EQ(inst.vspeed, 0);
    EXPECT_EQ(inst.direction, 90);

    // Paths that cannot be followed leave index -1.
    for (int bad : {line + 1, -7}) {
        inst.StartPath(bad, true, 0, 1, 1, 0);
        EXPECT_EQ(inst.pathIndex, bad < 0 ? bad : -1);
        EXPECT_FALSE(inst.StepPath());
    }
    inst.StartPath(line, true, 0, 1, -1, 0);
    EXPECT_EQ(inst.pathIndex, -1);
}

TEST_F(PathFollow, ScaleZeroKeepsPositionsFinite)
{
    CInstance inst;
    inst.SetPosition(30, 40);
    inst.StartPath(line, true, 1, 10, 1, 0);
    inst.pathPosition = 0.5f;
    inst.pathScale = 0;
    EXPECT_FALSE(inst.StepPath());
    EXPECT_EQ(inst.pathPosition, 0.5f);
    EXPECT_EQ(inst.x, 30);
    EXPECT_EQ(inst.y, 40);
    EXPECT_TRUE(std::isfinite(inst.direction));
}

TEST_F(PathFollow, DeletedPathStopsTheAdvance)
{
    CInstance inst;
    inst.StartPath(line, true, 0, 10, 1, 0);
    Path_Delete(line);
    float x = inst.x;
    EXPECT_FALSE(inst.StepPath());
    EXPECT_EQ(inst.x, x);
    EXPECT_EQ(inst.pathIndex, line);
}

}  // namespace
}  // namespace gametest
