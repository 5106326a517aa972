// The grid: the ds_grid built-ins run from source text, and the class where
// a property is easier to state directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Base/Random.h"
#include "Function/Function_DSGrid.h"
#include "Support/Support_Stream.h"
#include "support/BuiltinCall.h"
#include "unit/ds/DSSource.h"
#include "unit/ds/DSTest.h"
#include "Code/Code_State.h"

namespace {

// The message that handle errors must contain; checks search for it with find, so the full report
// may carry more text around it.
const char* const kNoSuchGrid = "Data structure with index does not exist.";

using GridTest = DSSourceTest;

TEST_F(GridTest, CellsRoundTiesToEvenAndStayInBounds)
{
    // Ties round to even: x 1.5 and 2.5 both land on column 2, so the "a" set at 1.5 is read back
    // at 2.5. Width 4 and height 3 print as 4*10+3 = 43. Writing at x 4 is one past the last
    // column, so it is reported. set_post prints the old 7, and set_pre prints the new "p". Cell
    // (0,2) then goes 8+2 = 10, then 10*3 = 30. Adding "b" to "a" gives "ab", and multiplying that
    // string by 5 leaves it as it is.
    EXPECT_EQ(Run("g = ds_grid_create(4, 3);"
                  "ds_grid_set(g, 1.5, 0, \"a\");"  // column 2
                  "show_debug_message(ds_grid_get(g, 2.5, 0));"
                  "show_debug_message(ds_grid_get(g, 1, 0));"
                  "show_debug_message(ds_grid_get(g, 9, 1));"  // outside: 0, no message
                  "show_debug_message(ds_grid_width(g) * 10 + ds_grid_height(g));"
                  "ds_grid_set(g, 4, 0, 1);"
                  "ds_grid_add(g, 0, -1, 1);"
                  "ds_grid_set(g, 0, 2, 7);"
                  "show_debug_message(ds_grid_set_post(g, 0, 2, 8));"
                  "show_debug_message(ds_grid_set_pre(g, 1, 2, \"p\"));"
                  "ds_grid_add(g, 0, 2, 2); ds_grid_multiply(g, 0, 2, 3);"
                  "ds_grid_add(g, 2, 0, \"b\"); ds_grid_multiply(g, 2, 0, 5);"),
              "a|0|0|43"
              "|Grid 0, index out of bounds writing [4,0] - size is [4,3]"
              "|Grid 0, index out of bounds writing [0,-1] - size is [4,3]"
              "|7|p");
    // Out-of-bounds writes only print a message into the output; they leave no error to take.
    EXPECT_EQ(TakeError(), "");
    // Dump lists rows top to bottom, split by "/", with the cells of each row split by spaces.
    EXPECT_EQ(Dump(0), "0 0 ab 0/0 0 0 0/30 p 0 0");
    // Clearing writes the given value, here a string, into every cell.
    Run("ds_grid_clear(0, \"z\")");
    EXPECT_EQ(Dump(0), "z z z z/z z z z/z z z z");
}

TEST_F(GridTest, BadHandlesReportAndDoNothing)
{
    // Each call uses handle 0 before any grid exists, so every one of them must report instead of
    // acting.
    for (const char* call : {"ds_grid_width(0)", "ds_grid_destroy(0)", "ds_grid_get(0, 0, 0)",
                             "ds_grid_set_region(0, 0, 0, 1, 1, 1)", "ds_grid_sort(0, 0, 1)",
                             "ds_grid_read(0, \"\")", "ds_grid_copy(0, 0)"}) {
        Run(call);
        EXPECT_NE(TakeError().find(kNoSuchGrid), std::string::npos) << call;
    }
    // A second destroy of the same handle finds the slot empty and reports.
    Run("g = ds_grid_create(2, 2); ds_grid_destroy(g); ds_grid_destroy(g)");
    EXPECT_NE(TakeError().find(kNoSuchGrid), std::string::npos);
    // The next create reuses the freed slot 0 rather than taking a new one.
    EXPECT_EQ(Run("show_debug_message(ds_grid_create(1, 1))"), "0");  // the freed slot again
    // Source 5 does not exist, so grid 0 must keep its single 0 cell.
    Run("ds_grid_copy(0, 5)");  // a bad source leaves the destination
    EXPECT_NE(TakeError().find(kNoSuchGrid), std::string::npos);
    EXPECT_EQ(Dump(0), "0");
}

TEST_F(GridTest, RegionsAndDisks)
{
    // The corners come in reversed, (5,5) to (2,2), and run past the 4 x 4 grid. They are ordered
    // and clipped to x 2..3 and y 2..3.
    Run("g = ds_grid_create(4, 4); ds_grid_set_region(g, 5, 5, 2, 2, 1)");
    EXPECT_EQ(Dump(0), "0 0 0 0/0 0 0 0/0 0 1 1/0 0 1 1");
    // The add covers x -2..3 clipped to 0..3 on rows 0..1, so each of those cells gains 2. The
    // multiply covers x 1..3, y 1..3: row 1's 2s become 20, and the 1s in rows 2..3 become 10.
    Run("ds_grid_add_region(0, 3, 0, -2, 1, 2); ds_grid_multiply_region(0, 1, 3, 3, 1, 10)");
    EXPECT_EQ(Dump(0), "2 2 2 2/2 20 20 20/0 0 10 10/0 0 10 10");
    // The region 7..9 lies wholly past the grid, so nothing changes.
    Run("ds_grid_set_region(0, 9, 9, 7, 7, 5)");  // no overlap
    EXPECT_EQ(Dump(0), "2 2 2 2/2 20 20 20/0 0 10 10/0 0 10 10");

    // Radius 1 around (2,2) takes only cells at distance up to 1, which gives a plus shape without
    // the diagonals.
    Run("d = ds_grid_create(5, 5); ds_grid_set_disk(d, 2, 2, 1, 1)");
    EXPECT_EQ(Dump(1), "0 0 0 0 0/0 0 1 0 0/0 1 1 1 0/0 0 1 0 0/0 0 0 0 0");
    // Radius 1.5 also takes the diagonals, which lie at about 1.414. The plus cells reach 2 and
    // the diagonals 1.
    Run("ds_grid_add_disk(1, 2, 2, 1.5, 1)");
    EXPECT_EQ(Dump(1), "0 0 0 0 0/0 1 2 1 0/0 2 2 2 0/0 1 2 1 0/0 0 0 0 0");
    // Multiplying the 0 at (0,0) keeps 0. Radius 0 at (4,4) sets just that corner to 5. A center
    // at x 4.5 with radius 0 touches no cell, so (4,0) stays 0.
    Run("ds_grid_multiply_disk(1, 0, 0, 0, 9); ds_grid_set_disk(1, 4, 4, 0, 5); ds_grid_set_disk(1, 4.5, 0, 0, 7)");
    EXPECT_EQ(Dump(1), "0 0 0 0 0/0 1 2 1 0/0 2 2 2 0/0 1 2 1 0/0 0 0 0 5");
    // The center (9,2) lies 5 from (4,2), the nearest cell, so radius 4.9 reaches nothing.
    Run("ds_grid_set_disk(1, 2, 2, -3, 8); ds_grid_set_disk(1, 9, 2, 4.9, 3)");  // a negative radius takes nothing
    EXPECT_EQ(Dump(1), "0 0 0 0 0/0 1 2 1 0/0 2 2 2 0/0 1 2 1 0/0 0 0 0 5");
    // Radius 5 reaches (4,2) exactly, while (4,1) lies √26 away and is missed.
    Run("ds_grid_set_disk(1, 9, 2, 5, 3)");  // from outside, reaches (4, 2) only
    EXPECT_EQ(Dump(1), "0 0 0 0 0/0 1 2 1 0/0 2 2 2 3/0 1 2 1 0/0 0 0 0 5");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GridTest, GridRegions)
{
    // The row holds 1 2 3 4. Source cells x 0..2 are added at x 1..3: 2+1, 3+2 and 4+3 give 1 3 5
    // 7. Reading a cell after it was written would have made cell 2 equal 3+3 = 6.
    Run("g = ds_grid_create(4, 1); for (i = 0; i < 4; i += 1) ds_grid_set(g, i, 0, i + 1);"
        "ds_grid_add_grid_region(g, g, 0, 0, 2, 0, 1, 0)");
    EXPECT_EQ(Dump(0), "1 3 5 7");
    // Source x 1..3, holding 2 3 4, moves to x 0; the last cell keeps its 4.
    Run("for (i = 0; i < 4; i += 1) ds_grid_set(0, i, 0, i + 1); ds_grid_set_grid_region(0, 0, 1, 0, 3, 0, 0, 0)");
    EXPECT_EQ(Dump(0), "2 3 4 4");
    // Another grid: a negative position skips leading cells, the edge cuts.
    Run("h = ds_grid_create(3, 2); ds_grid_set_grid_region(h, 0, 0, 0, 3, 0, -2, 1)");
    // Grid 0's row "2 3 4 4" is placed at x -2, so its first two cells fall off and the last two
    // land at x 0 and 1 of row 1.
    EXPECT_EQ(Dump(1), "0 0 0/4 4 0");
    // This writes into row 0 of grid 1, which is all 0, so every product stays 0.
    Run("ds_grid_multiply_grid_region(1, 0, 3, 0, 0, 0, 1, 0)");
    EXPECT_EQ(Dump(1), "0 0 0/4 4 0");
    // The copy makes row 0 read 0 2 3. The reversed source corners (3,5)-(0,0) are ordered and
    // clipped to grid 0's one row, 2 3 4 4. Row 1 becomes 4*2, 4*3 and 0*4.
    Run("ds_grid_set_grid_region(1, 0, 0, 0, 3, 0, 1, 0); ds_grid_multiply_grid_region(1, 0, 3, 5, 0, 0, 0, 1)");
    EXPECT_EQ(Dump(1), "0 2 3/8 12 0");
    // Source handle 7 does not exist, so the call reports.
    Run("ds_grid_add_grid_region(1, 7, 0, 0, 1, 1, 0, 0)");
    EXPECT_NE(TakeError().find(kNoSuchGrid), std::string::npos);
}

// Within one grid, every move reads its source before writing: the result
// equals an operation from an unchanged copy, in all eight directions.
TEST_F(DSTest, GridRegionOverlapsLikeACopy)
{
    // Single steps in the four axis directions and four longer diagonal jumps. With a 4 x 3 region
    // each of them still overlaps its source.
    const int offsets[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 1}, {-1, 2}, {1, -2}, {-2, -1}};
    // Runs the check for op values 1 and 2 of ApplyGridRegion.
    for (int op = 1; op <= 2; ++op) {
        for (const auto& d : offsets) {
            // g is changed in place. copy keeps the untouched source, and want receives the
            // expected result.
            CDS_Grid g(6, 5), copy(6, 5), want(6, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) {
                    // x*10+y gives every cell a distinct value, so a cell read from the wrong
                    // place shows up.
                    Val v(x * 10 + y);
                    g.SetCell(x, y, v.p());
                }
            copy.Assign(g);
            want.Assign(g);
            // The expected result reads from copy, which never changes while want is written.
            want.ApplyGridRegion(op, copy, 1, 1, 4, 3, 1 + d[0], 1 + d[1]);
            // Source and destination are the same grid: region x 1..4, y 1..3 moved by d.
            g.ApplyGridRegion(op, g, 1, 1, 4, 3, 1 + d[0], 1 + d[1]);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    EXPECT_EQ(g.Cell(x, y)->real, want.Cell(x, y)->real) << op << " " << d[0] << "," << d[1];
        }
    }
}

