/*
 * Keeps one room: its settings, backgrounds, views and tiles, an active and a deactivated list of
 * instances, and the stored records it was loaded from in the game file. LoadFromChunk reads a
 * room record out of the loaded game file, checking each offset against the file, and keeps
 * pointers to the stored instance and tile records. CopyFrom then builds a playing room from such
 * a room, creating instances and tiles from those records when asked and duplicating the source's
 * live instances. Every instance created here enters g_Object.idMap and every one destroyed here
 * leaves it, so the map and the two lists stay in step. Serialise and Deserialise must write and
 * read the same fields in the same order.
 */
#include "Room/Room_Class.h"

#include <cstring>
#include <initializer_list>

#include "Base/MemoryManager.h"
#include "Buffer/BufferRecord.h"
#include "Code/Code.h"
#include "Code/ErrorReport.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Physics.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Main.h"
#include "Game/GameFile.h"

namespace {

// Little-endian fields of the stored records (any alignment).
s32 FieldS32(const u8* record, int offset)
{
    s32 v;
    std::memcpy(&v, record + offset, 4);
    return v;
}
float FieldF32(const u8* record, int offset)
{
    float v;
    std::memcpy(&v, record + offset, 4);
    return v;
}
void SetFieldS32(u8* record, int offset, s32 v)
{
    std::memcpy(record + offset, &v, 4);
}

// Null stays null instead of becoming an empty copy, so a missing caption or code text stays
// missing.
char* CopyText(const char* text)
{
    return text != nullptr ? MEM_STRDUP(text) : nullptr;
}

// A copy of text in *slot, reusing the old block when large enough; null
// frees it.
void ReplaceText(char** slot, const char* text)
{
    if (text == nullptr) {
        MEM_FREE(*slot);
        *slot = nullptr;
        return;
    }
    int length = (int)std::strlen(text);
    // The block is reused when it already holds the text and its terminator: a 16-byte block takes
    // "hello" (6 bytes) in place.
    if (*slot == nullptr || MemoryManager::GetSize(*slot) < length + 1) {
        MEM_FREE(*slot);
        *slot = (char*)MEM_ALLOC_RAW(length + 1);
        // On allocation failure the old block is already freed, so the slot is left null.
        if (*slot == nullptr) return;
    }
    std::memcpy(*slot, text, (size_t)length + 1);
}

}  // namespace

// ---- Stored lists -------------------------------------------------------------------

RoomDataList* RoomDataList_New(int count, int recordSize)
{
    // One block holds the header, count record pointers and then count records: for count 3 and
    // recordSize 40, record 1 starts 40 bytes after record 0, which follows the three pointers.
    size_t size = sizeof(RoomDataList) + (size_t)count * sizeof(u8*) + (size_t)count * (size_t)recordSize;
    auto* list = (RoomDataList*)MEM_ALLOC(size);
    if (list == nullptr) return nullptr;
    list->count = count;
    // With recordSize 0 no records are reserved and the caller sets each pointer itself, as
    // LoadFromChunk does with records inside the game file.
    if (recordSize > 0) {
        u8* records = (u8*)(list->Records() + count);
        for (int i = 0; i < count; ++i) list->Records()[i] = records + (size_t)i * (size_t)recordSize;
    }
    return list;
}

// The copy always holds its records inline, even when the source's pointers lead into the game
// file; recordSize bytes are read from each source record.
RoomDataList* RoomDataList_Copy(const RoomDataList* list, int recordSize)
{
    if (list == nullptr) return nullptr;
    RoomDataList* copy = RoomDataList_New(list->count, recordSize);
    if (copy == nullptr) return nullptr;
    for (int i = 0; i < list->count; ++i) std::memcpy(copy->Records()[i], list->Records()[i], (size_t)recordSize);
    return copy;
}

// ---- Construction -----------------------------------------------------------------------

CRoom::CRoom()
{
    Clear();
}

// The name is freed only here: Clear keeps it, and LoadFromChunk frees it itself before setting a
// new one.
CRoom::~CRoom()
{
    Clear();
    MEM_FREE(name);
}

