// The path table: paths by index with their names, filled from the game
// data's PATH chunk and by paths made at run time. Deleted slots stay empty
// and are never reused; new paths take a new last slot.
//
// PATH payload: u32 count n, then n u32 offsets of path records (0: the
// index is empty). Record: u32 name offset, u32 kind (1 smooth, else
// straight), u32 closed (nonzero), s32 precision (kept as stored), u32 point
// count m, then m points {f32 x, f32 y, f32 speed}.
#pragma once

#include "Base/Types.h"

class CPath;

// The area's reset: destroys every path and name and empties the table;
// installs the path-name lookup of the compiler.
void Path_Reset();
// PATH reader (payload of length bytes inside the loaded game file). False
// for a malformed payload.
bool Path_Load(u8* payload, u32 length);

int Path_Count();
bool Path_Exists(int index);
// Null out of range or for an empty slot.
CPath* Path_Data(int index);
// "<undefined>" for an index without a path; "" for a path without a name
// (one Path_Assign put into an empty slot).
const char* Path_Name(int index);
// The first index whose path is named exactly name, -1 when none.
int Path_Find(const char* name);
// A new empty path named "__newpath" and its index; its index (-1 when no
// memory is left).
int Path_Add();
// A new path (named as Path_Add's) holding a copy of index's; -1 when index
// holds none.
int Path_Duplicate(int index);
// Copies source's path into the target slot (an empty slot in range gets a
// new path without a name). False when source holds no path or target is
// out of range; target equal to source reports "ERROR: Can not assign a
// path to itself!" (not fatal) and changes nothing.
bool Path_Assign(int target, int source);
// Destroys the path and its name; false when the slot held none.
bool Path_Delete(int index);

// Draws the path (CPath::Draw); nothing for a missing one.
void Path_Draw(int index, bool absolute, float x, float y);