TEST_F(GridTest, Statistics)
{
    // Row 0 holds "b" 5 "c" and row 1 holds 5 "b" 7, so numbers and strings are mixed in both
    // rows.
    Run("g = ds_grid_create(3, 2);"
        "ds_grid_set(g, 0, 0, \"b\"); ds_grid_set(g, 1, 0, 5); ds_grid_set(g, 2, 0, \"c\");"
        "ds_grid_set(g, 0, 1, 5); ds_grid_set(g, 1, 1, \"b\"); ds_grid_set(g, 2, 1, 7);");
    // Visiting order is column by column: row 0 gives "b", 5, "c".
    EXPECT_EQ(Run("show_debug_message(ds_grid_get_max(0, 0, 0, 2, 0));"
                  "show_debug_message(ds_grid_get_min(0, 2, 0, 0, 0));"
                  "show_debug_message(ds_grid_get_max(0, 0, 1, 2, 1));"
                  "show_debug_message(ds_grid_get_min(0, 0, 1, 2, 1));"
                  "show_debug_message(ds_grid_get_sum(0, 0, 0, 2, 1));"
                  "show_debug_message(ds_grid_get_mean(0, 0, 0, 2, 1));"
                  "show_debug_message(ds_grid_get_mean(0, 0, 0, 0, 0));"
                  "show_debug_message(ds_grid_get_max(0, 5, 5, 6, 6));"
                  "show_debug_message(ds_grid_get_disk_sum(0, 1, 1, 1));"
                  "show_debug_message(ds_grid_get_disk_mean(0, 1, 0, 1));"
                  "show_debug_message(ds_grid_get_disk_max(0, 2, 0, 1));"
                  "show_debug_message(ds_grid_get_disk_min(0, 2, 1, 1));"
                  "show_debug_message(ds_grid_get_disk_min(0, 9, 9, 1))"),
              "c|b|7|5|17|5.67|0|0|17|5|7|b|0");
    // Besides the expected values, no statistic call may report. Sum 17 is 5+5+7 with the strings
    // left out, and the mean 5.67 is 17/3. A single string cell gives mean 0. Each max and min
    // here matches comparing only values of the kind met first in column order. Disk (2,0) radius
    // 1 meets 5 first, so its max is 7. Disk (2,1) meets "b" first, so its min is "b".
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GridTest, Searches)
{
    // "v" sits at (3,0) and (1,2). Column order reaches (1,2) first, giving x 1 and y 2. Column 0
    // alone gives -1, and a missing "w" gives 0. 0.1 matches 0.10000000149 as a float but not
    // 0.1000001. The disk (2,2) radius 1 reaches (1,2), and disk (3,1) reaches (3,0). Radius 1.4
    // at (0,0) misses both, since the nearer one lies √5 away.
    EXPECT_EQ(Run("g = ds_grid_create(4, 3);"
                  "ds_grid_set(g, 3, 0, \"v\"); ds_grid_set(g, 1, 2, \"v\"); ds_grid_set(g, 2, 1, 0.1);"
                  "show_debug_message(ds_grid_value_x(g, 0, 0, 3, 2, \"v\"));"
                  "show_debug_message(ds_grid_value_y(g, 0, 0, 3, 2, \"v\"));"
                  "show_debug_message(ds_grid_value_exists(g, 2, 0, 3, 1, \"v\"));"
                  "show_debug_message(ds_grid_value_x(g, 0, 0, 0, 2, \"v\"));"
                  "show_debug_message(ds_grid_value_exists(g, 0, 0, 3, 2, \"w\"));"
                  "show_debug_message(ds_grid_value_x(g, 0, 0, 3, 2, 0.10000000149));"  // equal as floats
                  "show_debug_message(ds_grid_value_x(g, 3, 2, 2, 0, 0.1000001));"
                  "show_debug_message(ds_grid_value_disk_x(g, 2, 2, 1, \"v\"));"
                  "show_debug_message(ds_grid_value_disk_y(g, 3, 1, 1, \"v\"));"
                  "show_debug_message(ds_grid_value_disk_exists(g, 0, 0, 1.4, \"v\"));"
                  "show_debug_message(ds_grid_value_disk_y(g, 0, 0, 1.4, \"v\"))"),
              "1|2|1|-1|0|2|-1|1|0|0|-1");
}

