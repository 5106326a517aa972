// CRoom: a room's settings, its eight background layers and eight views, its
// tiles, its physics world and its two instance lists. A CRoom serves as the
// template of a room index (built from the ROOM chunk or by room_add and
// room_duplicate), as the run-time room made from a template when the room
// starts (CopyFrom with instance creation), and as a kept persistent room.
//
// Stored description: the room's ROOM record (RoomData, 88 bytes, layout in
// Room_Main.h), used in place in the game data or, for rooms made at run
// time, an owned zero-filled record; with it the stored instance records
// (36 bytes) and tile records (48 bytes) the room starts with, each list a
// RoomDataList. In memory an instance record's code field holds the index
// of its creation code object in the code array, or -1.
//
// The instance lists, the persistent flag and the physics world are the part
// the object area sees (CRoomInstances, Object/Object_Room.h).
#pragma once

#include "Base/Types.h"
#include "Object/Object_Room.h"

class CCode;
class CInstance;
class IBuffer;

constexpr int ROOM_BACKGROUNDS = 8;
constexpr int ROOM_VIEWS = 8;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int background = -1;
    float x = 0, y = 0;
    bool tileH = true, tileV = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    u32 blend = 0xFFFFFF;
    float alpha = 1;
};

struct RoomView {
    bool visible = false;
    float viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int portX = 0, portY = 0, portW = 640, portH = 480;
    float angle = 0;
    int borderH = 32, borderV = 32;
    int speedH = -1, speedV = -1;
    int object = -1;   // an object index, or an instance id from 100000
    int surface = -1;  // kept by Clear
};

struct RoomTile {
    float x = 0, y = 0;
    int background = -1;
    int left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int id = 0;
    float xscale = 1, yscale = 1;
    u32 blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

// A stored list: a count and that many pointers to records. A list made at
// load points into the game data; a list made at run time is one block
// holding the count, the pointers and the records.
struct RoomDataList {
    s32 count;
    s32 reserved;
    u8** Records() { return (u8**)(this + 1); }
    u8* const* Records() const { return (u8* const*)(this + 1); }
};

constexpr int ROOM_RECORD_SIZE = 88;
constexpr int ROOM_INSTANCE_RECORD_SIZE = 36;
constexpr int ROOM_TILE_RECORD_SIZE = 48;

class CRoom : public CRoomInstances {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Every default again; destroys both instance lists, empties the created
    // ids and the tiles; forgets (without freeing) caption, code text and the
    // stored description and lists.
    void Clear();
    // Destroys the instances of the list: each leaves the id map, is
    // unlinked, destroyed and freed.
    void ClearInstances();
    void ClearDeactivated();

    // Fills this room from source (see Room_Class.cpp): settings, views and
    // backgrounds, physics world settings, the stored description (deep
    // copies when this room owns its stored data), the instances and tiles of
    // source's stored records when createInstances, and copies of source's
    // live instances. A null source leaves the defaults.
    void CopyFrom(const CRoom* source, bool createInstances);

    // A new instance of object at (x, y) with the next instance id, in its
    // object's lists, the active list (by depth) and the id map; its physics
    // body made when the room has a world. Events are the caller's.
    CInstance* AddInstance(int objectIndex, float x, float y);
    // Removes and frees every active instance marked deleted.
    void RemoveMarked();
    // Moves instances between the two lists by their deactivated flag.
    void UpdateActivation();
    // Every background moves by its speeds.
    void ScrollBackgrounds();

    // Reads a ROOM record of the loaded game data into this template. False
    // when the record or one of its lists lies outside the file.
    bool LoadFromChunk(u8* record);

