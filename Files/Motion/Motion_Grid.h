// Motion-planning grids: a regular grid of cells over part of the room,
// each free (0) or blocked (-1), and a breadth-first search for a shortest
// route of cells between two points, written into a path.
//
// Cells are column-major: cell (cx, cy) is at cx × vertical cells + cy.
// Room coordinates map to cells by division truncating towards zero (a
// cell size of 0 maps everything to cell 0). During a search visited cells
// hold their distance plus 1; every such value is 0 again afterwards.
#pragma once

#include "Base/Types.h"

class CDS_Grid;
class CInstance;
class CPath;

constexpr int GRID_CELL_FREE = 0;
constexpr int GRID_CELL_BLOCKED = -1;

class CGrid {
public:
    // All cells free. Counts of 0 or less, or a cell array that cannot be
    // had, make an empty grid on which every operation does nothing.
    CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    void ClearAll();
    // Only inside the grid.
    void SetCell(int h, int v, int value);
    // -1 outside the grid.
    int GetCell(int h, int v) const;
    // Every cell the rectangle (room coordinates, either corner order)
    // touches, clamped into the grid.
    void SetRectangle(int x1, int y1, int x2, int y2, int value);
    // Blocks the cells under the instance's box; precise: only those whose
    // rectangle the instance's shape touches.
    void AddInstance(CInstance* instance, bool precise);
    // The shortest route (every move costs 1; diagonal moves only past two
    // open orthogonal neighbours) from the start's cell to the goal's: the
    // path becomes straight and open, from the start point through the
    // centres of the cells between to the goal point. False (path
    // unchanged) without a path, for a start or goal outside the grid or on
    // a blocked cell, or an unreachable goal.
    bool FindPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool allowDiagonal);
    // Every cell as a filled rectangle, red when blocked, green when free.
    void Draw() const;
    // Cell (column, row) of the ds_grid becomes the cell's value; false
    // (nothing copied) when its size differs.
    bool CopyToDsGrid(CDS_Grid* grid) const;

    int Left() const { return left; }
    int Top() const { return top; }
    int HCells() const { return hcells; }
    int VCells() const { return vcells; }

private:
    int CellX(int x) const;
    int CellY(int y) const;
    bool Inside(int x, int y) const;
    bool Open(int h, int v) const { return h >= 0 && h < hcells && v >= 0 && v < vcells && cells[h * vcells + v] == 0; }
    void Visit(int h, int v, int value);
    float CentreX(int h) const;
    float CentreY(int v) const;

    int left, top;
    int cellWidth, cellHeight;
    int hcells = 0, vcells = 0;
    int* cells = nullptr;  // manager block
    int cellCount = 0;
};

// ---- The grid table ----

// A new grid in the first empty slot (the table grows by one when there is
// none); its index, -1 when no memory is left.
int Grid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
// Null for a negative index, one past the table or an empty slot.
CGrid* Grid_Data(int index);
// Destroys the grid; its slot becomes empty.
void Grid_Destroy(int index);

enum class GridCopyResult { Copied, NoGrid, SizeMismatch };
// mp_grid_to_ds_grid: both must exist and the sizes agree.
GridCopyResult Grid_CopyToDsGrid(int grid, int dsGrid);

// mp_grid_add_instances: target -3 every instance of the current room's
// active list, -1 self, -2 other, an id its instance (only when neither
// deleted nor deactivated), else the object's inclusive instance list.
void Grid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int target, bool precise);