TEST_F(GridTest, ResizeKeepsTheOverlapAndZeroSizeIsFatal)
{
    // Fills 1..9 row by row, so cell (x,y) holds 3y+x+1. The resize then shrinks the width to 2
    // and grows the height to 4.
    Run("g = ds_grid_create(3, 3); for (i = 0; i < 9; i += 1) ds_grid_set(g, i mod 3, i div 3, i + 1);"
        "ds_grid_resize(g, 2, 4)");
    // The kept 2 x 3 overlap stays in place, and the new row is 0.
    EXPECT_EQ(Dump(0), "1 2/4 5/7 8/0 0");
    // 0.4 rounds to a height of 0 without the fatal error that a literal 0 raises below.
    Run("ds_grid_resize(0, 3, 0.4)");  // above 0, rounds to 0
    // A 3 x 0 grid prints 30. Any write into it is out of bounds, and its sum is 0.
    EXPECT_EQ(Run("show_debug_message(ds_grid_width(0) * 10 + ds_grid_height(0)); ds_grid_set(0, 0, 0, 1);"
                  "show_debug_message(ds_grid_get_sum(0, 0, 0, 9, 9))"),
              "30|Grid 0, index out of bounds writing [0,0] - size is [3,0]|0");

    // In silent mode (the debugger evaluating) the grid stays as it was.
    Run("ds_grid_resize(0, 2, 2)");
    // Silent mode makes the zero and negative resizes below leave the 2 x 2 grid untouched.
    g_Code.silentErrors = true;
    Run("ds_grid_resize(0, 0, 5); ds_grid_resize(0, 4, -1)");
    g_Code.silentErrors = false;
    // Still 2 x 2 of zeros, so neither resize applied.
    EXPECT_EQ(Dump(0), "0 0/0 0");

    // Outside silent mode a zero dimension stops the program with a runtime error status and this
    // text.
    EXPECT_TRUE(EndedWithText(VMHarness::RunToEnd("ds_grid_resize(0, 0, 5)"), EXIT_STATUS_RUNTIME_ERROR,
                              "Error: Can not resize a grid with a dimension of 0"));
}

