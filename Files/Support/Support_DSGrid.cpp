#include "Support/Support_DSGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/Random.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Support/Support_DS.h"
#include "Support/Support_Stream.h"

namespace {

// Cells of a w × h grid (sizes not negative) as a byte count; -1 when no
// block is that big.
s64 BlockBytes(int width, int height)
{
    s64 cells = (s64)width * height;
    return cells > kDSGridMaxCells ? -1 : cells * (s64)sizeof(VMValue);
}

// A grid of that size cannot have its block: the report names the built-in
// and the size, and the caller changes nothing.
void ReportNoBlock(int width, int height)
{
    const char* name = RuntimeError_BuiltinName();
    char text[160];
    std::snprintf(text, sizeof text, "%s: no memory for a grid of %d x %d cells", *name != '\0' ? name : "ds_grid",
                  width, height);
    ReportRuntimeError(text, false);
}

// A cleared block for a w × h grid that has cells; null (after the report)
// when it cannot be had.
VMValue* NewBlock(int width, int height)
{
    s64 bytes = BlockBytes(width, height);
    VMValue* block = bytes > 0 ? (VMValue*)MEM_ALLOC(bytes) : nullptr;
    if (block == nullptr) ReportNoBlock(width, height);
    return block;
}

// A real as an int, saturated; NaN gives INT_MIN.
int Saturate(double d)
{
    if (!(d > (double)INT_MIN)) return INT_MIN;
    if (d >= (double)INT_MAX) return INT_MAX;
    return (int)d;
}

// The cells of a disk in visiting order; visit(x, y) returns false to stop.
template <class Visit>
void VisitDisk(int width, int height, double xm, double ym, double r, Visit visit)
{
    int x0 = std::max(0, Saturate(std::floor(xm - r)));
    int x1 = std::min(width - 1, Saturate(std::ceil(xm + r)));
    int y0 = std::max(0, Saturate(std::floor(ym - r)));
    int y1 = std::min(height - 1, Saturate(std::ceil(ym + r)));
    if (x0 > x1 || y0 > y1) return;
    double r2 = r * r;
    for (int x = x0; x <= x1; ++x) {
        double dx = x - xm;
        for (int y = y0; y <= y1; ++y) {
            double dy = y - ym;
            if (dx * dx + dy * dy <= r2 && !visit(x, y)) return;
        }
    }
}

template <class Visit>
void VisitRect(const DSGridRect& rect, Visit visit)
{
    // A grid of no rows may have two billion columns: never walk them.
    if (rect.Empty()) return;
    for (int x = rect.x0; x <= rect.x1; ++x)
        for (int y = rect.y0; y <= rect.y1; ++y)
            if (!visit(x, y)) return;
}

// Byte-wise text order; a missing text reads as empty.
int TextCompare(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

// Whether cell replaces the candidate of a minimum (max false) or maximum.
bool Replaces(const VMValue* cell, const VMValue* candidate, bool max)
{
    if (cell->kind != candidate->kind) return false;
    if (cell->kind == VALUE_REAL) return max ? cell->real > candidate->real : cell->real < candidate->real;
    if (cell->kind == VALUE_STRING) {
        int c = TextCompare(cell->str, candidate->str);
        return max ? c > 0 : c < 0;
    }
    return false;
}

// The row order of Sort: non-reals first (by kind word; texts byte-wise, a
// missing text first), then reals (NaN first, then by value).
int SortCompare(const VMValue* a, const VMValue* b)
{
    bool ar = a->kind == VALUE_REAL;
    bool br = b->kind == VALUE_REAL;
    if (ar && br) {
        bool an = std::isnan(a->real);
        bool bn = std::isnan(b->real);
        if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
        return a->real < b->real ? -1 : (a->real > b->real ? 1 : 0);
    }
    if (ar != br) return ar ? 1 : -1;
    if (a->kind != b->kind) return a->kind < b->kind ? -1 : 1;
    if (a->kind != VALUE_STRING) return 0;
    if (a->str == nullptr || b->str == nullptr) {
        if (a->str == b->str) return 0;
        return a->str == nullptr ? -1 : 1;
    }
    int c = std::strcmp(a->str, b->str);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

CDS_Grid::CDS_Grid(int width, int height)
{
    Resize(width, height);
}

bool CDS_Grid::Resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    s64 bytes = BlockBytes(width, height);
    // A larger old block is kept, cleared once its values are released.
    bool reuse = bytes > 0 && bytes <= MemoryManager::GetSize(m_Cells);
    VMValue* block = nullptr;
    if (!reuse && bytes != 0 && (block = NewBlock(width, height)) == nullptr) return false;
    FreeValues();
    if (reuse) {
        std::memset((void*)m_Cells, 0, (size_t)bytes);
        block = m_Cells;
    } else {
        MEM_FREE(m_Cells);
    }
    m_Cells = block;
    m_Width = width;
    m_Height = height;
    return true;
}

bool CDS_Grid::ResizeKeep(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    VMValue* block = nullptr;
    if (BlockBytes(width, height) != 0 && (block = NewBlock(width, height)) == nullptr) return false;
    int keepW = std::min(width, m_Width);
    int keepH = std::min(height, m_Height);
    // Kept values move; the rest of the old cells are released.
    for (int y = 0; y < m_Height && m_Width > 0; ++y) {
        for (int x = 0; x < m_Width; ++x) {
            VMValue* old = Cell(x, y);
            if (x < keepW && y < keepH) Value_Move(&block[x + (s64)y * width], old);
            else Value_Free(old);
        }
    }
    MEM_FREE(m_Cells);
    m_Cells = block;
    m_Width = width;
    m_Height = height;
    return true;
}

void CDS_Grid::FreeValues()
{
    s64 n = (s64)m_Width * m_Height;
    for (s64 i = 0; i < n; ++i) Value_Free(&m_Cells[i]);
}

void CDS_Grid::FreeCells()
{
    FreeValues();
    MEM_FREE(m_Cells);
    m_Cells = nullptr;
    m_Width = m_Height = 0;
}

void CDS_Grid::Assign(const CDS_Grid& source)
{
    if (&source == this || !Resize(source.m_Width, source.m_Height)) return;
    s64 n = (s64)m_Width * m_Height;
    for (s64 i = 0; i < n; ++i) DSValue_Copy(&m_Cells[i], &source.m_Cells[i]);
}

void CDS_Grid::SetCell(int x, int y, const VMValue* value)
{
    DSValue_Copy(Cell(x, y), value);
}

void CDS_Grid::Clear(const VMValue* value)
{
    s64 n = (s64)m_Width * m_Height;
    for (s64 i = 0; i < n; ++i) DSValue_Copy(&m_Cells[i], value);
}

bool CDS_Grid::ApplyAt(int handle, int op, int x, int y, const VMValue* value)
{
    if (!Contains(x, y)) {
        ErrorConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y,
                             m_Width, m_Height);
        return false;
    }
    DSValue_Op(op, Cell(x, y), value);
    return true;
}

DSGridRect CDS_Grid::Region(int x1, int y1, int x2, int y2) const
{
    DSGridRect r;
    r.x0 = std::max(0, std::min(x1, x2));
    r.x1 = std::min(m_Width - 1, std::max(x1, x2));
    r.y0 = std::max(0, std::min(y1, y2));
    r.y1 = std::min(m_Height - 1, std::max(y1, y2));
    return r;
}

void CDS_Grid::ApplyRegion(int op, int x1, int y1, int x2, int y2, const VMValue* value)
{
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) {
        DSValue_Op(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::ApplyDisk(int op, double xm, double ym, double r, const VMValue* value)
{
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) {
        DSValue_Op(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::ApplyGridRegion(int op, const CDS_Grid& source, int x1, int y1, int x2, int y2, int xpos, int ypos)
{
    DSGridRect src = source.Region(x1, y1, x2, y2);
    if (src.Empty()) return;
    // Destination = source + offset; clip the source range to the cells
    // whose destination lies inside this grid.
    s64 dx = (s64)xpos - src.x0;
    s64 dy = (s64)ypos - src.y0;
    s64 cx0 = std::max<s64>(src.x0, -dx), cx1 = std::min<s64>(src.x1, (s64)m_Width - 1 - dx);
    s64 cy0 = std::max<s64>(src.y0, -dy), cy1 = std::min<s64>(src.y1, (s64)m_Height - 1 - dy);
    if (cx0 > cx1 || cy0 > cy1) return;
    // What is left lies inside the source, so within the int range.
    int sx0 = (int)cx0, sx1 = (int)cx1, sy0 = (int)cy0, sy1 = (int)cy1;
    // Walk away from the direction of the move, so that within one grid no
    // cell is written before it has been read.
    int xstep = dx > 0 ? -1 : 1;
    int ystep = dy > 0 ? -1 : 1;
    int xa = xstep > 0 ? sx0 : sx1, xb = xstep > 0 ? sx1 : sx0;
    int ya = ystep > 0 ? sy0 : sy1, yb = ystep > 0 ? sy1 : sy0;
    for (int x = xa;; x += xstep) {
        for (int y = ya;; y += ystep) {
            DSValue_Op(op, Cell((int)(x + dx), (int)(y + dy)), source.Cell(x, y));
            if (y == yb) break;
        }
        if (x == xb) break;
    }
}

// ---------------------------------------------------------------------------
// Statistics

namespace {

// Totals the real cells visited; other kinds are left out.
struct RealTotal {
    double sum = 0;
    s64 count = 0;
    bool operator()(const VMValue* cell)
    {
        if (cell->kind == VALUE_REAL) {
            sum += cell->real;
            ++count;
        }
        return true;
    }
    double Mean() const { return count > 0 ? sum / (double)count : 0.0; }
};

}  // namespace

double CDS_Grid::GetSum(int x1, int y1, int x2, int y2) const
{
    RealTotal t;
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) { return t(Cell(x, y)); });
    return t.sum;
}

double CDS_Grid::GetMean(int x1, int y1, int x2, int y2) const
{
    RealTotal t;
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) { return t(Cell(x, y)); });
    return t.Mean();
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const
{
    RealTotal t;
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) { return t(Cell(x, y)); });
    return t.sum;
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const
{
    RealTotal t;
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) { return t(Cell(x, y)); });
    return t.Mean();
}