// Returns the room to its defaults (640 by 480, speed 30, grey background shown) after destroying
// both instance lists and the physics world.
void CRoom::Clear()
{
    ClearInstances();
    ClearDeactivated();
    PhysicsWorld_Delete(physicsWorld);
    physicsWorld = nullptr;
    tileCache = -1;
    MEM_FREE(caption);
    caption = nullptr;
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (RoomBackground& b : backgrounds) b = RoomBackground{};
    viewsEnabled = false;
    clearViewBackground = false;
    clearDisplayBuffer = false;
    for (RoomView& v : views) {
        // Each view keeps its surface across the reset; every other view field goes back to its
        // default.
        int surface = v.surface;
        v = RoomView{};
        v.surface = surface;
    }
    MEM_FREE(codeText);
    codeText = nullptr;
    // code comes from Code_GetByIndex or from the source room in CopyFrom, so it is dropped rather
    // than freed.
    code = nullptr;
    usesPhysics = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
    MEM_FREE(createdIds);
    createdIds = nullptr;
    createdCount = 0;
    MEM_FREE(tiles);
    tiles = nullptr;
    tileCount = tileCapacity = 0;
    // Stored lists are always this room's own blocks; the record only when
    // the room owns its stored data.
    MEM_FREE(storedTiles);
    storedTiles = nullptr;
    MEM_FREE(storedInstances);
    storedInstances = nullptr;
    if (ownsStoredData) MEM_FREE(stored);
    stored = nullptr;
}

void CRoom::DestroyList(CInstance** head, CInstance** tail, int* count)
{
    for (CInstance* inst = *head; inst != nullptr;) {
        // next is read before the delete frees the node.
        CInstance* next = inst->next;
        g_Object.idMap.RemoveValue(inst->id, inst);
        delete inst;
        inst = next;
    }
    *head = *tail = nullptr;
    *count = 0;
}

void CRoom::ClearInstances()
{
    DestroyList(&activeHead, &activeTail, &activeCount);
}

void CRoom::ClearDeactivated()
{
    DestroyList(&deactivatedHead, &deactivatedTail, &deactivatedCount);
}

void CRoom::SetCaption(const char* text)
{
    ReplaceText(&caption, text);
}

void CRoom::SetCode(const char* text)
{
    ReplaceText(&codeText, text);
}

// ---- Instance lists --------------------------------------------------------------------

CInstance* CRoom::AddInstance(int objectIndex, float px, float py)
{
    // The instance takes a fresh id, and it gets a physics body only when its object uses physics
    // and the room has a world.
    auto* inst = new CInstance(Object_NextInstanceId(), objectIndex, true, px, py);
    if (inst->object != nullptr && inst->object->physics.uses && physicsWorld != nullptr)
        inst->CreatePhysicsBody(this);
    InsertActive(inst);
    g_Object.idMap.Insert(inst->id, inst);
    return inst;
}

void CRoom::RemoveMarked()
{
    // Frees each active instance whose deleted flag is set: its id-map entry goes first, then its
    // list link, then the instance. The deactivated list is not scanned.
    for (CInstance* inst = activeHead; inst != nullptr;) {
        CInstance* next = inst->next;
        if (inst->deleted) {
            g_Object.idMap.RemoveValue(inst->id, inst);
            UnlinkActive(inst);
            delete inst;  // also leaves the deferred queues and deletes the body
        }
        inst = next;
    }
}

void CRoom::UpdateActivation()
{
    // The deactivated list is walked first, so an instance brought back here is not looked at
    // again by the second pass unless its flag says deactivated.
    for (CInstance* inst = deactivatedHead; inst != nullptr;) {
        CInstance* next = inst->next;
        if (!inst->deactivated) {
            UnlinkDeactivated(inst);
            InsertActive(inst);
            // A reactivated instance rejoins its object's instance list; one deactivated below
            // leaves its object's lists.
            if (inst->object != nullptr) inst->object->AddInstance(inst);
        }
        inst = next;
    }
    for (CInstance* inst = activeHead; inst != nullptr;) {
        CInstance* next = inst->next;
        if (inst->deactivated) {
            UnlinkActive(inst);
            AppendDeactivated(inst);
            inst->LeaveObjectLists();
        }
        inst = next;
    }
}