TEST_F(GridTest, SortMovesWholeRows)
{
    // Column 0 holds 3, "x", 1 and column 1 names each row, so a dump shows whether whole rows
    // moved.
    Run("g = ds_grid_create(2, 3);"
        "ds_grid_set(g, 0, 0, 3); ds_grid_set(g, 0, 1, \"x\"); ds_grid_set(g, 0, 2, 1);"
        "ds_grid_set(g, 1, 0, \"three\"); ds_grid_set(g, 1, 1, \"ex\"); ds_grid_set(g, 1, 2, \"one\");"
        "ds_grid_sort(g, 0, true)");
    // Ascending on column 0 puts the string row before 1 and 3.
    EXPECT_EQ(Dump(0), "x ex/1 one/3 three");
    Run("ds_grid_sort(0, 0.9, 0.5)");  // column truncated; 0.5 is not above 0.5: descending
    // Descending gives exactly the reverse of the ascending order.
    EXPECT_EQ(Dump(0), "3 three/1 one/x ex");
    // Sorting by column 1 ascending orders "ex", "one", "three".
    Run("ds_grid_sort(0, 1, 1)");
    EXPECT_EQ(Dump(0), "x ex/1 one/3 three");
    // Both columns lie outside the 2-column grid, so the order stays and no error is left.
    Run("ds_grid_sort(0, 2, 1); ds_grid_sort(0, -1, 1)");  // no such column
    EXPECT_EQ(Dump(0), "x ex/1 one/3 three");
    EXPECT_EQ(TakeError(), "");
}

// Mixed kinds sort consistently (the order is total), whatever the size.
TEST_F(DSTest, SortOfMixedKindsIsOrderedAndKeepsRows)
{
    // 300 rows with five kinds of keys guarantee many ties and every mix of kinds.
    const int rows = 300;
    CDS_Grid g(2, rows);
    // A fixed seed makes the keys the same on every run.
    Random_SetSeed(7);
    for (int y = 0; y < rows; ++y) {
        VMValue v{};
        switch (Random_Int(5)) {
        case 0: v = OfKind(VALUE_UNDEFINED, 0); break;
        case 1: {
            // The nullptr entry gives a string value with no text, a case the comparisons must
            // handle.
            static const char* texts[] = {"b", "a", "ab", nullptr};
            const char* t = texts[Random_Int(4)];
            v.kind = VALUE_STRING;
            v.str = t != nullptr ? MEM_STRDUP(t) : nullptr;
            break;
        }
        case 2: v = OfKind(VALUE_PTR, 0x10); break;
        // NaN is kept apart by rank below, as ordinary < and > cannot order it.
        case 3: v.real = NAN; break;
        default: v.real = (double)Random_Int(20) - 10; break;
        }
        g.SetCell(0, y, &v);
        Value_Free(&v);
        // Column 1 tags each row with its first index, to check later that rows moved whole.
        Val tag((double)y);
        g.SetCell(1, y, tag.p());
    }
    // The key of each row before sorting, by its tag.
    auto rank = [](const VMValue* c) {
        // NaN ranks 10 and other reals 11. Every other kind ranks by its kind number, so each kind
        // forms one run in the sorted column.
        if (c->kind == VALUE_REAL) return std::isnan(c->real) ? 10 : 11;
        return (int)c->kind;
    };
    std::vector<std::pair<int, std::string>> keys;
    // The text of each key, indexed by tag, to match against wherever the row ends up.
    std::vector<std::string> before(rows);
    for (int y = 0; y < rows; ++y) before[y] = VMHarness::ValueText(*g.Cell(0, y));
    // Ascending first, then descending on the already sorted grid.
    for (int sign : {1, -1}) {
        g.Sort(0, sign);
        std::vector<bool> seen(rows, false);
        for (int y = 0; y < rows; ++y) {
            int tag = (int)g.Cell(1, y)->real;
            // Each tag must appear exactly once, so the sort only permutes rows.
            ASSERT_FALSE(seen[tag]);
            seen[tag] = true;
            EXPECT_EQ(VMHarness::ValueText(*g.Cell(0, y)), before[tag]);  // the row moved whole
            if (y == 0) continue;
            const VMValue* a = g.Cell(0, y - 1);
            const VMValue* b = g.Cell(0, y);
            int ra = rank(a), rb = rank(b);
            // For descending, swapping the pair lets the same less-or-equal checks apply.
            if (sign < 0) {
                std::swap(ra, rb);
                std::swap(a, b);
            }
            ASSERT_LE(ra, rb) << y;
            // Within ordinary reals the values must rise.
            if (ra == rb && ra == 11) {
                EXPECT_LE(a->real, b->real);
            }
            // Strings with text must rise; when b has no text it compares as "". A key without
            // text in a is not checked.
            if (ra == rb && ra == VALUE_STRING && a->str != nullptr) {
                EXPECT_LE(std::string(a->str), b->str != nullptr ? b->str : "");
            }
        }
    }
}