namespace {

// Keeps the candidate of a minimum or maximum while cells are visited.
struct Extreme {
    const VMValue* candidate = nullptr;
    bool max;
    explicit Extreme(bool m) : max(m) {}
    bool operator()(const VMValue* cell)
    {
        if (candidate == nullptr || Replaces(cell, candidate, max)) candidate = cell;
        return true;
    }
    void Result(VMValue* out) const
    {
        if (candidate != nullptr) DSValue_Copy(out, candidate);
        else Value_SetReal(out, 0);
    }
};

}  // namespace

void CDS_Grid::GetMin(VMValue* out, int x1, int y1, int x2, int y2) const
{
    Extreme e(false);
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) { return e(Cell(x, y)); });
    e.Result(out);
}

void CDS_Grid::GetMax(VMValue* out, int x1, int y1, int x2, int y2) const
{
    Extreme e(true);
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) { return e(Cell(x, y)); });
    e.Result(out);
}

void CDS_Grid::GetDiskMin(VMValue* out, double xm, double ym, double r) const
{
    Extreme e(false);
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) { return e(Cell(x, y)); });
    e.Result(out);
}

void CDS_Grid::GetDiskMax(VMValue* out, double xm, double ym, double r) const
{
    Extreme e(true);
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) { return e(Cell(x, y)); });
    e.Result(out);
}

