// The two-dimensional array behind the ds_grid built-ins.
//
// Layout: width × height values in one manager block, row by row: cell (x, y)
// is element x + y * width. The block is null while width or height is 0 (a
// grid may be 3 × 0). A new or resized grid's cells are real 0.
//
// Regions run from min to max of the two corners in each direction, both ends
// included, clipped to the grid. Disks take the cells (x, y) with
// (x - xm)² + (y - ym)² <= r² among the columns floor(xm - r) .. ceil(xm + r)
// and the rows floor(ym - r) .. ceil(ym + r). Both are visited column by
// column (x outer, y inner), which decides the first match of a search and
// which of equal cells a minimum or maximum keeps.
//
// Cells are stored with the container copy (DSValue_Copy); the cell
// operations are DSValue_Op (1 set, 2 add, 3 multiply).
//
// Text: int32 601, int32 width, int32 height, then the values column by
// column (x outer, y inner).
#pragma once

#include "Code/VMValue.h"

// A rectangle of cells, ends included; empty when x0 > x1 or y0 > y1.
struct DSGridRect {
    int x0, y0, x1, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The most cells a grid holds: they are one manager block, whose size is an
// int.
constexpr s64 kDSGridMaxCells = 0x7FFFFFFF / (s64)sizeof(VMValue);

// A grid whose cells cannot have their block (more than kDSGridMaxCells, or
// memory out) is refused: the runtime error "<built-in>: no memory for a grid
// of W x H cells" (not fatal) is reported and the grid is left as it was.
class CDS_Grid {
public:
    // Negative sizes count as 0; a refused size gives 0 × 0.
    CDS_Grid(int width, int height);
    ~CDS_Grid() { FreeCells(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    bool Contains(int x, int y) const { return x >= 0 && x < m_Width && y >= 0 && y < m_Height; }
    // Only for cells inside the grid.
    VMValue* Cell(int x, int y) { return &m_Cells[x + (s64)y * m_Width]; }
    const VMValue* Cell(int x, int y) const { return &m_Cells[x + (s64)y * m_Width]; }

    // Every cell released and set to real 0 at the new size; false when
    // refused.
    bool Resize(int width, int height);
    // Cells inside both the old and the new size keep their values; the
    // others are real 0. False when refused.
    bool ResizeKeep(int width, int height);
    // Releases every cell and the block; 0 × 0.
    void FreeCells();
    // Same size as source, every cell a copy of source's (itself: nothing;
    // a refused size: nothing).
    void Assign(const CDS_Grid& source);
    // Only for cells inside the grid.
    void SetCell(int x, int y, const VMValue* value);
    void Clear(const VMValue* value);

    // DSValue_Op on one cell; outside the grid the error console gets
    // "Grid <handle>, index out of bounds writing [x,y] - size is [w,h]" and
    // nothing changes. False when outside.
    bool ApplyAt(int handle, int op, int x, int y, const VMValue* value);
    void ApplyRegion(int op, int x1, int y1, int x2, int y2, const VMValue* value);
    void ApplyDisk(int op, double xm, double ym, double r, const VMValue* value);
    // DSValue_Op(op, destination cell, source cell) for the region of
    // source, its clipped top-left corner placed at (xpos, ypos); cells
    // falling outside this grid are skipped. The visiting direction makes a
    // copy within one grid read every source cell before it is written.
    void ApplyGridRegion(int op, const CDS_Grid& source, int x1, int y1, int x2, int y2, int xpos, int ypos);

    // Statistics: the sum and mean of the real cells (0 when none); the
    // minimum and maximum into out (released first): the first visited cell,
    // replaced only by a later cell of the same whole kind word that is
    // smaller or larger (reals by value, texts byte-wise); real 0 when empty.
    double GetSum(int x1, int y1, int x2, int y2) const;
    double GetMean(int x1, int y1, int x2, int y2) const;
    void GetMin(VMValue* out, int x1, int y1, int x2, int y2) const;
    void GetMax(VMValue* out, int x1, int y1, int x2, int y2) const;
    double GetDiskSum(double xm, double ym, double r) const;
    double GetDiskMean(double xm, double ym, double r) const;
    void GetDiskMin(VMValue* out, double xm, double ym, double r) const;
    void GetDiskMax(VMValue* out, double xm, double ym, double r) const;

    // Searches: the first visited cell that matches (DSValue_Match). False,
    // with *x and *y -1, when none does.
    bool FindInRegion(const VMValue* value, int x1, int y1, int x2, int y2, int* x, int* y) const;
    bool FindInDisk(const VMValue* value, double xm, double ym, double r, int* x, int* y) const;

    // width × height × 8 exchanges of two cells drawn with Random_Int
    // (x1, x2, y1, y2 in that order).
    void Shuffle();
    // Orders the rows by their cell in column, ascending for sign 1 and
    // descending for -1; rows move whole. Ascending puts non-reals first
    // (ordered by kind, texts byte-wise with a missing text first), then the
    // reals by value (NaN before every other real). Nothing for a column
    // outside the grid.
    void Sort(int column, int sign);

    void WriteToString(char** out) const;
    // False, with the grid unchanged, for a wrong marker, a text that ends
    // too soon or holds a size its values cannot fill, or a refused size.
    bool ReadFromString(const char* text, bool legacy);

    DSGridRect Region(int x1, int y1, int x2, int y2) const;

private:
    void FreeValues();

    VMValue* m_Cells = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

// The grid table: a new grid of that size (negative sizes count as 0), its
// handle (-1 when its size was refused or memory ran out).
int DSGrid_Create(int width, int height);
// The remote debugger's view of the grid table.
CDS_Grid** DSGrid_GetPool(int* count);
// False for a bad handle or a cell outside the grid; else the cell becomes a
// copy of value.
bool DSGrid_SetCell(int handle, int x, int y, const VMValue* value);