TEST_F(GridTest, ShuffleDrawsXXYYAndSwapsValues)
{
    Run("g = ds_grid_create(3, 2); ds_grid_set(g, 0, 0, \"c0\"); ds_grid_set(g, 1, 0, \"c1\");"
        "ds_grid_set(g, 2, 0, \"c2\"); ds_grid_set(g, 0, 1, \"c3\"); ds_grid_set(g, 1, 1, \"c4\");"
        "ds_grid_set(g, 2, 1, \"c5\")");
    std::vector<std::string> want = {"c0", "c1", "c2", "c3", "c4", "c5"};
    Random_SetSeed(99);
    // 3*2*8 = 48 swaps, each drawing x1, x2, y1 and y2 in that order. Cell (x,y) sits at index
    // x+3y of want.
    for (int k = 0; k < 3 * 2 * 8; ++k) {
        int x1 = (int)Random_Int(3), x2 = (int)Random_Int(3), y1 = (int)Random_Int(2), y2 = (int)Random_Int(2);
        std::swap(want[x1 + 3 * y1], want[x2 + 3 * y2]);
    }
    // Resetting the seed makes the built-in see the same draws as the loop above, so the two must
    // make identical swaps.
    Random_SetSeed(99);
    Run("ds_grid_shuffle(0)");
    EXPECT_EQ(Dump(0), want[0] + " " + want[1] + " " + want[2] + "/" + want[3] + " " + want[4] + " " + want[5]);
}

TEST_F(GridTest, CopyClearAndSelfCopy)
{
    // Copy reshapes b from 5 x 5 to a's 2 x 1. a is changed afterwards, then copied onto itself.
    Run("a = ds_grid_create(2, 1); ds_grid_set(a, 0, 0, \"s\"); ds_grid_set(a, 1, 0, 4);"
        "b = ds_grid_create(5, 5); ds_grid_copy(b, a); ds_grid_set(a, 0, 0, \"t\");"
        "ds_grid_copy(a, a)");
    // The later change to a does not reach b.
    EXPECT_EQ(Dump(1), "s 4");  // its own copy of the text
    EXPECT_EQ(Dump(0), "t 4");  // copying onto itself changes nothing
}

TEST_F(GridTest, WriteAndRead)
{
    std::string text = Run("g = ds_grid_create(2, 3);"
                           "ds_grid_set(g, 0, 0, 1); ds_grid_set(g, 0, 1, \"a\"); ds_grid_set(g, 0, 2, 3);"
                           "ds_grid_set(g, 1, 0, 4); ds_grid_set(g, 1, 1, 5); ds_grid_set(g, 1, 2, \"b\");"
                           "show_debug_message(ds_grid_write(g))");
    // Marker 601, width 2, height 3, then the cells column by column: 1 "a" 3, then 4 5 "b".
    HexText want;
    want.Int(601).Int(2).Int(3).Real(1).Str("a").Real(3).Real(4).Real(5).Str("b");
    EXPECT_EQ(text, want.Text());

    // Reading reshapes the 1 x 1 grid h to the stored 2 x 3.
    Run("h = ds_grid_create(1, 1); ds_grid_read(h, \"" + text + "\")");
    EXPECT_EQ(Dump(1), "1 4/a 5/3 b");
    // A wrong marker or a text that cannot hold its size changes nothing.
    HexText wrong, shortText, huge;
    // Marker 501 is not the grid marker.
    wrong.Int(501).Int(1).Int(1).Real(9);
    // Claims 2 x 2, that is 4 cells, but holds only one.
    shortText.Int(601).Int(2).Int(2).Real(9);
    // Claims 65536 x 65536 cells with one value after it.
    huge.Int(601).Int(65536).Int(65536).Real(9);
    Run("ds_grid_read(1, \"" + wrong.Text() + "\"); ds_grid_read(1, \"" + shortText.Text() + "\");" +
        "ds_grid_read(1, \"" + huge.Text() + "\"); ds_grid_read(1, \"\")");
    // None of the four bad texts, including the empty one, touched grid 1.
    EXPECT_EQ(Dump(1), "1 4/a 5/3 b");
    // Legacy texts hold kind, real and string for every value.
    HexText legacy;
    // Each value is a kind, a raw real and a raw string. Kind 0 picks the real 7 and kind 1 picks
    // the string "w".
    legacy.Int(601).Int(2).Int(1).Int(0).RawReal(7).RawStr("").Int(1).RawReal(0).RawStr("w");
    // (The compiler holds calls to two arguments; the built-in takes three.)
    VMValue args[3] = {RealValue(1), {}, RealValue(1)};
    std::string legacyText = legacy.Text();
    args[1].kind = VALUE_STRING;
    // Points into legacyText, which lives until the test ends, so the call reads a valid string.
    args[1].str = const_cast<char*>(legacyText.c_str());
    Builtin_CallRaw("ds_grid_read", 3, args);
    // The 1 x 1 grid became 2 x 1, holding 7 and "w".
    EXPECT_EQ(Dump(1), "7 w");
    EXPECT_EQ(TakeError(), "");
    // A grid without cells, however wide, reads and writes back as it was
    // (cell by cell: no pass over its columns).
    HexText wide;
    // 2147483647 x 0 has no cells, so only the header is stored.
    wide.Int(601).Int(2147483647).Int(0);
    // Writing back must give exactly the text that was read.
    EXPECT_EQ(Run("ds_grid_read(1, \"" + wide.Text() + "\"); show_debug_message(ds_grid_write(1))"), wide.Text());
}

