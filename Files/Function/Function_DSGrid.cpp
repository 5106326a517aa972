// The ds_grid built-ins: handles and coordinates are rounded to the nearest
// integer (ties to even); disk centres and radii stay reals. A bad handle
// reports the one data-structure message and does nothing else (except in
// the unchecked accessors, which report nothing). Results are real 0 unless
// set.
#include "Function/Function_DSGrid.h"

#include "Code/Builtin.h"
#include "Code/RuntimeError.h"
#include "Function/Function_DSArgs.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"

using namespace dsargs;

namespace {

// Gives every grid built-in the runner's built-in signature; the two instance parameters are left
// unnamed because no grid built-in reads them.
#define GRID_BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

// The grid of handle argument i (its handle in *handle), or null after the
// bad-handle report.
CDS_Grid* FindGrid(const VMValue* args, int i = 0, int* handle = nullptr)
{
    // Rounds ties to even, so handle 2.5 looks up grid 2 and 3.5 looks up grid 4; a non-number or
    // a value outside the int range becomes -1 before the lookup.
    int h = RoundArg(args, i);
    CDS_Grid* grid = g_DSGrids.Get(h);
    if (grid == nullptr) BadHandle();
    // The rounded handle is written out even when the lookup failed.
    if (handle != nullptr) *handle = h;
    return grid;
}

// False when the handle names no grid.
bool ApplyAt(const VMValue* args, int op)
{
    // Argument layout is handle, x, y, value; op is 1 for set, 2 for add and 3 for multiply, as
    // the callers below pass it.
    int handle;
    CDS_Grid* grid = FindGrid(args, 0, &handle);
    if (grid == nullptr) return false;
    // The grid also receives its own handle from the caller.
    grid->ApplyAt(handle, op, CoordArg(args, 1), CoordArg(args, 2), &args[3]);
    return true;
}

// Same ops as ApplyAt over a rectangle: handle, then x1, y1, x2, y2 as rounded coordinates, then
// the value at index 5.
void ApplyRegion(const VMValue* args, int op)
{
    if (CDS_Grid* grid = FindGrid(args))
        grid->ApplyRegion(op, CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), &args[5]);
}

// The centre and radius are passed unrounded, so a non-number argument reaches the grid as NaN;
// the value is at index 4.
void ApplyDisk(const VMValue* args, int op)
{
    if (CDS_Grid* grid = FindGrid(args))
        grid->ApplyDisk(op, NumberOf(&args[1]), NumberOf(&args[2]), NumberOf(&args[3]), &args[4]);
}

void ApplyGridRegion(const VMValue* args, int op)
{
    // The destination is looked up first; if it is bad, the source is never looked up, so one call
    // reports the bad handle at most once.
    CDS_Grid* dest = FindGrid(args, 0);
    if (dest == nullptr) return;
    CDS_Grid* source = FindGrid(args, 1);
    if (source == nullptr) return;
    // The six coordinates at indices 2 to 7 are rounded and passed in argument order.
    dest->ApplyGridRegion(op, *source, CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), CoordArg(args, 5),
                          CoordArg(args, 6), CoordArg(args, 7));
}

enum Statistic { kSum, kMean, kMin, kMax };

// Sum and mean come back as doubles and are stored as reals; min and max are written by the grid
// straight into result. On a bad handle, result is left as the caller set it.
void RegionStatistic(VMValue* result, const VMValue* args, Statistic what)
{
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    int x1 = CoordArg(args, 1), y1 = CoordArg(args, 2), x2 = CoordArg(args, 3), y2 = CoordArg(args, 4);
    switch (what) {
    case kSum: Value_SetReal(result, grid->GetSum(x1, y1, x2, y2)); break;
    case kMean: Value_SetReal(result, grid->GetMean(x1, y1, x2, y2)); break;
    case kMin: grid->GetMin(result, x1, y1, x2, y2); break;
    case kMax: grid->GetMax(result, x1, y1, x2, y2); break;
    }
}

