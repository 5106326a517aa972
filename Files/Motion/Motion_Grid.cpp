/*
 * Keeps a table of motion-planning grids and runs a breadth-first search over one grid's cells to
 * fill a path. Room coordinates map to cells through CellX and CellY, and cells are stored
 * column-major. FindPath uses the one queue in g_Motion, marking each cell it visits with its
 * distance plus 1. Once the route is traced, every positive cell goes back to free. Grids live in
 * g_Motion's growable slot table, and Motion_Reset tears the table down.
 */
#include "Motion/Motion_Grid.h"

#include <climits>
#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Motion/Motion_State.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Path/Path_Class.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"

// Shared by all grids and the planners: the grid table, the single search queue and the potential
// settings, so only one search can run at a time.
MotionState g_Motion;

namespace {

// Capacities start here and only double, so they stay powers of two and the masks in Queue_Push
// and Queue_Pop wrap the ring correctly.
constexpr int kQueueFirstCapacity = 4096;
constexpr u32 kColourBlocked = 0x0000FF;  // red
constexpr u32 kColourFree = 0x008000;     // green

// ---- The search queue ----

void Queue_Clear()
{
    GridQueue& q = g_Motion.queue;
    q.read = q.write = q.count = 0;
}

bool Queue_Push(int cell)
{
    GridQueue& q = g_Motion.queue;
    if (q.count >= q.capacity) {
        // Stops doubling while the doubled capacity would still fit; past that point a push fails
        // instead of overflowing the byte count.
        if (q.capacity > INT_MAX / 2 / (int)sizeof(int)) return false;
        int grown = q.capacity == 0 ? kQueueFirstCapacity : q.capacity * 2;
        auto* items = (int*)MEM_ALLOC((size_t)grown * sizeof(int));
        if (items == nullptr) return false;
        // Unrolled from the read position, so the ring starts at 0.
        for (int i = 0; i < q.count; ++i) items[i] = q.items[(q.read + i) & (q.capacity - 1)];
        MEM_FREE(q.items);
        q.items = items;
        q.capacity = grown;
        q.read = 0;
        q.write = q.count;
    }
    q.items[q.write] = cell;
    // Masking wraps the index: with capacity 4096, write 4095 becomes 0.
    q.write = (q.write + 1) & (q.capacity - 1);
    ++q.count;
    return true;
}

int Queue_Pop()
{
    GridQueue& q = g_Motion.queue;
    // There is no check for an empty queue; callers test count first.
    int cell = q.items[q.read];
    q.read = (q.read + 1) & (q.capacity - 1);
    --q.count;
    return cell;
}

// Division towards zero, 0 for a size of 0; the result saturates to int.
int CellOf(s64 offset, int size)
{
    // For offset -5 and size 16, the result is 0, so points just before the grid's edge fall into
    // cell 0; Inside is what keeps them out of searches.
    if (size == 0) return 0;
    s64 c = offset / size;
    return c > INT_MAX ? INT_MAX : c < INT_MIN ? INT_MIN : (int)c;
}

}  // namespace

// ---- CGrid ----------------------------------------------------------------------------------

CGrid::CGrid(int leftEdge, int topEdge, int h, int v, int cw, int ch)
    : left(leftEdge), top(topEdge), cellWidth(cw), cellHeight(ch)
{
    // The size check stops h times v times sizeof(int) from overflowing int. On failure the cell
    // counts stay 0, so every loop and bounds test treats the grid as empty.
    if (h <= 0 || v <= 0 || (s64)h * v > INT_MAX / (s64)sizeof(int)) return;
    cells = (int*)MEM_ALLOC((size_t)h * (size_t)v * sizeof(int));
    if (cells == nullptr) return;
    hcells = h;
    vcells = v;
    cellCount = h * v;
    ClearAll();
}

CGrid::~CGrid()
{
    MEM_FREE(cells);
}

int CGrid::CellX(int x) const
{
    // The subtraction is done in 64 bits so that far-off x values cannot overflow before the
    // division.
    return CellOf((s64)x - left, cellWidth);
}