void CRoom::ScrollBackgrounds()
{
    for (RoomBackground& b : backgrounds) {
        // Speeds are added once per call with no wrapping: hspeed 2 moves the background 2 pixels
        // each call.
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

// ---- Copies ------------------------------------------------------------------------------

void CRoom::CopyFrom(const CRoom* source, bool createInstances)
{
    // Clear destroys this room's instances, tiles and stored lists first; a null source leaves the
    // room at its defaults.
    Clear();
    if (source == nullptr) return;

    caption = CopyText(source->caption);
    codeText = CopyText(source->codeText);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    showColour = source->showColour;
    code = source->code;
    usesPhysics = source->usesPhysics;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    for (int i = 0; i < ROOM_BACKGROUNDS; ++i) backgrounds[i] = source->backgrounds[i];
    for (int i = 0; i < ROOM_VIEWS; ++i) views[i] = source->views[i];
    viewsEnabled = source->viewsEnabled;
    clearViewBackground = source->clearViewBackground;
    clearDisplayBuffer = source->clearDisplayBuffer;

    // Only the world's settings are copied; bodies are made per instance below.
    if (source->physicsWorld != nullptr) physicsWorld = PhysicsWorld_CopySettings(source->physicsWorld);

    // Offset 16 is where LoadFromChunk reads the speed (30 when the source has no record), and 48
    // and 52 are where it reads the instance and tile list offsets; the lists themselves live in
    // storedInstances and storedTiles.
    if (ownsStoredData) {
        stored = (u8*)MEM_ALLOC(ROOM_RECORD_SIZE);
        if (stored != nullptr) {
            SetFieldS32(stored, 16, source->stored != nullptr ? FieldS32(source->stored, 16) : 30);
            SetFieldS32(stored, 48, 1);
            SetFieldS32(stored, 52, 1);
        }
        storedInstances = RoomDataList_Copy(source->storedInstances, ROOM_INSTANCE_RECORD_SIZE);
        storedTiles = RoomDataList_Copy(source->storedTiles, ROOM_TILE_RECORD_SIZE);
    } else {
        // The record is shared with the source, and Clear does not free it while ownsStoredData is
        // false.
        stored = source->stored;
    }

    // Instance records hold x at 0, y at 4, object at 8, id at 12, the creation code index at 16
    // (as LoadFromChunk rewrote it), x and y scale at 20 and 24, colour at 28 and angle at 32.
    if (createInstances && source->stored != nullptr) {
        const RoomDataList* list = source->storedInstances;
        if (list != nullptr && list->count > 0) {
            createdIds = (int*)MEM_ALLOC_RAW((size_t)list->count * sizeof(int));
            for (int i = 0; i < list->count; ++i) {
                const u8* r = list->Records()[i];
                int objectIndex = FieldS32(r, 8);
                // A record with a negative object index creates no instance.
                if (objectIndex < 0) continue;
                auto* inst = new CInstance(FieldS32(r, 12), objectIndex, true, (float)FieldS32(r, 0),
                                           (float)FieldS32(r, 4));
                inst->creationCode = Code_GetByIndex(FieldS32(r, 16));
                inst->imageXScale = FieldF32(r, 20);
                inst->imageYScale = FieldF32(r, 24);
                // The top byte of the colour is alpha: 0x80FF0000 gives blend 0xFF0000 and alpha
                // 128/255, about 0.502.
                u32 c = (u32)FieldS32(r, 28);
                inst->imageBlend = c & 0xFFFFFF;
                inst->imageAlpha = (float)(c >> 24) / 255.0f;
                inst->imageAngle = FieldF32(r, 32);
                inst->bboxDirty = true;
                // The room owns the instance before its body is made: a bad
                // fixture's error unwinds from there.
                InsertActive(inst);
                g_Object.idMap.Insert(inst->id, inst);
                // createdIds lists the stored ids in record order; if its allocation failed they
                // are not recorded.
                if (createdIds != nullptr) createdIds[createdCount++] = inst->id;
                if (inst->object != nullptr && inst->object->physics.uses && physicsWorld != nullptr)
                    inst->CreatePhysicsBody(this);
            }
        }
        // Tile records hold x, y, background, left, top, width, height and depth at 0 to 28, the
        // id at 32, scales at 36 and 40 and the colour at 44; every tile starts visible.
        const RoomDataList* tileList = source->storedTiles;
        if (tileList != nullptr && tileList->count > 0) {
            tiles = (RoomTile*)MEM_ALLOC_RAW((size_t)tileList->count * sizeof(RoomTile));
            if (tiles != nullptr) {
                tileCapacity = tileCount = tileList->count;
                for (int i = 0; i < tileCount; ++i) {
                    const u8* r = tileList->Records()[i];
                    RoomTile t;
                    t.x = (float)FieldS32(r, 0);
                    t.y = (float)FieldS32(r, 4);
                    t.background = FieldS32(r, 8);
                    t.left = FieldS32(r, 12);
                    t.top = FieldS32(r, 16);
                    t.width = FieldS32(r, 20);
                    t.height = FieldS32(r, 24);
                    t.depth = (float)FieldS32(r, 28);
                    t.id = FieldS32(r, 32);
                    t.xscale = FieldF32(r, 36);
                    t.yscale = FieldF32(r, 40);
                    u32 c = (u32)FieldS32(r, 44);
                    t.blend = c & 0xFFFFFF;
                    t.alpha = (float)(c >> 24) / 255.0f;
                    t.visible = true;
                    tiles[i] = t;
                }
            }
        }
    } else if (!ownsStoredData && source->tileCount > 0) {
        tiles = (RoomTile*)MEM_ALLOC_RAW((size_t)source->tileCount * sizeof(RoomTile));
        if (tiles != nullptr) {
            std::memcpy((void*)tiles, source->tiles, (size_t)source->tileCount * sizeof(RoomTile));
            tileCount = tileCapacity = source->tileCount;
        }
    }

    // Live instances are duplicated too; each copy enters the id map under the id its CopyFrom
    // gave it.
    for (const CInstance* s = source->activeHead; s != nullptr; s = s->next) {
        auto* inst = new CInstance;
        inst->CopyFrom(s, true);
        InsertActive(inst);
        g_Object.idMap.Insert(inst->id, inst);
    }
    // Deactivated copies are appended, so they keep the source's order.
    for (const CInstance* s = source->deactivatedHead; s != nullptr; s = s->next) {
        auto* inst = new CInstance;
        inst->CopyFrom(s, false);
        AppendDeactivated(inst);
        g_Object.idMap.Insert(inst->id, inst);
    }
}

// ---- Loading ---------------------------------------------------------------------------------

namespace {

// A whole number from a stored float, truncated toward zero (0 for NaN,
// limited to the int range).
int TruncateF32(float f)
{
    // NaN is the only value not equal to itself.
    if (!(f == f)) return 0;
    // The limits are tested before the cast, as casting an out-of-range float to int is undefined:
    // 3.9 gives 3, -3.9 gives -3 and 3e9 gives 2147483647.
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return (-2147483647 - 1);
    return (int)f;
}

// A stored list at offset: its count (limited to max when max >= 0) and the
// offsets of its records, each checked to hold recordSize bytes. False when
// any of it lies outside the file.
bool ReadList(u32 offset, int max, int recordSize, u32* count, const u8** table)
{
    if (!GameFile_Contains(offset, 4)) return false;
    u32 n = Read_U32(g_GameFile.data + offset);
    // Entries past max are ignored: with 10 stored backgrounds and max 8, the first 8 are read.
    if (max >= 0 && n > (u32)max) n = (u32)max;
    // The product is taken in 64 bits so that a count like 0x40000001 cannot wrap to 4 bytes and
    // pass the range check.
    if ((u64)n * 4 > g_GameFile.size || !GameFile_Contains(offset + 4, n * 4)) return false;
    const u8* t = g_GameFile.data + offset + 4;
    for (u32 i = 0; i < n; ++i)
        if (!GameFile_Contains(Read_U32(t + 4 * i), (u32)recordSize)) return false;
    *count = n;
    *table = t;
    return true;
}

// The index of a new code object for a stored creation code field (source:
// a text offset, 0 none; compiled: an entry index, -1 none); -1 for none,
// -2 for a text outside the file.
int CreationCode(u32 field)
{
    // In compiled games the field is an entry index with 0xFFFFFFFF meaning none, so no text is
    // checked.
    if (Code_GameData().compiled) return field == 0xFFFFFFFFu ? -1 : Code_Add(field, false);
    if (field == 0) return -1;
    if (GameFile_Text(field) == nullptr) return -2;
    return Code_Add(field, false);
}

}  // namespace

bool CRoom::LoadFromChunk(u8* record)
{
    int version = g_GameFile.headerVersion;
    u32 at = GameFile_OffsetOf(record);
    // Header versions below 6 store a 56-byte record without the physics fields at 56 to 84.
    if (!GameFile_Contains(at, version >= 6 ? ROOM_RECORD_SIZE : 56)) return false;
    u32 nameOffset = Read_U32(record), captionOffset = Read_U32(record + 4);
    if (!GameFile_TextOk(nameOffset) || !GameFile_TextOk(captionOffset)) return false;

    Clear();
    // stored points into the game file itself; Clear frees it only while ownsStoredData is set.
    stored = record;
    MEM_FREE(name);
    name = CopyText(GameFile_Text(nameOffset));
    caption = CopyText(GameFile_Text(captionOffset));
    width = Read_S32(record + 8);
    height = Read_S32(record + 12);
    speed = Read_S32(record + 16);
    persistent = Read_U32(record + 20) != 0;
    colour = Read_U32(record + 24);
    showColour = Read_U32(record + 28) != 0;

    u32 codeField = Read_U32(record + 32);
    int codeIndex = CreationCode(codeField);
    if (codeIndex == -2) return false;
    // In compiled games the field is an entry index, not a text offset, so the code text is empty.
    codeText = CopyText(Code_GameData().compiled ? "" : GameFile_Text(codeField));
    code = Code_GetByIndex(codeIndex);

    u32 flags = Read_U32(record + 36);
    viewsEnabled = (flags & 1) != 0;
    clearViewBackground = (flags & 2) != 0;
    // Bit 4 set means the display buffer is not cleared: flags 5 give views enabled, view
    // backgrounds not cleared and the buffer not cleared.
    clearDisplayBuffer = (flags & 4) == 0;

    usesPhysics = false;
    if (version >= 6) {
        usesPhysics = Read_U32(record + 56) != 0;
        gravityX = TruncateF32(Read_F32(record + 76));
        gravityY = TruncateF32(Read_F32(record + 80));
        pixelsToMetres = Read_F32(record + 84);
        // The world is made before any instance gets a body, since CopyFrom makes bodies only when
        // a world exists.
        if (usesPhysics) {
            physicsWorld = PhysicsWorld_Create(speed, pixelsToMetres);
            if (physicsWorld != nullptr) PhysicsWorld_SetGravity(physicsWorld, (float)gravityX, (float)gravityY);
        }
    }

    u32 n;
    const u8* table;
    u32 list = Read_U32(record + 40);
    if (list != 0) {
        // Background records are 40 bytes; at most ROOM_BACKGROUNDS are read and later slots keep
        // their cleared values.
        if (!ReadList(list, ROOM_BACKGROUNDS, 40, &n, &table)) return false;
        for (u32 i = 0; i < n; ++i) {
            const u8* r = g_GameFile.data + Read_U32(table + 4 * i);
            RoomBackground& b = backgrounds[i];
            b.visible = Read_U32(r) != 0;
            b.foreground = Read_U32(r + 4) != 0;
            b.background = Read_S32(r + 8);
            b.x = (float)Read_S32(r + 12);
            b.y = (float)Read_S32(r + 16);
            b.tileH = Read_U32(r + 20) != 0;
            b.tileV = Read_U32(r + 24) != 0;
            b.hspeed = (float)Read_S32(r + 28);
            b.vspeed = (float)Read_S32(r + 32);
            // Blend and alpha are not stored, so each background starts white and opaque.
            b.blend = 0xFFFFFF;
            b.alpha = 1.0f;
            // A set stretch flag scales the background to the room: a 640-wide room with a
            // 320-wide background gives xscale 2.
            if (Read_U32(r + 36) != 0 && Background_Exists(b.background)) {
                int w = Background_GetWidth(b.background), h = Background_GetHeight(b.background);
                if (w > 0) b.xscale = (float)width / (float)w;
                if (h > 0) b.yscale = (float)height / (float)h;
            }
        }
    }
    list = Read_U32(record + 44);
    if (list != 0) {
        // View records are 56 bytes; the angle is not stored and starts at 0.
        if (!ReadList(list, ROOM_VIEWS, 56, &n, &table)) return false;
        for (u32 i = 0; i < n; ++i) {
            const u8* r = g_GameFile.data + Read_U32(table + 4 * i);
            RoomView& v = views[i];
            v.visible = Read_U32(r) != 0;
            v.viewX = (float)Read_S32(r + 4);
            v.viewY = (float)Read_S32(r + 8);
            v.viewW = (float)Read_S32(r + 12);
            v.viewH = (float)Read_S32(r + 16);
            v.portX = Read_S32(r + 20);
            v.portY = Read_S32(r + 24);
            v.portW = Read_S32(r + 28);
            v.portH = Read_S32(r + 32);
            v.angle = 0;
            v.borderH = Read_S32(r + 36);
            v.borderV = Read_S32(r + 40);
            v.speedH = Read_S32(r + 44);
            v.speedV = Read_S32(r + 48);
            v.object = Read_S32(r + 52);
        }
    }
    list = Read_U32(record + 48);
    if (list != 0) {
        if (!ReadList(list, -1, ROOM_INSTANCE_RECORD_SIZE, &n, &table)) return false;
        if (n == 0) {
            // An empty list is written back into the file record as 0, so later reads of the
            // record see no list.
            Write_U32(record + 48, 0);
        } else {
            // With recordSize 0 the pointers lead straight into the game file's records.
            storedInstances = RoomDataList_New((int)n, 0);
            if (storedInstances == nullptr) return false;
            for (u32 i = 0; i < n; ++i) {
                u8* r = g_GameFile.data + Read_U32(table + 4 * i);
                storedInstances->Records()[i] = r;
                int index = CreationCode(Read_U32(r + 16));
                if (index == -2) return false;
                // The creation code field is overwritten in the file with a code index, which
                // CopyFrom reads back; a second load of the same record would read these indices
                // as file fields.
                Write_U32(r + 16, (u32)index);
            }
        }
    }
    list = Read_U32(record + 52);
    if (list != 0) {
        if (!ReadList(list, -1, ROOM_TILE_RECORD_SIZE, &n, &table)) return false;
        storedTiles = RoomDataList_New((int)n, 0);
        if (storedTiles == nullptr) return false;
        for (u32 i = 0; i < n; ++i) storedTiles->Records()[i] = g_GameFile.data + Read_U32(table + 4 * i);
    }
    return true;
}

// ---- Tiles ----------------------------------------------------------------------------------

int CRoom::AddTile(const RoomTile& tile)
{
    if (tileCount == tileCapacity) {
        auto* grown = (RoomTile*)MEM_REALLOC(tiles, (size_t)(tileCapacity + 10) * sizeof(RoomTile));
        if (grown == nullptr) return -1;
        tiles = grown;
        tileCapacity += 10;
    }
    int index = tileCount++;
    tiles[index] = tile;
    tiles[index].id = ++g_Room.tileIdCounter;
    tileCache = index;
    return index;
}

int CRoom::FindTile(int id)
{
    // The cached index is checked against the id, so a stale cache only costs the linear scan.
    if (tileCache >= 0 && tileCache < tileCount && tiles[tileCache].id == id) return tileCache;
    for (int i = 0; i < tileCount; ++i) {
        if (tiles[i].id == id) {
            tileCache = i;
            return i;
        }
    }
    return -1;
}

void CRoom::DeleteTile(int index)
{
    if (index < 0 || index >= tileCount) return;
    // Later tiles move down one place, so their indices drop by one; FindTile's id check keeps the
    // cache usable.
    std::memmove((void*)(tiles + index), tiles + index + 1, (size_t)(tileCount - index - 1) * sizeof(RoomTile));
    if (--tileCount == 0) {
        MEM_FREE(tiles);
        tiles = nullptr;
        tileCapacity = 0;
    }
}

void CRoom::HideTileLayer(float depth)
{
    // Layers match by exact float equality of depth.
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth)
{
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy)
{
    for (int i = 0; i < tileCount; ++i) {
        if (tiles[i].depth != depth) continue;
        tiles[i].x += dx;
        tiles[i].y += dy;
    }
}

void CRoom::ChangeTileLayerDepth(float oldDepth, float newDepth)
{
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i].depth == oldDepth) tiles[i].depth = newDepth;
}