// The disk form of RegionStatistic: centre x, centre y and radius are read as raw numbers, not
// rounded.
void DiskStatistic(VMValue* result, const VMValue* args, Statistic what)
{
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    double xm = NumberOf(&args[1]), ym = NumberOf(&args[2]), r = NumberOf(&args[3]);
    switch (what) {
    case kSum: Value_SetReal(result, grid->GetDiskSum(xm, ym, r)); break;
    case kMean: Value_SetReal(result, grid->GetDiskMean(xm, ym, r)); break;
    case kMin: grid->GetDiskMin(result, xm, ym, r); break;
    case kMax: grid->GetDiskMax(result, xm, ym, r); break;
    }
}

enum Search { kExists, kX, kY };

// kExists stores 1 or 0; kX and kY store the coordinate as a real.
void SearchResult(VMValue* result, bool found, int x, int y, Search what)
{
    switch (what) {
    case kExists: Value_SetReal(result, found ? 1.0 : 0.0); break;
    case kX: Value_SetReal(result, x); break;
    case kY: Value_SetReal(result, y); break;
    }
}

void RegionSearch(VMValue* result, const VMValue* args, Search what)
{
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    int x, y;
    // The value searched for is at index 5, after the four corner coordinates.
    bool found = grid->FindInRegion(&args[5], CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3),
                                    CoordArg(args, 4), &x, &y);
    SearchResult(result, found, x, y, what);
}

void DiskSearch(VMValue* result, const VMValue* args, Search what)
{
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    int x, y;
    // The value searched for is at index 4, after centre x, centre y and radius.
    bool found = grid->FindInDisk(&args[4], NumberOf(&args[1]), NumberOf(&args[2]), NumberOf(&args[3]), &x, &y);
    SearchResult(result, found, x, y, what);
}

}  // namespace

GRID_BUILTIN(F_DsGridCreate)
{
    (void)argc;
    // Width and height are rounded and saturated, so 3.5 gives 4 and NaN gives INT_MIN; the new
    // handle is returned as a real.
    Value_SetReal(result, DSGrid_Create(CoordArg(args, 0), CoordArg(args, 1)));
}

GRID_BUILTIN(F_DsGridDestroy)
{
    (void)result;
    (void)argc;
    // Take removes the grid from the table before it is deleted; with a bad handle it gives null,
    // the report is made, and deleting null does nothing.
    CDS_Grid* grid = g_DSGrids.Take(RoundArg(args, 0));
    if (grid == nullptr) BadHandle();
    delete grid;
}

GRID_BUILTIN(F_DsGridCopy)
{
    (void)result;
    (void)argc;
    CDS_Grid* dest = FindGrid(args, 0);
    if (dest == nullptr) return;
    // Assign copies the source grid into the destination only when both handles are valid.
    if (CDS_Grid* source = FindGrid(args, 1)) dest->Assign(*source);
}

GRID_BUILTIN(F_DsGridResize)
{
    (void)result;
    (void)argc;
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    double w = NumberOf(&args[1]);
    double h = NumberOf(&args[2]);
    // The check runs on the unrounded numbers, so NaN and any value not above zero are refused
    // with the message, and the grid keeps its size.
    if (!(w > 0) || !(h > 0)) {
        RuntimeError("%s", "Error: Can not resize a grid with a dimension of 0\n");
        return;
    }
    grid->ResizeKeep(CoordArg(args, 1), CoordArg(args, 2));
}

GRID_BUILTIN(F_DsGridWidth)
{
    (void)argc;
    if (CDS_Grid* grid = FindGrid(args)) Value_SetReal(result, grid->Width());
}

GRID_BUILTIN(F_DsGridHeight)
{
    (void)argc;
    if (CDS_Grid* grid = FindGrid(args)) Value_SetReal(result, grid->Height());
}

GRID_BUILTIN(F_DsGridClear)
{
    (void)result;
    (void)argc;
    // The fill value is at index 1.
    if (CDS_Grid* grid = FindGrid(args)) grid->Clear(&args[1]);
}

GRID_BUILTIN(F_DsGridSet)
{
    (void)result;
    (void)argc;
    ApplyAt(args, 1);
}

