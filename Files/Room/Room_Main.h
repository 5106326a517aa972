// The room table (one template CRoom per room index, the room names and the
// room order), the ROOM chunk reader, the preparation of creation codes, the
// edits of templates' stored descriptions, the tile id counter, and the
// current room of the main loop.
//
// ROOM payload: u32 room count, then per room the u32 offset of its record
// (0: no room at that index). Offsets are from the start of the game file;
// a string offset names a zero-terminated text; a list is a u32 count
// followed by that many u32 record offsets.
//
// ROOM record (88 bytes; bytes 56..87 read from format version 6):
//    0 name (string)            4 caption (string, 0: none)
//    8 width   12 height   16 speed   20 persistent   24 colour
//   28 show colour
//   32 creation code: source text offset (0: none), or compiled entry index
//      (-1: none)
//   36 flags: bit 0 views enabled, bit 1 clear view background, bit 2 do
//      not clear the display buffer
//   40 background list   44 view list   48 instance list   52 tile list
//   56 uses physics   60..75 not read   76 f32 gravity x   80 f32 gravity y
//   84 f32 pixels to metres
// Background record (40 bytes): visible, foreground, background index, x, y,
//   tile horizontally, tile vertically, horizontal speed, vertical speed,
//   stretch.
// View record (56 bytes): visible, view x, y, width, height, port x, y,
//   width, height, horizontal border, vertical border, horizontal speed,
//   vertical speed, object to follow.
// Instance record (36 bytes): x, y, object (negative: no instance), id,
//   creation code (as the room's; replaced in memory by the index of its
//   code object, -1 for none), f32 x scale, f32 y scale, u32 colour (blend
//   in the low 24 bits, alpha in the top byte), f32 rotation.
// Tile record (48 bytes): x, y, background, left, top, width, height, depth,
//   id, f32 x scale, f32 y scale, u32 colour.
#pragma once

#include "Base/Types.h"
#include "Object/Object_State.h"
#include "Room/Room_Class.h"

// The current room as the room area reads and sets it: the object area's
// g_Object.room (the rooms' instance lists, Object/Object_Room.h), which is
// always a CRoom. It holds nothing itself: copying a RoomState leaves the
// current room as it is.
class CurrentRoom {
public:
    CurrentRoom() = default;
    CurrentRoom(const CurrentRoom&) = default;
    CurrentRoom& operator=(const CurrentRoom&) { return *this; }
    CurrentRoom& operator=(CRoom* room)
    {
        Object_SetRoom(room);
        return *this;
    }
    operator CRoom*() const { return static_cast<CRoom*>(g_Object.room); }
    CRoom* operator->() const { return static_cast<CRoom*>(g_Object.room); }
};

// ---- The area's state ----------------------------------------------------------
struct RoomState {
    // The current room and its index (set by the main loop).
    CurrentRoom current;
    int currentIndex = -1;
    // The last tile id handed out (the instance id counter is the object
    // area's, Instance_Class.h).
    int tileIdCounter = 0;
    // The room table: one template per room index (null: no room), the
    // names (managed), and the room order. Both arrays hold capacity
    // slots, doubling when full.
    CRoom** templates = nullptr;
    char** names = nullptr;
    int count = 0;
    int capacity = 0;
    int* order = nullptr;
    int orderCount = 0;
};
extern RoomState g_Room;

// What the main loop sets: the room being played and its index.
inline void Room_SetCurrent(CRoom* room) { g_Room.current = room; }
inline void Room_SetCurrentIndex(int index) { g_Room.currentIndex = index; }

// Room_FreeAll, no current room (the main loop's room store owns it), the
// tile id counter 0 and no pending room change (NewRoomCode,
// Game/Room_Change.h).
void Room_Reset();

// ---- Counters ------------------------------------------------------------------
void Room_SetInstanceIdCounter(int value);
void Room_SetTileIdCounter(int value);

// ---- The room table -----------------------------------------------------------
// Empties the table, names and order (destroying the templates) and installs
// the room-name lookup of the compiler.
void Room_FreeAll();
// Resizes the table (new slots empty); 0 destroys every template.
void RoomTable_SetLength(int length);
int Room_Count();
bool Room_Exists(int index);
// The template, or null (out of range or an empty slot).
CRoom* Room_Data(int index);
// "<undefined>" out of range or for an empty slot.
const char* Room_Name(int index);
// The first index holding a room named exactly name, or -1.
int Room_Find(const char* name);

// room_add: a new empty room named "__newroom%d" (its index); not in the
// room order. Returns the index.
int Room_Add();
// room_duplicate: a copy of the room owning its stored data, named
// "__newroom%d"; not in the room order. -1 when the room does not exist.
int Room_Duplicate(int index);
// room_assign: the target's slot gets a copy of the source template that
// owns its stored data (its instances are made when the room starts). False
// when either room does not exist.
bool Room_Assign(int target, int source);

// ---- The room order -------------------------------------------------------------
void Room_SetOrder(const int* rooms, int count);
int Room_OrderCount();
const int* Room_Order();
// The first and last entries; -1 for an empty order.
int Room_First();
int Room_Last();
// The entry before (after) the room in the order; -1 when the order has
// fewer than 2 entries or the room is not in it (or is its first (last)).
int Room_Previous(int room);
int Room_Next(int room);

// ---- Loading and preparation ------------------------------------------------------
// ROOM reader (payload of length bytes inside the loaded game file). False
// for a malformed payload.
bool Room_Init(u8* payload, u32 length);
// Compiles the room and instance creation codes of a game carrying source
// text ("Room.%s", "Instance.%s.%d"); reports "COMPILATION ERROR in room
// script\n%s" and gives false on failure.
bool Room_Prepare();

// ---- Stored descriptions of templates ---------------------------------------------
// room_instance_add: appends an instance record (x and y truncated, the
// object, the next instance id, no creation code, scales 1, colour
// 0xFFFFFFFF, rotation 0). Returns the id.
int RoomData_AddInstance(CRoom* room, int object, float x, float y);
// room_tile_add(_ext): appends a tile record with the next tile id; returns
// the id.
int RoomData_AddTile(CRoom* room, int background, int left, int top, int width, int height, int x, int y,
                     int depth, u32 colour, float xscale, float yscale);
void RoomData_ClearTiles(CRoom* room);
// room_instance_clear: no effect in this runner.
void RoomData_ClearInstances(CRoom* room);

// Sizes the back buffer for the current room: the largest port edges of the
// visible views (each at least 8) with views on, else the room's size,
// limited to the display.
void Room_UpdateBackbufferSize();