namespace {

bool Covers(const RoomTile& t, float px, float py)
{
    // The box is half-open and scaled: x 10, width 16 and xscale 2 cover px from 10 up to but not
    // including 42.
    return t.x <= px && px < t.x + (float)t.width * t.xscale && t.y <= py && py < t.y + (float)t.height * t.yscale;
}

}  // namespace

void CRoom::RemoveTilesWhere(float depth, bool atPoint, float px, float py)
{
    // One pass compacts the kept tiles to the front in their order; the capacity stays unless the
    // array empties.
    int kept = 0;
    for (int i = 0; i < tileCount; ++i) {
        bool remove = tiles[i].depth == depth && (!atPoint || Covers(tiles[i], px, py));
        if (!remove) tiles[kept++] = tiles[i];
    }
    tileCount = kept;
    if (tileCount == 0) {
        MEM_FREE(tiles);
        tiles = nullptr;
        tileCapacity = 0;
    }
}

void CRoom::DeleteTileLayer(float depth)
{
    RemoveTilesWhere(depth, false, 0, 0);
}

void CRoom::DeleteTileAt(float depth, float px, float py)
{
    RemoveTilesWhere(depth, true, px, py);
}

int CRoom::FindTileInLayer(float depth, float px, float py) const
{
    // Among covering tiles the one whose centre is nearest the point wins; with a strict
    // comparison, a tie keeps the earlier tile.
    int best = -1;
    float bestDistance = 3.4028235e38f;
    for (int i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        if (t.depth != depth || !Covers(t, px, py)) continue;
        float cx = t.x + (float)t.width * t.xscale / 2;
        float cy = t.y + (float)t.height * t.yscale / 2;
        float d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void CRoom::SortTiles()
{
    bool sorted = true;
    // Tiles are kept in falling depth; an ordered array returns at once.
    for (int i = 1; i < tileCount && sorted; ++i) sorted = !(tiles[i].depth > tiles[i - 1].depth);
    if (sorted) return;
    // The insertion sort keeps tiles of equal depth in their order: depths 10, 1000, 0 become
    // 1000, 10, 0.
    for (int j = 1; j < tileCount; ++j) {
        for (int k = j; k > 0 && tiles[k].depth > tiles[k - 1].depth; --k) {
            RoomTile t = tiles[k];
            tiles[k] = tiles[k - 1];
            tiles[k - 1] = t;
        }
    }
}

// ---- Saved games ------------------------------------------------------------------------------

namespace {

// Bytes an instance record takes at least: 63 values and the variable count.
constexpr int kInstanceRecordMin = 63 * 4 + 4;
constexpr int kTileRecordBytes = 56;

}  // namespace

bool CRoom::Serialise(IBuffer* buffer)
{
    // Rooms using physics report an error through ShowError.
    if (usesPhysics || physicsWorld != nullptr) ShowError("ERROR: game_save unavailable for rooms using physics", true);
    BufferRecordWriter w{buffer};
    w.Text(caption);
    w.S32(width);
    w.S32(height);
    w.S32(speed);
    w.Flag(persistent);
    w.U32(colour);
    w.Flag(showColour);
    w.Text(codeText);
    for (const RoomBackground& b : backgrounds) {
        w.Flag(b.visible);
        w.Flag(b.foreground);
        w.S32(b.background);
        w.F32(b.x);
        w.F32(b.y);
        w.Flag(b.tileH);
        w.Flag(b.tileV);
        w.F32(b.hspeed);
        w.F32(b.vspeed);
        w.F32(b.xscale);
        w.F32(b.yscale);
        w.S32((s32)b.blend);
        w.F32(b.alpha);
    }
    w.Flag(viewsEnabled);
    for (const RoomView& v : views) {
        w.Flag(v.visible);
        // View positions are written as truncated whole numbers, which Deserialise reads back as
        // ints.
        w.S32(TruncateF32(v.viewX));
        w.S32(TruncateF32(v.viewY));
        w.S32(TruncateF32(v.viewW));
        w.S32(TruncateF32(v.viewH));
        w.S32(v.portX);
        w.S32(v.portY);
        w.S32(v.portW);
        w.S32(v.portH);
        w.F32(v.angle);
        w.S32(v.borderH);
        w.S32(v.borderV);
        w.S32(v.speedH);
        w.S32(v.speedV);
        w.S32(v.object);
        w.S32(v.surface);
    }
    w.S32(tileCount);
    for (int i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        w.F32(t.x);
        w.F32(t.y);
        w.S32(t.background);
        w.S32(t.left);
        w.S32(t.top);
        w.S32(t.width);
        w.S32(t.height);
        w.F32(t.depth);
        w.S32(t.id);
        w.F32(t.xscale);
        w.F32(t.yscale);
        w.S32((s32)t.blend);
        w.F32(t.alpha);
        w.Flag(t.visible);
    }
    // The active list and then the deactivated list are written, each as its count followed by its
    // instances; instance writing stops at the first failure.
    for (CInstance* head : {activeHead, deactivatedHead}) {
        int n = 0;
        for (CInstance* inst = head; inst != nullptr; inst = inst->next) ++n;
        w.S32(n);
        for (CInstance* inst = head; inst != nullptr && w.ok; inst = inst->next)
            if (!inst->Serialise(buffer)) w.ok = false;
    }
    return w.ok;
}

// Reads the fields in the order Serialise wrote them and returns false at the first count or
// record it cannot read.
bool CRoom::Deserialise(IBuffer* buffer, bool enterInIdMap)
{
    BufferRecordReader r{buffer};
    MEM_FREE(caption);
    caption = r.Text();
    width = r.S32();
    height = r.S32();
    speed = r.S32();
    persistent = r.Flag();
    colour = r.U32();
    showColour = r.Flag();
    MEM_FREE(codeText);
    codeText = r.Text();
    for (RoomBackground& b : backgrounds) {
        b.visible = r.Flag();
        b.foreground = r.Flag();
        b.background = r.S32();
        b.x = r.F32();
        b.y = r.F32();
        b.tileH = r.Flag();
        b.tileV = r.Flag();
        b.hspeed = r.F32();
        b.vspeed = r.F32();
        b.xscale = r.F32();
        b.yscale = r.F32();
        b.blend = (u32)r.S32();
        b.alpha = r.F32();
    }
    viewsEnabled = r.Flag();
    for (RoomView& v : views) {
        v.visible = r.Flag();
        v.viewX = (float)r.S32();
        v.viewY = (float)r.S32();
        v.viewW = (float)r.S32();
        v.viewH = (float)r.S32();
        v.portX = r.S32();
        v.portY = r.S32();
        v.portW = r.S32();
        v.portH = r.S32();
        v.angle = r.F32();
        v.borderH = r.S32();
        v.borderV = r.S32();
        v.speedH = r.S32();
        v.speedV = r.S32();
        v.object = r.S32();
        v.surface = r.S32();
    }

    s32 n = r.S32();
    // The tile count is checked against the bytes each tile takes at least.
    if (!r.Count(n, kTileRecordBytes)) return false;
    if (n > 0) {
        tiles = (RoomTile*)MEM_ALLOC_RAW((size_t)n * sizeof(RoomTile));
        if (tiles == nullptr) return false;
        tileCapacity = n;
    }
    for (s32 i = 0; i < n; ++i) {
        RoomTile t;
        t.x = r.F32();
        t.y = r.F32();
        t.background = r.S32();
        t.left = r.S32();
        t.top = r.S32();
        t.width = r.S32();
        t.height = r.S32();
        t.depth = r.F32();
        t.id = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.blend = (u32)r.S32();
        t.alpha = r.F32();
        t.visible = r.Flag();
        if (!r.ok) return false;
        int index = AddTile(t);
        if (index < 0) return false;
        // AddTile handed out the next id: the tile keeps its own instead.
        tiles[index].id = t.id;
        --g_Room.tileIdCounter;
    }

    // List 0 is the active list and list 1 the deactivated one, in Serialise's order.
    for (int list = 0; list < 2; ++list) {
        s32 count = r.S32();
        if (!r.Count(count, kInstanceRecordMin)) return false;
        for (s32 i = 0; i < count; ++i) {
            auto* inst = new CInstance;
            // An instance that fails to read is deleted before returning, as no list holds it yet.
            if (!inst->Deserialise(buffer, enterInIdMap)) {
                delete inst;
                return false;
            }
            if (list == 0) InsertActive(inst);
            else AppendDeactivated(inst);
            // The id map gains the instance only when asked to and only when no instance already
            // holds that id, so an existing entry is kept.
            if (enterInIdMap && Instance_Find(inst->id) == nullptr) g_Object.idMap.Insert(inst->id, inst);
        }
    }
    return r.ok;
}