GRID_BUILTIN(F_DsGridSetPre)
{
    (void)argc;
    // On success the result is a copy of the value that was set; on a bad handle it stays
    // untouched.
    if (ApplyAt(args, 1)) DSValue_Copy(result, &args[3]);
}

GRID_BUILTIN(F_DsGridSetPost)
{
    (void)argc;
    int handle;
    CDS_Grid* grid = FindGrid(args, 0, &handle);
    if (grid == nullptr) return;
    int x = CoordArg(args, 1), y = CoordArg(args, 2);
    // The old cell is copied before the write, so the result holds the previous contents; for a
    // cell outside the grid the result is untouched, but ApplyAt is still called with those
    // coordinates.
    if (grid->Contains(x, y)) DSValue_Copy(result, grid->Cell(x, y));
    grid->ApplyAt(handle, 1, x, y, &args[3]);
}

GRID_BUILTIN(F_DsGridAdd)
{
    (void)result;
    (void)argc;
    ApplyAt(args, 2);
}

GRID_BUILTIN(F_DsGridMultiply)
{
    (void)result;
    (void)argc;
    ApplyAt(args, 3);
}

GRID_BUILTIN(F_DsGridSetRegion)
{
    (void)result;
    (void)argc;
    // Set, add and multiply over a rectangle use ops 1, 2 and 3, as with single cells.
    ApplyRegion(args, 1);
}

GRID_BUILTIN(F_DsGridAddRegion)
{
    (void)result;
    (void)argc;
    ApplyRegion(args, 2);
}

GRID_BUILTIN(F_DsGridMultiplyRegion)
{
    (void)result;
    (void)argc;
    ApplyRegion(args, 3);
}

GRID_BUILTIN(F_DsGridSetDisk)
{
    (void)result;
    (void)argc;
    // The disk forms use the same op numbers 1, 2 and 3.
    ApplyDisk(args, 1);
}

GRID_BUILTIN(F_DsGridAddDisk)
{
    (void)result;
    (void)argc;
    ApplyDisk(args, 2);
}

GRID_BUILTIN(F_DsGridMultiplyDisk)
{
    (void)result;
    (void)argc;
    ApplyDisk(args, 3);
}

GRID_BUILTIN(F_DsGridSetGridRegion)
{
    (void)result;
    (void)argc;
    // Grid-to-grid region copies use ops 1, 2 and 3, with the destination handle first and the
    // source handle second.
    ApplyGridRegion(args, 1);
}

GRID_BUILTIN(F_DsGridAddGridRegion)
{
    (void)result;
    (void)argc;
    ApplyGridRegion(args, 2);
}

GRID_BUILTIN(F_DsGridMultiplyGridRegion)
{
    (void)result;
    (void)argc;
    ApplyGridRegion(args, 3);
}

GRID_BUILTIN(F_DsGridGet)
{
    (void)argc;
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    int x = CoordArg(args, 1), y = CoordArg(args, 2);
    // A cell outside the grid copies nothing and reports nothing here.
    if (grid->Contains(x, y)) DSValue_Copy(result, grid->Cell(x, y));
}

GRID_BUILTIN(F_DsGridSetUnchecked)
{
    (void)result;
    (void)argc;
    // The table is read directly rather than through FindGrid, so a bad handle makes no report;
    // SetCell is used in place of ApplyAt.
    CDS_Grid* grid = g_DSGrids.Get(RoundArg(args, 0));
    int x = CoordArg(args, 1), y = CoordArg(args, 2);
    if (grid != nullptr && grid->Contains(x, y)) grid->SetCell(x, y, &args[3]);
}

GRID_BUILTIN(F_DsGridGetUnchecked)
{
    (void)argc;
    // Like F_DsGridGet, but a bad handle gives no report and leaves the result as it was.
    CDS_Grid* grid = g_DSGrids.Get(RoundArg(args, 0));
    int x = CoordArg(args, 1), y = CoordArg(args, 2);
    if (grid != nullptr && grid->Contains(x, y)) DSValue_Copy(result, grid->Cell(x, y));
}