int CGrid::CellY(int y) const
{
    return CellOf((s64)y - top, cellHeight);
}

void CGrid::ClearAll()
{
    if (cellCount > 0) std::memset(cells, 0, (size_t)cellCount * sizeof(int));
}

void CGrid::SetCell(int h, int v, int value)
{
    // Writes outside the grid are dropped without any sign.
    if (h >= 0 && h < hcells && v >= 0 && v < vcells) cells[h * vcells + v] = value;
}

int CGrid::GetCell(int h, int v) const
{
    return h >= 0 && h < hcells && v >= 0 && v < vcells ? cells[h * vcells + v] : GRID_CELL_BLOCKED;
}

void CGrid::SetRectangle(int x1, int y1, int x2, int y2, int value)
{
    int h0 = CellX(x1 < x2 ? x1 : x2), h1 = CellX(x1 < x2 ? x2 : x1);
    int v0 = CellY(y1 < y2 ? y1 : y2), v1 = CellY(y1 < y2 ? y2 : y1);
    // After clamping, a rectangle wholly outside the grid leaves h0 greater than h1 or v0 greater
    // than v1, so nothing is written.
    if (h0 < 0) h0 = 0;
    if (v0 < 0) v0 = 0;
    if (h1 > hcells - 1) h1 = hcells - 1;
    if (v1 > vcells - 1) v1 = vcells - 1;
    for (int h = h0; h <= h1; ++h)
        for (int v = v0; v <= v1; ++v) cells[h * vcells + v] = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    instance->UpdateBoundingBox();
    int h0 = CellX(instance->bboxLeft), h1 = CellX(instance->bboxRight);
    int v0 = CellY(instance->bboxTop), v1 = CellY(instance->bboxBottom);
    if (h0 < 0) h0 = 0;
    if (v0 < 0) v0 = 0;
    if (h1 > hcells - 1) h1 = hcells - 1;
    if (v1 > vcells - 1) v1 = vcells - 1;
    for (int h = h0; h <= h1; ++h) {
        for (int v = v0; v <= v1; ++v) {
            // In non-precise mode every touched cell is blocked outright.
            int& cell = cells[h * vcells + v];
            if (!precise) {
                cell = GRID_CELL_BLOCKED;
                continue;
            }
            // Cells that are already blocked skip the costlier shape test.
            if (cell == GRID_CELL_BLOCKED) continue;
            s64 x1 = left + (s64)cellWidth * h, y1 = top + (s64)cellHeight * v;
            // The far corner is one pixel short, so touching the next cell's edge does not block
            // this one.
            s64 x2 = left + (s64)cellWidth * (h + 1) - 1, y2 = top + (s64)cellHeight * (v + 1) - 1;
            if (instance->Collision_Rectangle((float)x1, (float)y1, (float)x2, (float)y2, true))
                cell = GRID_CELL_BLOCKED;
        }
    }
}

bool CGrid::Inside(int x, int y) const
{
    // Half-open bounds: with left 0, width 32 and 10 columns, x = 320 is outside.
    return left <= x && (s64)x < left + (s64)cellWidth * hcells && top <= y &&
           (s64)y < top + (s64)cellHeight * vcells;
}

// Callers only pass cells that are in bounds and open. The push result is not checked.
void CGrid::Visit(int h, int v, int value)
{
    cells[h * vcells + v] = value;
    Queue_Push(h * vcells + v);
}

float CGrid::CentreX(int h) const
{
    // Half the cell size is added with integer division, so a width of 5 puts the centre 2 pixels
    // in.
    return (float)(left + (s64)cellWidth * h + cellWidth / 2);
}

float CGrid::CentreY(int v) const
{
    return (float)(top + (s64)cellHeight * v + cellHeight / 2);
}

