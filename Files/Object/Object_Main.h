// The object table, the OBJT chunk reader, preparation, and the per-event
// lists of objects that answer an event (which the step's event passes walk).
//
// The table maps an object index to its CObject (512 buckets by index &
// 511; an array by index beside it serves Object_Data); the object count is
// the number of index slots: one past the highest index the game data or
// Object_Add gave. Indices are never reused. Table order visits buckets
// 0..511, each from head to tail.
//
// OBJT payload: u32 slot count N, then N u32 offsets of object records (0:
// no object at that index). Record words (little-endian, offsets from the
// start of the file):
//   0 name   1 sprite (bits 28-30 clear: bit 31 is the debug marker, not part
//   of the index)   2 visible   3 solid   4 depth   5 persistent   6 parent
//   7 mask
//   format version 6 and later: 8 uses physics   9 sensor   10 shape kind
//   11 f32 density   12 f32 restitution   13 group   14 f32 linear damping
//   15 f32 angular damping   16 shape point count P; version 9 and later:
//   17 f32 friction   18 awake   19 kinematic; then P (f32 x, f32 y) pairs
//   then the event section: u32 type count T (at most 12), T offsets of
//   lists {count M, M offsets of event entries}; an event entry is {sub-event,
//   a word not read, offset of its first action record} (Object_Event.h).
#pragma once

#include "Base/Types.h"
#include "Object/Object_State.h"

class CObject;

// Empties the table (deleting every object) and the event lists; object
// count 0. Installs the object-name lookup of the compiler.
void Object_FreeAll();

int Object_Count();
inline CObject* Object_Data(int index)
{
    return (u32)index < (u32)g_Object.slotCapacity ? g_Object.slots[index] : nullptr;
}
inline bool Object_Exists(int index)
{
    return Object_Data(index) != nullptr;
}
// The name, "<undefined>" for a missing object or one without a name.
const char* Object_Name(int index);
// The first object in table order named exactly name, or -1.
int Object_Find(const char* name);

// Enters an object at its own index (the count grows past it); false when
// the index is negative or taken.
bool Object_Insert(CObject* object);
// object_add: a new empty object at index = object count, named
// "__newobject" followed by the index. Returns the index.
int Object_Add();
// object_delete: its instances lose their object (as for a missing object)
// and leave every object list, children forget their parent link, the
// object is deleted and the event lists rebuilt. Returns true; an absent
// index changes nothing. While code runs (it may be the object's own event,
// inside a pass over the object's instances) the deletion waits for
// Object_ApplyPendingDeletes.
bool Object_Delete(int index);
// Deletes the objects whose deletion waits, unless code runs (the step calls
// it with the other deferred changes).
void Object_ApplyPendingDeletes();

// Links every object whose parent index names an object to it.
void Object_LinkParents();
// OBJT reader (payload of length bytes inside the loaded game file): every
// object record, then the parent links. False for a malformed payload or a
// parent chain that loops.
bool Object_Load(u8* payload, u32 length);
// Game preparation: logs "Preparing %d objects:\n" and "\tObjects %d: %s\n"
// for each, compiles every event; false at the first failure.
bool Object_PrepareAll();
// Frees the nodes of both instance lists of every object (game load).
void Object_ClearInstanceLists();

// ---- Event lists ----------------------------------------------------------

// Rebuilds the lists: types 0..10 up to their last sub-event, in ascending
// object index (type 4 stays empty), then the collision pairs.
void Object_PrepareEventLists();

// The objects that answer (type, sub-event), ascending; count 0 outside the
// lists.
int Object_EventListCount(int type, int subEvent);
const int* Object_EventList(int type, int subEvent);

int Object_CollisionPairCount();
const CollisionPair* Object_CollisionPairs();
