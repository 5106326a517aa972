/*
 * Keeps the global room table g_Room: two parallel arrays, one of template pointers and one of
 * owned name copies, which are grown together by ReserveSlots, plus the room order. Room_Init
 * fills the table from the ROOM payload, and Room_Prepare then compiles the room and instance
 * creation code of source-text games. The room_add, room_duplicate and room_assign entry points
 * append or replace slots. The RoomData_* functions edit a template's stored lists by rebuilding
 * each list block one record larger. Room_UpdateBackbufferSize sizes the back buffer from
 * whichever room g_Room.current names.
 */
#include "Room/Room_Main.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Object/Instance_Class.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Game/GameFile.h"

RoomState g_Room;

namespace {

// Uses memcpy so the field can be written at any offset with no alignment need, in host byte
// order.
void SetFieldS32(u8* record, int offset, s32 v)
{
    std::memcpy(record + offset, &v, 4);
}

// Makes room for at least length slots in the table and the names; false
// when memory ran out (the table is then unchanged).
bool ReserveSlots(int length)
{
    if (length <= g_Room.capacity) return true;
    // Grows to the largest of the request, double the capacity and 16; for example, capacity 16
    // and length 17 give 32 slots.
    s64 grown = std::max<s64>({(s64)length, (s64)g_Room.capacity * 2, 16});
    // If doubling would make the block too large for an int byte count, it asks for exactly the
    // requested length instead.
    if (grown > INT_MAX / (s64)sizeof(CRoom*)) grown = length;
    auto** rooms = (CRoom**)MEM_REALLOC(g_Room.templates, (size_t)grown * sizeof(CRoom*));
    if (rooms == nullptr) return false;
    // Stored at once because a successful realloc may have moved the block, which leaves the old
    // pointer invalid.
    g_Room.templates = rooms;
    auto** names = (char**)MEM_REALLOC(g_Room.names, (size_t)grown * sizeof(char*));
    if (names == nullptr) return false;
    g_Room.names = names;
    g_Room.capacity = (int)grown;
    return true;
}

// Grows the table and the names by one empty slot; the new index, or -1.
int AppendSlot()
{
    int index = g_Room.count;
    // Checking INT_MAX keeps index + 1 from overflowing.
    if (index == INT_MAX || !ReserveSlots(index + 1)) return -1;
    g_Room.templates[index] = nullptr;
    g_Room.names[index] = nullptr;
    g_Room.count = index + 1;
    return index;
}

// Adapter that Room_FreeAll installs as the compiler's lookup for room names.
int FindRoomByName(const char* name)
{
    return Room_Find(name);
}

}  // namespace

void Room_SetInstanceIdCounter(int value)
{
    Object_SetInstanceIdCounter(value);
}

void Room_SetTileIdCounter(int value)
{
    g_Room.tileIdCounter = value;
}

// ---- The room table -------------------------------------------------------------------

void RoomTable_SetLength(int length)
{
    if (length < 0) length = 0;
    // Slots past the new length are destroyed, along with their names, before the count drops.
    for (int i = length; i < g_Room.count; ++i) {
        delete g_Room.templates[i];
        MEM_FREE(g_Room.names[i]);
    }
    // A length of 0 releases both arrays instead of keeping their capacity.
    if (length == 0) {
        MEM_FREE(g_Room.templates);
        MEM_FREE(g_Room.names);
        g_Room.templates = nullptr;
        g_Room.names = nullptr;
        g_Room.count = 0;
        g_Room.capacity = 0;
        return;
    }
    if (!ReserveSlots(length)) {
        if (length < g_Room.count) g_Room.count = length;
        return;
    }
    // New slots start null, so Room_Exists and Room_Find treat them as empty.
    for (int i = g_Room.count; i < length; ++i) {
        g_Room.templates[i] = nullptr;
        g_Room.names[i] = nullptr;
    }
    g_Room.count = length;
}

void Room_Reset()
{
    Room_FreeAll();
    // CurrentRoom's copy assignment does nothing, so this reset leaves the current room alone; the
    // next line clears it through Object_SetRoom.
    g_Room = RoomState{};
    g_Room.current = nullptr;
    NewRoomCode = ROOM_CODE_NONE;
}