bool CGrid::FindPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool allowDiagonal)
{
    if (path == nullptr) return false;
    // Cleared before the early returns, so no entries from an earlier search can remain.
    Queue_Clear();
    if (!Inside(xstart, ystart) || !Inside(xgoal, ygoal)) return false;
    int sh = CellX(xstart), sv = CellY(ystart), gh = CellX(xgoal), gv = CellY(ygoal);
    if (GetCell(sh, sv) == GRID_CELL_BLOCKED || GetCell(gh, gv) == GRID_CELL_BLOCKED) return false;

    // The start gets 1 rather than 0, so that 0 keeps meaning unvisited and free, which is what
    // Open tests.
    Visit(sh, sv, 1);
    bool found = false;
    while (g_Motion.queue.count > 0) {
        int cell = Queue_Pop();
        // Undoes the column-major index: with 10 rows, cell 23 is column 2, row 3.
        int h = cell / vcells, v = cell % vcells;
        if (h == gh && v == gv) {
            found = true;
            break;
        }
        // Each neighbour reached from here is one step further from the start than this cell.
        int next = cells[cell] + 1;
        // Judged before this cell's writes.
        bool l = Open(h - 1, v), r = Open(h + 1, v), u = Open(h, v - 1), d = Open(h, v + 1);
        bool dl = Open(h - 1, v + 1), ul = Open(h - 1, v - 1), dr = Open(h + 1, v + 1), ur = Open(h + 1, v - 1);
        if (l) Visit(h - 1, v, next);
        if (r) Visit(h + 1, v, next);
        if (u) Visit(h, v - 1, next);
        if (d) Visit(h, v + 1, next);
        if (allowDiagonal) {
            // A diagonal step is taken only when both orthogonal cells it passes were open, so
            // routes never cut a blocked corner.
            if (dl && l && d) Visit(h - 1, v + 1, next);
            if (ul && l && u) Visit(h - 1, v - 1, next);
            if (dr && r && d) Visit(h + 1, v + 1, next);
            if (ur && r && u) Visit(h + 1, v - 1, next);
        }
    }

    if (found) {
        // Walked back from the goal through cells one step nearer each.
        std::vector<PathPoint> points;
        points.push_back({(float)xgoal, (float)ygoal, PATH_SPEED_FULL});
        static constexpr int kOrthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        static constexpr int kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        int h = gh, v = gv;
        // The walk moves into a neighbour holding exactly one less, trying orthogonal steps first.
        // For a goal cell holding 4 it passes cells holding 3 and 2 and stops on the start cell,
        // which holds 1.
        while (h != sh || v != sv) {
            int want = cells[h * vcells + v] - 1;
            bool moved = false;
            for (int pass = 0; pass < (allowDiagonal ? 2 : 1) && !moved; ++pass) {
                for (const auto& step : pass == 0 ? kOrthogonal : kDiagonal) {
                    int nh = h + step[0], nv = v + step[1];
                    if (nh >= 0 && nh < hcells && nv >= 0 && nv < vcells && cells[nh * vcells + nv] == want) {
                        h = nh;
                        v = nv;
                        moved = true;
                        break;
                    }
                }
            }
            if (!moved) break;  // cannot happen: every visited cell has a nearer neighbour
            // The start cell's centre is left out because the start point itself is added next.
            if (h != sh || v != sv) points.push_back({CentreX(h), CentreY(v), PATH_SPEED_FULL});
        }
        points.push_back({(float)xstart, (float)ystart, PATH_SPEED_FULL});
        path->Clear();
        path->SetKind(PATH_KIND_STRAIGHT);
        path->SetClosed(false);
        path->SetPoints(points.data(), (int)points.size());
        // Points were collected from the goal back to the start, so reversing them makes the path
        // run from start to goal.
        path->Reverse();
    }
    // This runs whether or not a route was found. Every positive cell becomes free, including
    // positive values written through SetCell, while blocked cells keep -1.
    for (int i = 0; i < cellCount; ++i)
        if (cells[i] > 0) cells[i] = GRID_CELL_FREE;
    return found;
}