// ---------------------------------------------------------------------------
// Searches

bool CDS_Grid::FindInRegion(const VMValue* value, int x1, int y1, int x2, int y2, int* fx, int* fy) const
{
    *fx = *fy = -1;
    VisitRect(Region(x1, y1, x2, y2), [&](int x, int y) {
        if (!DSValue_Match(Cell(x, y), value)) return true;
        *fx = x;
        *fy = y;
        return false;
    });
    return *fx >= 0;
}

bool CDS_Grid::FindInDisk(const VMValue* value, double xm, double ym, double r, int* fx, int* fy) const
{
    *fx = *fy = -1;
    VisitDisk(m_Width, m_Height, xm, ym, r, [&](int x, int y) {
        if (!DSValue_Match(Cell(x, y), value)) return true;
        *fx = x;
        *fy = y;
        return false;
    });
    return *fx >= 0;
}

// ---------------------------------------------------------------------------
// Shuffle and sort

void CDS_Grid::Shuffle()
{
    s64 rounds = (s64)m_Width * m_Height * 8;
    for (s64 k = 0; k < rounds; ++k) {
        int x1 = (int)Random_Int(m_Width);
        int x2 = (int)Random_Int(m_Width);
        int y1 = (int)Random_Int(m_Height);
        int y2 = (int)Random_Int(m_Height);
        if (x1 == x2 && y1 == y2) continue;
        VMValue t = *Cell(x1, y1);
        *Cell(x1, y1) = *Cell(x2, y2);
        *Cell(x2, y2) = t;
    }
}