void Room_FreeAll()
{
    RoomTable_SetLength(0);
    MEM_FREE(g_Room.order);
    g_Room.order = nullptr;
    g_Room.orderCount = 0;
    Resource_SetFinder(RESOURCE_ROOM, FindRoomByName);
    GR_Window_ResetGUI();
}

int Room_Count()
{
    return g_Room.count;
}

bool Room_Exists(int index)
{
    return index >= 0 && index < g_Room.count && g_Room.templates[index] != nullptr;
}

CRoom* Room_Data(int index)
{
    return index >= 0 && index < g_Room.count ? g_Room.templates[index] : nullptr;
}

const char* Room_Name(int index)
{
    if (!Room_Exists(index) || g_Room.names[index] == nullptr) return "<undefined>";
    return g_Room.names[index];
}

int Room_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_Room.count; ++i) {
        const char* n = g_Room.names[i];
        // Slots without a template are skipped even if a name is still recorded there.
        if (g_Room.templates[i] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int Room_Add()
{
    int index = AppendSlot();
    if (index < 0) return -1;
    char name[32];
    // Index 5, for example, gives "__newroom5"; the template and the table each keep their own
    // copy of the name.
    std::snprintf(name, sizeof name, "__newroom%d", index);
    auto* room = new CRoom;
    room->ownsStoredData = true;
    room->stored = (u8*)MEM_ALLOC(ROOM_RECORD_SIZE);
    if (room->stored != nullptr) {
        // Puts 30 into the speed field at offset 16 and 1 into offsets 48 and 52; the record is
        // otherwise left as allocated.
        SetFieldS32(room->stored, 16, 30);
        SetFieldS32(room->stored, 48, 1);
        SetFieldS32(room->stored, 52, 1);
    }
    // The stored instance list stays null here; AppendRecord counts a null list as empty.
    room->storedTiles = RoomDataList_New(0, 0);
    room->name = MEM_STRDUP(name);
    g_Room.templates[index] = room;
    g_Room.names[index] = MEM_STRDUP(name);
    return index;
}

int Room_Duplicate(int index)
{
    if (!Room_Exists(index)) return -1;
    int copyIndex = AppendSlot();
    if (copyIndex < 0) return -1;
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", copyIndex);
    auto* room = new CRoom;
    // Set before CopyFrom, because CopyFrom deep-copies the stored description only when the room
    // owns its stored data.
    room->ownsStoredData = true;
    room->CopyFrom(g_Room.templates[index], false);
    room->name = MEM_STRDUP(name);
    g_Room.templates[copyIndex] = room;
    g_Room.names[copyIndex] = MEM_STRDUP(name);
    return copyIndex;
}

bool Room_Assign(int target, int source)
{
    if (!Room_Exists(target) || !Room_Exists(source)) return false;
    // The copy owns its stored description and makes the source's instances
    // and tiles when the room starts; none are made in the template itself.
    auto* room = new CRoom;
    room->ownsStoredData = true;
    // The target's name is copied and the copy is made before the old template is deleted, so a
    // target equal to its source still works. The names table entry is left as it was.
    room->CopyFrom(g_Room.templates[source], false);
    room->name = g_Room.templates[target]->name != nullptr ? MEM_STRDUP(g_Room.templates[target]->name) : nullptr;
    delete g_Room.templates[target];
    g_Room.templates[target] = room;
    return true;
}

// ---- The room order -----------------------------------------------------------------------

void Room_SetOrder(const int* rooms, int count)
{
    MEM_FREE(g_Room.order);
    g_Room.order = nullptr;
    g_Room.orderCount = 0;
    // A null array, a count of 0 or below, or a failed allocation all leave the order empty.
    if (rooms == nullptr || count <= 0) return;
    g_Room.order = (int*)MEM_ALLOC_RAW((size_t)count * sizeof(int));
    if (g_Room.order == nullptr) return;
    std::memcpy(g_Room.order, rooms, (size_t)count * sizeof(int));
    g_Room.orderCount = count;
}

int Room_OrderCount()
{
    return g_Room.orderCount;
}

const int* Room_Order()
{
    return g_Room.order;
}

int Room_First()
{
    return g_Room.orderCount > 0 ? g_Room.order[0] : -1;
}

int Room_Last()
{
    return g_Room.orderCount > 0 ? g_Room.order[g_Room.orderCount - 1] : -1;
}

int Room_Previous(int room)
{
    if (g_Room.orderCount < 2) return -1;
    // The scan starts at the second entry, so the first entry has no previous room. With {3, 5,
    // 3}, Room_Previous(3) matches at k = 2 and returns 5.
    for (int k = 1; k < g_Room.orderCount; ++k)
        if (g_Room.order[k] == room) return g_Room.order[k - 1];
    return -1;
}

int Room_Next(int room)
{
    if (g_Room.orderCount < 2) return -1;
    // The scan runs downward from the second-to-last entry, so the last entry has no next room.
    // With {3, 5, 3}, Room_Next(3) matches at k = 0 and returns 5.
    for (int k = g_Room.orderCount - 2; k >= 0; --k)
        if (g_Room.order[k] == room) return g_Room.order[k + 1];
    return -1;
}

// ---- Loading and preparation ----------------------------------------------------------

bool Room_Init(u8* payload, u32 length)
{
    u32 count = 0;
    // Counts above 0x7FFFFFFF are rejected so the later casts to int keep the value.
    if (!GameFile_ListCount(payload, length, &count) || count > 0x7FFFFFFFu) return false;
    // Emptying the table first destroys the old templates, so every slot of the new length starts
    // null.
    RoomTable_SetLength(0);
    RoomTable_SetLength((int)count);
    // A count mismatch means ReserveSlots could not allocate the slots.
    if (g_Room.count != (int)count) return false;
    for (u32 i = 0; i < count; ++i) {
        u32 record = Read_U32(payload + 4 + 4 * i);
        // An offset of 0 leaves that index as an empty slot.
        if (record == 0) continue;
        // Only the first 4 bytes are checked here; LoadFromChunk checks the rest of the record and
        // its lists. Templates loaded before a failure stay in the table.
        if (!GameFile_Contains(record, 4)) return false;
        auto* room = new CRoom;
        if (!room->LoadFromChunk(g_GameFile.data + record)) {
            delete room;
            return false;
        }
        g_Room.templates[i] = room;
        g_Room.names[i] = room->name != nullptr ? MEM_STRDUP(room->name) : nullptr;
    }
    return true;
}

// ---- Preparation ----------------------------------------------------------------------------

bool Room_Prepare()
{
    // A game whose data is already compiled, or one with no rooms, needs no work here.
    if (Code_GameData().compiled || g_Room.count == 0) return true;
    bool ok = true;
    char name[256];
    char message[1024];
    for (int i = 0; i < g_Room.count; ++i) {
        CRoom* room = g_Room.templates[i];
        if (room == nullptr) continue;
        const char* roomName = room->name != nullptr ? room->name : "";
        if (room->codeText != nullptr && room->codeText[0] != 0 && room->code != nullptr) {
            std::snprintf(name, sizeof name, "Room.%s", roomName);
            if (!CCode_Compile(room->code, name)) {
                std::snprintf(message, sizeof message, "COMPILATION ERROR in room script\n%s",
                              g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
                ShowError(message, false);
                // A room code failure stops everything at once; an instance code failure only ends
                // that room's loop, and the later rooms are still compiled.
                return false;
            }
        }
        const RoomDataList* list = room->storedInstances;
        for (int k = 0; list != nullptr && k < list->count; ++k) {
            s32 codeIndex;
            // At offset 16 the in-memory record holds the index of the code object.
            std::memcpy(&codeIndex, list->Records()[k] + 16, 4);
            CCode* code = Code_GetByIndex(codeIndex);
            // Compiled code objects are skipped, so code shared by several records is compiled
            // only once.
            if (code == nullptr || code->compiled) continue;
            std::snprintf(name, sizeof name, "Instance.%s.%d", roomName, k);
            if (!CCode_Compile(code, name)) {
                std::snprintf(message, sizeof message, "COMPILATION ERROR in room script\n%s",
                              g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "");
                ShowError(message, false);
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// ---- Stored descriptions ------------------------------------------------------------------

namespace {

// Rebuilds *list as one block with one more record (copied from the old
// records); the new record, zero-filled, or null.
u8* AppendRecord(RoomDataList** list, int recordSize)
{
    int count = *list != nullptr ? (*list)->count : 0;
    RoomDataList* grown = RoomDataList_New(count + 1, recordSize);
    if (grown == nullptr) return nullptr;
    // Old records are copied byte by byte into the new block before the old block is freed. Two
    // records, for example, become three, and index 2 is the new one. If allocation fails, the
    // list is left as it was.
    for (int i = 0; i < count; ++i) std::memcpy(grown->Records()[i], (*list)->Records()[i], (size_t)recordSize);
    MEM_FREE(*list);
    *list = grown;
    return grown->Records()[count];
}

}  // namespace

int RoomData_AddInstance(CRoom* room, int object, float x, float y)
{
    if (room == nullptr) return -1;
    u8* r = AppendRecord(&room->storedInstances, ROOM_INSTANCE_RECORD_SIZE);
    if (r == nullptr) return -1;
    // The id is taken only after the record exists, so a failed append uses up no instance id.
    int id = Object_NextInstanceId();
    float one = 1.0f, zero = 0.0f;
    SetFieldS32(r, 0, Math_TruncToInt32(x));
    SetFieldS32(r, 4, Math_TruncToInt32(y));
    SetFieldS32(r, 8, object);
    SetFieldS32(r, 12, id);
    SetFieldS32(r, 16, -1);
    std::memcpy(r + 20, &one, 4);
    std::memcpy(r + 24, &one, 4);
    SetFieldS32(r, 28, (s32)0xFFFFFFFFu);
    std::memcpy(r + 32, &zero, 4);
    return id;
}

int RoomData_AddTile(CRoom* room, int background, int left, int top, int width, int height, int x, int y,
                     int depth, u32 colour, float xscale, float yscale)
{
    if (room == nullptr) return -1;
    u8* r = AppendRecord(&room->storedTiles, ROOM_TILE_RECORD_SIZE);
    if (r == nullptr) return -1;
    // The counter is incremented before use, so a counter of 0 hands out tile id 1.
    int id = ++g_Room.tileIdCounter;
    s32 fields[9] = {x, y, background, left, top, width, height, depth, id};
    for (int i = 0; i < 9; ++i) SetFieldS32(r, 4 * i, fields[i]);
    std::memcpy(r + 36, &xscale, 4);
    std::memcpy(r + 40, &yscale, 4);
    SetFieldS32(r, 44, (s32)colour);
    return id;
}

void RoomData_ClearTiles(CRoom* room)
{
    if (room == nullptr) return;
    MEM_FREE(room->storedTiles);
    // Leaves an empty list rather than null; the result is null only if allocation fails.
    room->storedTiles = RoomDataList_New(0, 0);
}

void RoomData_ClearInstances(CRoom*) {}

void Room_UpdateBackbufferSize()
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return;
    int w, h;
    if (room->viewsEnabled) {
        // Each dimension starts at 8, so that is the minimum even when no view is visible.
        w = h = 8;
        // Ports from a saved game or game code may lie anywhere: their far
        // edges are summed wide and cut to the display below.
        for (const RoomView& v : room->views) {
            if (!v.visible) continue;
            // The sum is formed in 64 bits so it cannot overflow. A port at 100 with width 600
            // raises w to 700; a negative edge leaves w unchanged.
            w = (int)std::clamp<s64>((s64)v.portX + v.portW, w, INT_MAX);
            h = (int)std::clamp<s64>((s64)v.portY + v.portH, h, INT_MAX);
        }
    } else {
        w = room->width;
        h = room->height;
    }
    int displayW = GR_GetDisplayWidth(), displayH = GR_GetDisplayHeight();
    if (w > displayW) w = displayW;
    if (h > displayH) h = displayH;
    int currentW, currentH;
    GR_GetBackbufferSize(&currentW, &currentH);
    // The back buffer is resized only when the clamped size differs from the current one.
    if (w == currentW && h == currentH) return;
    GR_SetBackbufferSize(w, h);
}
