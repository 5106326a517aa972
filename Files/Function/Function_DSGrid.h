// The grid and secure-map-file built-ins. InitDSFunctions registers them in
// their places (Function_DSGrid.cpp, Function_DSSecure.cpp).
// ds_grid_set and ds_grid_get are registered as their checked variants;
// DSGrid_RegisterAccessors switches between those and the unchecked ones.
#pragma once

#include "Code/Builtin.h"

// Defined in Function_DSSecure.cpp: the handle is rounded, and a name that is not a string is
// passed on as null.
void F_DsMapSecureSave(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Returns the result of DSMap_SecureLoad as a real; a name that is not a string is passed on as
// null.
void F_DsMapSecureLoad(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Width and height are rounded to the nearest integer and saturated; the result is the new handle.
void F_DsGridCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Removes the grid from the handle table and deletes it; a bad handle only reports.
void F_DsGridDestroy(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridCopy(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Refuses a width or height that is NaN or not above zero, with its own runtime message.
void F_DsGridResize(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridWidth(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridHeight(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridClear(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Set, add and multiply on one cell: handle, x, y, value.
void F_DsGridSet(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Returns the value just written; SetPost returns the cell's contents from before the write.
void F_DsGridSetPre(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridSetPost(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridAdd(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridMultiply(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Rectangle forms: handle, x1, y1, x2, y2, value.
void F_DsGridSetRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridAddRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridMultiplyRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Disk forms: handle, centre x, centre y, radius, value; the centre and radius are not rounded.
void F_DsGridSetDisk(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridAddDisk(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridMultiplyDisk(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Destination handle, source handle, then six rounded coordinates.
void F_DsGridSetGridRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridAddGridRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridMultiplyGridRegion(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Copies the cell into the result only when it lies inside the grid.
void F_DsGridGet(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Min and max leave the kind of the result to the grid; sum and mean always give reals.
void F_DsGridGetSum(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetMax(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetMin(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetMean(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetDiskSum(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetDiskMax(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetDiskMin(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetDiskMean(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Exists gives 1 or 0; X and Y give the coordinate of the match as a real.
void F_DsGridValueExists(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridValueX(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridValueY(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridValueDiskExists(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridValueDiskX(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridValueDiskY(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridShuffle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Write returns a string that the result then holds; Read takes an optional third argument that,
// when above 0, selects legacy reading.
void F_DsGridWrite(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridRead(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// The column is truncated; the second argument above 0.5 gives order 1, and anything else gives
// -1.
void F_DsGridSort(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);

// The unchecked accessors of release mode: no handle or bounds message; a
// bad handle or a cell outside the grid does nothing (get gives real 0).
void F_DsGridSetUnchecked(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DsGridGetUnchecked(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);

// Re-points ds_grid_set and ds_grid_get at the checked variants (checked
// non-zero) or at the unchecked ones. The runner's release-mode switch calls
// it (0 when release mode goes on, 1 when it goes off).
void DSGrid_RegisterAccessors(int checked);