    // ---- Saved games (typed values, flags as s32 1 or 0) ----
    // Record: caption (string), width, height, speed, persistent, colour
    // (u32), show colour, creation code text (string), 8 backgrounds, views
    // enabled, 8 views, s32 tile count and the tiles in array order, s32
    // active count and the active instances head to tail, s32 deactivated
    // count and those (CInstance::Serialise).
    //   background (52 bytes): visible, foreground, s32 background, f32 x,
    //     f32 y, tile h, tile v, f32 hspeed, f32 vspeed, f32 xscale, f32
    //     yscale, s32 blend, f32 alpha
    //   view (64 bytes): visible, s32 view x, y, w, h (truncated toward zero),
    //     s32 port x, y, w, h, f32 angle, s32 border h, border v, speed h,
    //     speed v, object, surface
    //   tile (56 bytes): f32 x, f32 y, s32 background, left, top, width,
    //     height, f32 depth, s32 id, f32 xscale, f32 yscale, s32 blend, f32
    //     alpha, visible
    // A room using physics cannot be saved: "ERROR: game_save unavailable for
    // rooms using physics" aborts the game; the record is written all the
    // same. False when the buffer has no room.
    bool Serialise(IBuffer* buffer);
    // Reads a record into this fresh room. Tiles keep their saved ids (the
    // tile id counter ends where it was); instances are inserted by depth
    // (active) or appended (deactivated) and, only with enterInIdMap, join
    // their objects' lists (active ones) and the id map. False when the
    // record is short or malformed; what was read stays for the caller to
    // delete.
    bool Deserialise(IBuffer* buffer, bool enterInIdMap);

    // Draws the room through its views (the rendering area).
    void Draw();

    // Caption and creation-code text: a copy of text replaces the old one
    // (its block reused when large enough); null frees it.
    void SetCaption(const char* text);
    void SetCode(const char* text);

    // ---- Tiles ----
    // Appends a copy with the next tile id (capacity grows by 10); returns
    // its index.
    int AddTile(const RoomTile& tile);
    // The index of the tile with the id, -1 when none (the last index found
    // is tried first).
    int FindTile(int id);
    // Removes the tile at index (later tiles move down); nothing outside.
    void DeleteTile(int index);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void ChangeTileLayerDepth(float oldDepth, float newDepth);
    void DeleteTileLayer(float depth);
    // Among the tiles of the layer covering (x, y), visible or not, the one
    // whose centre is nearest (the earliest on a tie); -1 when none.
    int FindTileInLayer(float depth, float x, float y) const;
    void DeleteTileAt(float depth, float x, float y);
    // Stable sort by depth, greatest first.
    void SortTiles();

    // ---- Fields ----
    int tileCache = -1;
    char* caption = nullptr;
    int speed = 30;
    int width = 640;
    int height = 480;
    u32 colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground backgrounds[ROOM_BACKGROUNDS];
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = false;
    RoomView views[ROOM_VIEWS];
    char* codeText = nullptr;
    CCode* code = nullptr;  // shared between a template and its copies
    bool usesPhysics = false;
    int gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;

    // Ids of the instances made from the stored records when this room was
    // made; the room start consumes them.
    int* createdIds = nullptr;
    int createdCount = 0;

    u8* stored = nullptr;                    // the ROOM record, or null
    RoomTile* tiles = nullptr;
    int tileCount = 0;
    int tileCapacity = 0;
    RoomDataList* storedTiles = nullptr;     // owned block
    RoomDataList* storedInstances = nullptr; // owned block
    char* name = nullptr;
    bool ownsStoredData = false;  // the record is this room's own (freed with it)

private:
    void DestroyList(CInstance** head, CInstance** tail, int* count);
    void RemoveTilesWhere(float depth, bool atPoint, float x, float y);
};

// Run-time stored lists: a new block of count pointers (and, when recordSize
// is not 0, count records of that size after them, the pointers naming
// them). Null when no memory is left.
RoomDataList* RoomDataList_New(int count, int recordSize);
// A deep copy (count, pointers and copies of the records), or null for a
// null list.
RoomDataList* RoomDataList_Copy(const RoomDataList* list, int recordSize);

// Recomputes the GUI view transform and the visible GUI rectangle from the GUI
// settings and the window size and applies them at once (the GUI size
// built-ins call it during the GUI pass).
void Room_ApplyGUIScale();