TEST_F(GridTest, UncheckedAccessorsAreSilent)
{
    Run("g = ds_grid_create(2, 2)");
    // With 0 the accessors skip checks: bad positions and bad handles write nothing and read 0
    // without any report.
    DSGrid_RegisterAccessors(0);
    EXPECT_EQ(Run("ds_grid_set(0, 1, 1, 5); ds_grid_set(0, 2, 0, 1); ds_grid_set(9, 0, 0, 1);"
                  "show_debug_message(ds_grid_get(0, 1, 1)); show_debug_message(ds_grid_get(0, -1, 0));"
                  "show_debug_message(ds_grid_get(9, 0, 0))"),
              "5|0|0");
    EXPECT_EQ(TakeError(), "");
    // With 1 the checks return, so the same writes and reads report again.
    DSGrid_RegisterAccessors(1);
    EXPECT_EQ(Run("ds_grid_set(0, 2, 0, 1)"), "Grid 0, index out of bounds writing [2,0] - size is [2,2]");
    Run("ds_grid_get(9, 0, 0)");
    EXPECT_NE(TakeError().find(kNoSuchGrid), std::string::npos);
}

// Every handle, coordinate, offset, radius and size of the grid built-ins at
// the int limits and past them, -1, NaN and the infinities. A coordinate
// beyond the grid acts as any other beyond it on that side (NaN as the
// lowest): the call gives what it gives with -100 or 100 in its place. Sizes
// are refused instead: negative ones count as 0, ones no block holds report.
TEST_F(GridTest, ExtremeArgumentsActAsOrdinaryOnesBeyondTheGrid)
{
    // g: grid 0, s: grid 1, c: a number clipped to the grids, w: a size,
    // v: a value (left as given).
    struct Builtin {
        // The built-in's name as called through Builtin_CallRaw.
        const char* name;
        // One letter per argument, with the meanings listed above.
        const char* layout;
        // Ordinary arguments, each one replaced in turn by an extreme.
        std::vector<double> args;
    };
    const std::vector<Builtin> builtins = {
        {"ds_grid_create", "ww", {2, 2}},
        {"ds_grid_resize", "gww", {0, 3, 3}},
        {"ds_grid_destroy", "g", {0}},
        {"ds_grid_copy", "gs", {0, 1}},
        {"ds_grid_width", "g", {0}},
        {"ds_grid_clear", "gv", {0, 5}},
        {"ds_grid_shuffle", "g", {0}},
        {"ds_grid_write", "g", {0}},
        {"ds_grid_set", "gccv", {0, 1, 1, 5}},
        {"ds_grid_set_pre", "gccv", {0, 1, 1, 5}},
        {"ds_grid_set_post", "gccv", {0, 1, 1, 5}},
        {"ds_grid_add", "gccv", {0, 1, 1, 5}},
        {"ds_grid_multiply", "gccv", {0, 1, 1, 5}},
        {"ds_grid_get", "gcc", {0, 1, 1}},
        {"ds_grid_set_region", "gccccv", {0, 1, 0, 2, 2, 5}},
        {"ds_grid_add_region", "gccccv", {0, 1, 0, 2, 2, 5}},
        {"ds_grid_multiply_region", "gccccv", {0, 1, 0, 2, 2, 5}},
        {"ds_grid_set_disk", "gcccv", {0, 1, 1, 1, 5}},
        {"ds_grid_add_disk", "gcccv", {0, 1, 1, 1, 5}},
        {"ds_grid_multiply_disk", "gcccv", {0, 1, 1, 1, 5}},
        {"ds_grid_set_grid_region", "gscccccc", {0, 1, 0, 0, 2, 1, 1, 1}},
        {"ds_grid_add_grid_region", "gscccccc", {0, 1, 0, 0, 2, 1, 1, 1}},
        {"ds_grid_multiply_grid_region", "gscccccc", {0, 1, 0, 0, 2, 1, 1, 1}},
        {"ds_grid_get_sum", "gcccc", {0, 0, 0, 3, 2}},
        {"ds_grid_get_max", "gcccc", {0, 0, 0, 3, 2}},
        {"ds_grid_get_min", "gcccc", {0, 0, 0, 3, 2}},
        {"ds_grid_get_mean", "gcccc", {0, 0, 0, 3, 2}},
        {"ds_grid_get_disk_sum", "gccc", {0, 1, 1, 1.5}},
        {"ds_grid_get_disk_max", "gccc", {0, 1, 1, 1.5}},
        {"ds_grid_get_disk_min", "gccc", {0, 1, 1, 1.5}},
        {"ds_grid_get_disk_mean", "gccc", {0, 1, 1, 1.5}},
        {"ds_grid_value_exists", "gccccv", {0, 0, 0, 3, 2, 11}},
        {"ds_grid_value_x", "gccccv", {0, 0, 0, 3, 2, 11}},
        {"ds_grid_value_y", "gccccv", {0, 0, 0, 3, 2, 11}},
        {"ds_grid_value_disk_exists", "gcccv", {0, 1, 1, 1.5, 11}},
        {"ds_grid_value_disk_x", "gcccv", {0, 1, 1, 1.5, 11}},
        {"ds_grid_value_disk_y", "gcccv", {0, 1, 1, 1.5, 11}},
        {"ds_grid_sort", "gcc", {0, 1, 1}},
    };
    // The int limits, -1, NaN, both infinities, and one past each int limit.
    const double extremes[] = {-2147483648.0, 2147483647.0, -1, NAN, INFINITY, -INFINITY, -2147483649.0,
                               2147483648.0};
    auto ordinary = [](double d) { return d == -1 ? -1.0 : d > 0 ? 100.0 : -100.0; };

    // The result, the grids (0: 4 x 3, 1: 3 x 2, as made) and the report of
    // a call.
    struct Outcome {
        std::string result, grids, report;
    };
    // Each call starts from scratch with grid 0 (4 x 3 holding x*10+y) and grid 1 (3 x 2 holding
    // 100..105), so every outcome can be compared.
    auto call = [&](const char* name, const std::vector<double>& numbers) {
        DS_Reset();
        Run("a = ds_grid_create(4, 3); b = ds_grid_create(3, 2);"
            "for (i = 0; i < 12; i += 1) ds_grid_set(a, i mod 4, i div 4, (i mod 4) * 10 + i div 4);"
            "for (i = 0; i < 6; i += 1) ds_grid_set(b, i mod 3, i div 3, 100 + i);");
        std::vector<VMValue> args;
        for (double d : numbers) args.push_back(RealValue(d));
        // A fixed seed makes ds_grid_shuffle move the same cells in both calls being compared.
        Random_SetSeed(5);
        Outcome o;
        try {
            VMValue result = Builtin_CallRaw(name, (int)args.size(), args.data());
            o.result = VMHarness::KindedText(result);
            Value_Free(&result);
        } catch (const EngineExit& e) {
            o.result = "exit " + std::to_string(e.status);
        }
        // Dumps every slot, including any made or freed by the call.
        for (int h = 0; h < g_DSGrids.count; ++h) o.grids += "[" + Dump(h) + "]";
        o.report = Error_LastMessage();
        // Clears the error so the next call's report starts empty.
        TakeError();
        return o;
    };
    // ds_grid_width changes nothing, so this is the state right after setup.
    const std::string made = call("ds_grid_width", {0}).grids;

    for (const Builtin& b : builtins) {
        for (size_t i = 0; i < b.args.size(); ++i) {
            char kind = b.layout[i];
            // Values are stored, not used as positions or sizes, so they are not varied.
            if (kind == 'v') continue;
            for (double extreme : extremes) {
                std::vector<double> numbers = b.args;
                numbers[i] = extreme;
                Outcome got = call(b.name, numbers);
                Outcome want;
                // A positive huge size (2^31, INT_MAX or +∞) must be refused. NaN is not above 0,
                // so it falls to -100 and counts as 0.
                if (kind == 'w' && extreme > 0) {
                    // Sizes are the last two arguments; no block holds this one.
                    numbers[i] = 2147483647;
                    bool create = std::string(b.name) == "ds_grid_create";
                    // Create answers -1 for no handle, and the other built-ins answer 0.
                    want.result = create ? "real -1" : "real 0";
                    want.grids = made;
                    // Width and height are always the last two arguments, both for create and for
                    // resize.
                    want.report = std::string(b.name) + ": no memory for a grid of " +
                                  std::to_string((int)numbers[numbers.size() - 2]) + " x " +
                                  std::to_string((int)numbers.back()) + " cells";
                } else {
                    numbers[i] = ordinary(extreme);
                    want = call(b.name, numbers);
                }
                std::string where = std::string(b.name) + " argument " + std::to_string(i + 1) + " = " +
                                    std::to_string(extreme);
                EXPECT_EQ(got.result, want.result) << where;
                EXPECT_EQ(got.grids, want.grids) << where;
                EXPECT_EQ(got.report, want.report) << where;
            }
        }
    }
}