void CDS_Grid::Sort(int column, int sign)
{
    if (column < 0 || column >= m_Width || m_Height < 2) return;
    int* order = (int*)MEM_ALLOC_RAW((s64)m_Height * sizeof(int));
    VMValue* block = (VMValue*)MEM_ALLOC_RAW(BlockBytes(m_Width, m_Height));
    if (order == nullptr || block == nullptr) {
        MEM_FREE(order);
        MEM_FREE(block);
        return;
    }
    for (int i = 0; i < m_Height; ++i) order[i] = i;
    std::sort(order, order + m_Height,
              [&](int a, int b) { return sign * SortCompare(Cell(column, a), Cell(column, b)) < 0; });
    // Rows move whole: their values change places, nothing is copied.
    size_t rowBytes = (size_t)m_Width * sizeof(VMValue);
    for (int i = 0; i < m_Height; ++i)
        std::memcpy((void*)&block[(s64)i * m_Width], (const void*)Cell(0, order[i]), rowBytes);
    MEM_FREE(m_Cells);
    m_Cells = block;
    MEM_FREE(order);
}

// ---------------------------------------------------------------------------
// Text

void CDS_Grid::WriteToString(char** out) const
{
    CStream s;
    s.WriteInteger(DS_TEXT_GRID);
    s.WriteInteger(m_Width);
    s.WriteInteger(m_Height);
    // Column by column, cell by cell: a grid without cells takes no time
    // whatever its other side.
    s64 cells = (s64)m_Width * m_Height;
    for (s64 i = 0; i < cells; ++i) DSValue_Write(&s, Cell((int)(i / m_Height), (int)(i % m_Height)));
    *out = DSStream_Text(&s);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    s32 width, height;
    DSValueBlock cells;
    bool read = DSText_Read(text, DS_TEXT_GRID, legacy, [&](CStream* s, bool legacyForm) {
        cells.Reset();
        if (!DSStream_ReadInt(s, &width) || !DSStream_ReadInt(s, &height)) return false;
        if (width < 0 || height < 0) return false;
        // Every value takes at least its 4-byte kind word.
        s64 n = (s64)width * height;
        if (n > DSStream_Remaining(s) / 4) return false;
        // The values go straight into the new block; the text runs column by
        // column, cell by cell.
        if (n > 0 && (cells.items = NewBlock(width, height)) == nullptr) return false;
        cells.count = (int)n;
        for (s64 i = 0; i < n; ++i)
            if (!DSValue_Read(&cells.items[i % height * width + i / height], s, legacyForm)) return false;
        return true;
    });
    if (!read) return false;
    FreeCells();
    m_Cells = cells.Release();
    m_Width = width;
    m_Height = height;
    return true;
}

// ---------------------------------------------------------------------------
// Table

int DSGrid_Create(int width, int height)
{
    CDS_Grid* grid = new CDS_Grid(0, 0);
    if (!grid->Resize(width, height)) {
        delete grid;
        return -1;
    }
    int h = g_DSGrids.Add(grid);
    if (h < 0) delete grid;
    return h;
}

CDS_Grid** DSGrid_GetPool(int* count)
{
    *count = g_DSGrids.count;
    return g_DSGrids.items;
}

bool DSGrid_SetCell(int handle, int x, int y, const VMValue* value)
{
    CDS_Grid* grid = g_DSGrids.Get(handle);
    if (grid == nullptr || !grid->Contains(x, y)) return false;
    grid->SetCell(x, y, value);
    return true;
}