void CGrid::Draw() const
{
    for (int h = 0; h < hcells; ++h) {
        for (int v = 0; v < vcells; ++v) {
            // Any value other than -1, including distances left by a search, is drawn as free.
            u32 c = cells[h * vcells + v] == GRID_CELL_BLOCKED ? kColourBlocked : kColourFree;
            float x1 = (float)(left + (s64)cellWidth * h), y1 = (float)(top + (s64)cellHeight * v);
            // Unlike in AddInstance, the far corners sit on the next cell's edge.
            float x2 = (float)(left + (s64)cellWidth * (h + 1)), y2 = (float)(top + (s64)cellHeight * (v + 1));
            GR_Draw_RectangleColour(c, c, c, c, false, x1, y1, x2, y2);
        }
    }
}

bool CGrid::CopyToDsGrid(CDS_Grid* grid) const
{
    // Nothing is written unless both dimensions match exactly.
    if (grid->Width() != hcells || grid->Height() != vcells) return false;
    for (int v = 0; v < vcells; ++v) {
        for (int h = 0; h < hcells; ++h) {
            VMValue value{};
            // Each cell's integer value is stored in the ds_grid as a real number.
            Value_SetReal(&value, cells[h * vcells + v]);
            grid->SetCell(h, v, &value);
        }
    }
    return true;
}

// ---- The grid table -------------------------------------------------------------------------

int Grid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
{
    int slot = 0;
    while (slot < g_Motion.gridCount && g_Motion.grids[slot] != nullptr) ++slot;
    if (slot == g_Motion.gridCount) {
        // Past this slot count the new table's byte size would no longer fit int.
        if (slot == INT_MAX / (int)sizeof(CGrid*)) return -1;
        auto** grids = (CGrid**)MEM_REALLOC(g_Motion.grids, (size_t)(slot + 1) * sizeof(CGrid*));
        if (grids == nullptr) return -1;
        g_Motion.grids = grids;
        // The new slot is set to null before the count grows, so the slot never holds garbage.
        g_Motion.grids[slot] = nullptr;
        g_Motion.gridCount = slot + 1;
    }
    // A grid with invalid counts is still stored, as an empty grid, and its index is returned.
    g_Motion.grids[slot] = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    return slot;
}

CGrid* Grid_Data(int index)
{
    return index >= 0 && index < g_Motion.gridCount ? g_Motion.grids[index] : nullptr;
}

void Grid_Destroy(int index)
{
    if (Grid_Data(index) == nullptr) return;
    delete g_Motion.grids[index];
    // Clearing the slot makes Grid_Data return null for this index and lets Grid_Create reuse it.
    g_Motion.grids[index] = nullptr;
}

GridCopyResult Grid_CopyToDsGrid(int grid, int dsGrid)
{
    const CGrid* source = Grid_Data(grid);
    CDS_Grid* destination = g_DSGrids.Get(dsGrid);
    if (source == nullptr || destination == nullptr) return GridCopyResult::NoGrid;
    return source->CopyToDsGrid(destination) ? GridCopyResult::Copied : GridCopyResult::SizeMismatch;
}

void Grid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int target, bool precise)
{
    if (grid == nullptr) return;
    if (target == VMTARGET_ALL) {
        if (g_Room.current == nullptr) return;
        for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next)
            grid->AddInstance(inst, precise);
    } else if (target == VMTARGET_SELF) {
        if (self != nullptr) grid->AddInstance(self, precise);
    } else if (target == VMTARGET_OTHER) {
        if (other != nullptr) grid->AddInstance(other, precise);
    } else if (target >= INSTANCE_ID_BASE) {
        CInstance* inst = Instance_Find(target);
        if (inst != nullptr && inst->IsUsable()) grid->AddInstance(inst, precise);
    } else if (CObject* o = Object_Data(target)) {
        for (ObjectInstanceNode* node = o->descendants.head; node != nullptr; node = node->next)
            grid->AddInstance(node->instance, precise);
    }
}

void Motion_Reset()
{
    for (int i = 0; i < g_Motion.gridCount; ++i) delete g_Motion.grids[i];
    MEM_FREE(g_Motion.grids);
    MEM_FREE(g_Motion.queue.items);
    // Resetting the whole state also restores the default potential settings and empties the queue
    // record after its items are freed.
    g_Motion = MotionState{};
}