// A grid whose block the memory manager will not give (past its limit, or
// past what one block may hold) is refused with a report that names the
// built-in and the size, and nothing changes.
TEST_F(GridTest, SizesNoBlockHoldsAreRefusedWithAReport)
{
    // A text of a 200 x 100 grid (its values made before the limit is set).
    HexText text;
    // The text is built without the block limit, as 20,000 reals follow the header.
    text.Int(601).Int(200).Int(100);
    for (int i = 0; i < 200 * 100; ++i) text.Real(i);
    const std::string grid = text.Text();
    struct Case {
        const char* builtin;
        std::vector<VMValue> args;
        const char* result;
        const char* report;
    };
    // Each case asks for more cells than the limit set below allows: 200 x 100 = 20,000 and 150 x
    // 150 = 22,500 are both over 16,384.
    const Case cases[] = {
        {"ds_grid_create", {R(2147483647), R(2147483647)}, "real -1",
         "ds_grid_create: no memory for a grid of 2147483647 x 2147483647 cells"},
        // One cell past the most a block holds.
        {"ds_grid_create", {R(65536), R(2048)}, "real -1", "ds_grid_create: no memory for a grid of 65536 x 2048 cells"},
        {"ds_grid_create", {R(200), R(100)}, "real -1", "ds_grid_create: no memory for a grid of 200 x 100 cells"},
        {"ds_grid_resize", {R(0), R(2147483647), R(2)}, "real 0",
         "ds_grid_resize: no memory for a grid of 2147483647 x 2 cells"},
        {"ds_grid_resize", {R(0), R(200), R(100)}, "real 0", "ds_grid_resize: no memory for a grid of 200 x 100 cells"},
        {"ds_grid_copy", {R(0), R(1)}, "real 0", "ds_grid_copy: no memory for a grid of 150 x 150 cells"},
        {"ds_grid_read", {R(0), RealValue(0)}, "real 0", "ds_grid_read: no memory for a grid of 200 x 100 cells"},
    };
    for (const Case& c : cases) {
        // big is made before the limit is set, so ds_grid_copy can use it as a source of 150 x
        // 150.
        Run("g = ds_grid_create(2, 2); ds_grid_set(g, 1, 1, \"k\"); big = ds_grid_create(150, 150)");
        std::vector<VMValue> args = c.args;
        if (std::string(c.builtin) == "ds_grid_read") args[1] = TextValue(grid);
        // The manager gives blocks of up to 256 KB (16,384 cells; the report
        // takes 100 KB).
        MemoryManager::SetBlockLimit(256 << 10);
        VMValue result = Builtin_Call(c.builtin, args);
        // 0 lifts the limit again before any checks, so Dump and DS_Reset are not refused.
        MemoryManager::SetBlockLimit(0);
        EXPECT_EQ(VMHarness::KindedText(result), c.result) << c.report;
        EXPECT_EQ(Error_LastMessage(), c.report);
        TakeError();
        // Grid 0 still holds "k" at (1,1), so a refused request changed nothing.
        EXPECT_EQ(Dump(0), "0 0/0 k") << c.report;
        // Only the two grids from setup exist: a refused create adds no slot.
        EXPECT_EQ(g_DSGrids.count, 2) << c.report;
        DS_Reset();
    }
    // Under the limit all goes as before.
    EXPECT_EQ(Run("show_debug_message(ds_grid_create(6, 6))"), "0");
    EXPECT_EQ(TakeError(), "");
}

