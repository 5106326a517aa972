// Planning grids: the search's diagonal rule, what a search leaves in the
// cells and the path, large grids; the potential planner's settings.
#include <gtest/gtest.h>

#include <vector>

#include "Motion/Motion_Grid.h"
#include "Motion/Motion_Plan.h"
#include "Motion/Motion_State.h"
#include "Path/Path_Class.h"

namespace {

// Points compare by exact float equality, which holds here because every expected coordinate is
// either a given pixel position or a cell centre.
struct XY {
    float x, y;
    bool operator==(const XY& o) const { return x == o.x && y == o.y; }
};

// Copies each point's x and y in path order, so whole paths can be compared as one vector.
std::vector<XY> Points(const CPath& p)
{
    std::vector<XY> out;
    for (int i = 0; i < p.GetNumber(); ++i) out.push_back({p.GetPoint(i).x, p.GetPoint(i).y});
    return out;
}

// gtest finds this printer by argument-dependent lookup in XY's namespace, so a failed vector
// comparison shows coordinates rather than raw bytes.
void PrintTo(const XY& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

class GridSearch : public testing::Test {
protected:
    // Clears the shared motion state after every test, including the potential settings, so one
    // search or setting cannot leak into the next test.
    void TearDown() override { Motion_Reset(); }
};

// Cells of 10 pixels; the start in the middle cell of 3 x 3, the goal in a
// corner cell. A diagonal move needs both orthogonal neighbours open.
TEST_F(GridSearch, DiagonalsNeverCutABlockedCorner)
{
    // The four (dh, dv) pairs pick the four corner cells; with dh = -1 and dv = 1 the goal is (5,
    // 25), the centre of cell (0, 2).
    for (int dh : {-1, 1}) {
        for (int dv : {-1, 1}) {
            XY start{15, 15}, goal{15.0f + 10 * dh, 15.0f + 10 * dv};
            SCOPED_TRACE(testing::Message() << "corner " << dh << "," << dv);
            {
                CGrid g(0, 0, 3, 3, 10, 10);
                CPath p;
                // With nothing blocked the diagonal step is taken directly, so the path holds only
                // the start and the goal.
                ASSERT_TRUE(g.FindPath(&p, 15, 15, (int)goal.x, (int)goal.y, true));
                EXPECT_EQ(Points(p), (std::vector<XY>{start, goal}));
                // Without diagonals: through the horizontal neighbour first
                // (the walk back from the goal prefers left and right).
                ASSERT_TRUE(g.FindPath(&p, 15, 15, (int)goal.x, (int)goal.y, false));
                EXPECT_EQ(Points(p), (std::vector<XY>{start, {15, goal.y}, goal}));
            }
            {
                CGrid g(0, 0, 3, 3, 10, 10);
                // Blocking the horizontal neighbour (1 + dh, 1) forbids the diagonal, so the
                // search must pass through cell (1, 1 + dv), whose centre is (15, goal.y).
                g.SetCell(1 + dh, 1, GRID_CELL_BLOCKED);
                CPath p;
                ASSERT_TRUE(g.FindPath(&p, 15, 15, (int)goal.x, (int)goal.y, true));
                EXPECT_EQ(Points(p), (std::vector<XY>{start, {15, goal.y}, goal}));
            }
            {
                CGrid g(0, 0, 3, 3, 10, 10);
                // Blocking the vertical neighbour (1, 1 + dv) forbids the diagonal the other way
                // round, so the path passes through cell (1 + dh, 1), whose centre is (goal.x,
                // 15).
                g.SetCell(1, 1 + dv, GRID_CELL_BLOCKED);
                CPath p;
                ASSERT_TRUE(g.FindPath(&p, 15, 15, (int)goal.x, (int)goal.y, true));
                EXPECT_EQ(Points(p), (std::vector<XY>{start, {goal.x, 15}, goal}));
            }
        }
    }
}

TEST_F(GridSearch, OutcomesAndWhatTheyLeave)
{
    // The origin is (100, 50) with 16-pixel cells, so the grid covers x 100..163 and y 50..97.
    // Blocking cells (1, 0) and (1, 1) leaves (1, 2) as the only way through column 1.
    CGrid g(100, 50, 4, 3, 16, 16);
    g.SetCell(1, 0, GRID_CELL_BLOCKED);
    g.SetCell(1, 1, GRID_CELL_BLOCKED);
    CPath p;
    // The path starts out with one point and non-default kind and precision. A failed search can
    // then be seen to leave it alone, and a successful one to reset its kind while keeping its
    // precision.
    p.AddPoint(1, 2, 3);
    p.SetKind(PATH_KIND_SMOOTH);
    p.SetPrecision(2);

    struct Case {
        const char* name;
        int xs, ys, xg, yg;
        bool found;
    };
    // Every failing case misses by one pixel or one cell. x = 99 is just left of 100, x = 164 is
    // just past 163, (120, 60) is in blocked cell (1, 0), and y = 98 is just below 97.
    const Case cases[] = {
        {"start left of the grid", 99, 60, 160, 60, false},
        {"goal past the right edge", 110, 60, 164, 60, false},
        {"goal on a blocked cell", 110, 60, 120, 60, false},
        {"start below the grid", 110, 98, 160, 60, false},
        {"around the wall", 110, 60, 160, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.FindPath(&p, c.xs, c.ys, c.xg, c.yg, false), c.found);
        // After every search, found or not, each cell reads only free or blocked, so nothing the
        // search stores in the cells remains visible afterwards.
        for (int h = 0; h < 4; ++h)
            for (int v = 0; v < 3; ++v) {
                int cell = g.GetCell(h, v);
                EXPECT_TRUE(cell == GRID_CELL_FREE || cell == GRID_CELL_BLOCKED) << h << "," << v << ": " << cell;
            }
        if (!c.found) {
            EXPECT_EQ(Points(p), (std::vector<XY>{{1, 2}}));  // untouched
        }
    }
    // Around the wall: down the first column, along the bottom row, up.
    EXPECT_EQ(Points(p), (std::vector<XY>{{110, 60}, {108, 74}, {108, 90}, {124, 90}, {140, 90}, {140, 74}, {140, 58},
                                          {160, 60}}));
    // A found path is made straight and open whatever it was before, while its precision of 2 is
    // kept.
    EXPECT_EQ(p.GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_FALSE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 2);

    // One cell: the start and the goal.
    ASSERT_TRUE(g.FindPath(&p, 101, 51, 114, 64, true));
    // (101, 51) and (114, 64) both lie in cell (0, 0), so no cell centre is added between them.
    EXPECT_EQ(Points(p), (std::vector<XY>{{101, 51}, {114, 64}}));
    // Walled off.
    g.SetCell(1, 2, GRID_CELL_BLOCKED);
    // With (1, 2) now blocked as well, column 1 is closed and no route exists.
    EXPECT_FALSE(g.FindPath(&p, 110, 60, 160, 60, true));
    // A null path makes the search fail even though start and goal share a cell.
    EXPECT_FALSE(g.FindPath(nullptr, 101, 51, 114, 64, true));
}

// From the middle of an open grid of 1200 x 1200 one-pixel cells the
// search's front grows past the queue's first 4096 entries.
TEST_F(GridSearch, LargeGridsGrowTheQueue)
{
    CGrid g(0, 0, 1200, 1200, 1, 1);
    CPath p;
    ASSERT_TRUE(g.FindPath(&p, 600, 600, 0, 0, true));
    // A capacity of at least 8192 shows the queue grew past its first 4096 entries.
    EXPECT_GE(g_Motion.queue.capacity, 8192);
    // Each diagonal step lowers x and y by one pixel, so from (600, 600) to (0, 0) there are 600
    // steps and 601 points, point i being (600 - i, 600 - i).
    ASSERT_EQ(p.GetNumber(), 601);
    for (int i = 0; i < p.GetNumber(); ++i) {
        ASSERT_EQ(p.GetPoint(i).x, 600 - i);
        ASSERT_EQ(p.GetPoint(i).y, 600 - i);
    }
    // A cell far from the path still reads free after the search.
    EXPECT_EQ(g.GetCell(300, 900), GRID_CELL_FREE);
}

TEST_F(GridSearch, EmptyGridsDoNothing)
{
    // Zero, negative or very large dimensions (2^20 by 2^20) all give a grid with no cells.
    for (auto [h, v] : {std::pair{0, 4}, {4, 0}, {-2, -2}, {1 << 20, 1 << 20}}) {
        CGrid g(0, 0, h, v, 16, 16);
        EXPECT_EQ(g.HCells(), 0);
        g.SetCell(0, 0, GRID_CELL_BLOCKED);
        g.SetRectangle(0, 0, 100, 100, GRID_CELL_BLOCKED);
        g.ClearAll();
        // On an empty grid the earlier SetCell, SetRectangle and ClearAll calls must do nothing,
        // and every read falls outside the grid.
        EXPECT_EQ(g.GetCell(0, 0), GRID_CELL_BLOCKED);  // out of range
        CPath p;
        EXPECT_FALSE(g.FindPath(&p, 1, 1, 2, 2, true));
    }
}

TEST_F(GridSearch, TableReusesTheFirstEmptySlot)
{
    // Grid_Create returns the slot index, and the first three grids fill slots 0, 1 and 2.
    EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 1);
    EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 2);
    Grid_Destroy(1);
    EXPECT_EQ(Grid_Data(1), nullptr);
    // The freed slot 1 is taken first, and only then does the table extend to slot 3.
    EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 1);
    EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 3);
    // Negative ids and ids past the last slot give a null grid, and destroying them does nothing.
    for (int bad : {-1, 4, 1 << 30}) {
        EXPECT_EQ(Grid_Data(bad), nullptr);
        Grid_Destroy(bad);
    }
}

TEST(PotentialSettings, ClampedAndResettable)
{
    // Each out-of-range value is clamped up to 1: a rotation of 0, a step of 0.5 and a look-ahead
    // of -2.
    Motion_SetPotentialSettings(0, 0.5f, -2, false);
    // s refers to the live settings, so later set and reset calls show through it without a new
    // get.
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.lookAhead, 1);
    EXPECT_FALSE(s.rotateOnSpot);
    Motion_SetPotentialSettings(45, 15, 2, true);
    EXPECT_EQ(s.maxRotation, 45);
    Motion_Reset();
    // Motion_Reset restores the defaults of 30, 10, 3 and on. This test has no fixture, so this
    // call also leaves the defaults in place for later tests.
    EXPECT_EQ(s.maxRotation, 30);
    EXPECT_EQ(s.rotationStep, 10);
    EXPECT_EQ(s.lookAhead, 3);
    EXPECT_TRUE(s.rotateOnSpot);
}

}  // namespace