GRID_BUILTIN(F_DsGridGetSum)
{
    (void)argc;
    // Rectangle statistics take handle, x1, y1, x2, y2.
    RegionStatistic(result, args, kSum);
}

GRID_BUILTIN(F_DsGridGetMax)
{
    (void)argc;
    RegionStatistic(result, args, kMax);
}

GRID_BUILTIN(F_DsGridGetMin)
{
    (void)argc;
    RegionStatistic(result, args, kMin);
}

GRID_BUILTIN(F_DsGridGetMean)
{
    (void)argc;
    RegionStatistic(result, args, kMean);
}

GRID_BUILTIN(F_DsGridGetDiskSum)
{
    (void)argc;
    // Disk statistics take handle, centre x, centre y and radius.
    DiskStatistic(result, args, kSum);
}

GRID_BUILTIN(F_DsGridGetDiskMax)
{
    (void)argc;
    DiskStatistic(result, args, kMax);
}

GRID_BUILTIN(F_DsGridGetDiskMin)
{
    (void)argc;
    DiskStatistic(result, args, kMin);
}

GRID_BUILTIN(F_DsGridGetDiskMean)
{
    (void)argc;
    DiskStatistic(result, args, kMean);
}

GRID_BUILTIN(F_DsGridValueExists)
{
    (void)argc;
    // Exists, X and Y all run the same region search and differ only in which part of the outcome
    // they store.
    RegionSearch(result, args, kExists);
}

GRID_BUILTIN(F_DsGridValueX)
{
    (void)argc;
    RegionSearch(result, args, kX);
}

GRID_BUILTIN(F_DsGridValueY)
{
    (void)argc;
    RegionSearch(result, args, kY);
}

GRID_BUILTIN(F_DsGridValueDiskExists)
{
    (void)argc;
    // The disk searches match the region ones, with the value at index 4.
    DiskSearch(result, args, kExists);
}

GRID_BUILTIN(F_DsGridValueDiskX)
{
    (void)argc;
    DiskSearch(result, args, kX);
}

GRID_BUILTIN(F_DsGridValueDiskY)
{
    (void)argc;
    DiskSearch(result, args, kY);
}

GRID_BUILTIN(F_DsGridShuffle)
{
    (void)result;
    (void)argc;
    if (CDS_Grid* grid = FindGrid(args)) grid->Shuffle();
}

GRID_BUILTIN(F_DsGridWrite)
{
    (void)argc;
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    char* text = nullptr;
    grid->WriteToString(&text);
    // The previous result value is freed before being overwritten; the string produced by
    // WriteToString is then held by the result.
    Value_Free(result);
    result->kind = VALUE_STRING;
    result->str = text;
}

GRID_BUILTIN(F_DsGridRead)
{
    (void)result;
    // The handle is read with Arg_GetInt32 and not with RoundArg, so here it is not converted the
    // way the other grid built-ins convert it.
    int handle = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    // The third argument is read only when exactly three arguments were passed; legacy reading is
    // then chosen by any value above 0.
    bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    CDS_Grid* grid = g_DSGrids.Get(handle);
    // A null text reads nothing and reports nothing.
    if (grid == nullptr) BadHandle();
    else if (text != nullptr) grid->ReadFromString(text, legacy);
}

GRID_BUILTIN(F_DsGridSort)
{
    (void)result;
    (void)argc;
    CDS_Grid* grid = FindGrid(args);
    if (grid == nullptr) return;
    // The column is truncated, so 2.9 gives 2; the order argument gives 1 when above 0.5 and -1
    // otherwise, so 0.5 and NaN both give -1.
    grid->Sort(TruncArg(args, 1), NumberOf(&args[2]) > 0.5 ? 1 : -1);
}

void DSGrid_RegisterAccessors(int checked)
{
    // Builtin_Replace swaps the function behind an existing name, so later calls to ds_grid_set
    // and ds_grid_get use the variant chosen here.
    Builtin_Replace("ds_grid_set", checked != 0 ? F_DsGridSet : F_DsGridSetUnchecked);
    Builtin_Replace("ds_grid_get", checked != 0 ? F_DsGridGet : F_DsGridGetUnchecked);
}