// The first report of the issue: a grid region placed at INT_MIN.
TEST_F(GridTest, GridRegionPlacedAtTheIntLimitsWritesNothing)
{
    // g starts at 0 and h is all 1s. The first three moves are placed at the int limits and land
    // nowhere.
    Run("g = ds_grid_create(4, 3); h = ds_grid_create(4, 3); ds_grid_clear(h, 1);"
        "ds_grid_set_grid_region(g, h, 0, 0, 3, 2, -2147483648, 0);"
        "ds_grid_add_grid_region(g, h, 0, 0, 3, 2, 0, -2147483648);"
        "ds_grid_multiply_grid_region(g, h, 0, 0, 3, 2, 2147483647, 2147483647);"
        "ds_grid_set_grid_region(g, h, -2147483648, -2147483648, 2147483647, 2147483647, -2, -1)");
    // The source region clips to h's whole 4 x 3 and is placed at (-2,-1). Only source cells x
    // 2..3 and y 1..2 fall inside, at x 0..1 and y 0..1.
    EXPECT_EQ(Dump(0), "1 1 0 0/1 1 0 0/0 0 0 0");  // the last: the source's lower right corner only
    EXPECT_EQ(TakeError(), "");
}

// A grid of no cells may still have two billion columns or rows: searches,
// statistics, disks and resizes end at once instead of walking them (the
// walks took seconds each: a hundred of them end the test by its time limit).
TEST_F(GridTest, GridsOfNoCellsWithVastSidesAreNotWalked)
{
    // Both grids have no cells: INT_MAX x 0 and 0 x INT_MAX. Every query gives 0, and resizing h
    // to 1 x 1 prints 11.
    EXPECT_EQ(Run("g = ds_grid_create(2147483647, 0); h = ds_grid_create(0, 2147483647);"
                  "repeat (100) { m = ds_grid_get_max(g, 0, 0, 2147483647, 2147483647); }"
                  "show_debug_message(m);"
                  "show_debug_message(ds_grid_value_exists(h, 0, 0, 2147483647, 2147483647, 3));"
                  "show_debug_message(ds_grid_get_disk_sum(g, 0, 0, 2147483647));"
                  "show_debug_message(ds_grid_value_disk_exists(h, 0, 0, 2147483647, 3));"
                  "ds_grid_add_region(g, 0, 0, 2147483647, 2147483647, 1);"
                  "ds_grid_resize(h, 1, 1);"
                  "show_debug_message(ds_grid_width(h) * 10 + ds_grid_height(h))"),
              "0|0|0|0|11");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DSTest, EngineEntryPoints)
{
    // Slot 0 holds a grid of width 0.
    EXPECT_EQ(DSGrid_Create(-3, 2), 0);  // a negative size counts as 0
    EXPECT_EQ(g_DSGrids.Get(0)->Width(), 0);
    EXPECT_EQ(DSGrid_Create(2, 2), 1);
    Val v("x");
    // (1,1) lies inside grid 1's 2 x 2, so the write succeeds.
    EXPECT_TRUE(DSGrid_SetCell(1, 1, 1, v.p()));
    // x 2 is one past the last column, so the call returns false.
    EXPECT_FALSE(DSGrid_SetCell(1, 2, 1, v.p()));
    // Handle 2 does not exist.
    EXPECT_FALSE(DSGrid_SetCell(2, 0, 0, v.p()));
    EXPECT_EQ(TextOf(g_DSGrids.Get(1)->Cell(1, 1)), "x");
    int count = 0;
    // The pool is indexed by handle, and count gives the number of slots.
    EXPECT_EQ(DSGrid_GetPool(&count)[1], g_DSGrids.Get(1));
    EXPECT_EQ(count, 2);
    // A size no block can hold leaves an empty grid.
    CDS_Grid big(1 << 20, 1 << 20);
    EXPECT_EQ(big.Width() * 1000 + big.Height(), 0);
}

}  // namespace
