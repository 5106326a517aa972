/*
 * Writes the whole running game as one versioned record into a byte buffer, and loads such a
 * record in two phases. A load is first queued: Queue stores one buffer in g_Run.queuedLoad with a
 * use taken, and Game_ProcessQueuedLoad later empties the queue and runs LoadRecord on it.
 * LoadRecord checks the version, then ReadSavedGame parses everything into a SavedGame without
 * touching the running game. Only when that succeeds does Install move the state, globals and
 * rooms into the live game. SavedGame's destructor frees whatever Install did not take over, so a
 * refused record leaves nothing behind.
 */
#include "Run/Run_SaveLoad.h"

#include <climits>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Buffer/BufferRecord.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/World.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Main.h"
#include "Platform/LoadSave.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Game/GameFile.h"
#include "Code/VariableAccess.h"

namespace {

// The version is both the record's first field and the marker of the virtual-key block; LoadRecord
// refuses a record with another value before reading anything else.
constexpr int kSaveVersion = 851;
// Starting capacity of the grow buffer that Game_SaveToFile fills before writing the file.
constexpr int kSaveFileBufferSize = 131072;
// Bytes a virtual key's record takes: two s16 and ten s32.
constexpr int kVirtualKeyBytes = 2 * 2 + 10 * 4;

// The queued load (g_Run.queuedLoad): its buffer is kept in use until the
// load; a file load's buffer is freed afterwards (g_Run.queuedLoadRelease),
// game code's stays (-1).

void Queue(IBuffer* buffer, int releaseHandle)
{
    // The use taken here keeps the buffer alive until Release. Queue overwrites any earlier entry,
    // so its callers check Game_LoadQueued first.
    buffer->AddUse();
    g_Run.queuedLoad = buffer;
    g_Run.queuedLoadRelease = releaseHandle;
}

// Lets go of a taken queue entry: game code's buffer stays, a file's goes.
void Release(IBuffer* buffer, int releaseHandle)
{
    buffer->ReleaseUse();
    if (releaseHandle >= 0) Buffer_Free(releaseHandle);
}

// Takes ownership of text and frees the old one. Install uses it so the saved captions move into
// g_Run without being copied.
void ReplaceText(char** slot, char* text)
{
    MEM_FREE(*slot);
    *slot = text;
}

// Fields 2-18 of a record.
struct SavedGameState {
    int gameId = 0;
    int room = -1;
    int roomCode = -1;
    int transitionKind = 0;
    int score = 0;
    bool showScore = false;
    bool captionSet = false;
    // The three captions are owned here until Install hands them over and nulls them, so the
    // destructor frees them only for a refused record.
    char* captionScore = nullptr;
    int lives = 0;
    bool showLives = false;
    char* captionLives = nullptr;
    double health = 0;
    bool showHealth = false;
    char* captionHealth = nullptr;
    int cursorSprite = -1;
    int stepCount = 0;
    bool drawEnabled = true;

    ~SavedGameState()
    {
        MEM_FREE(captionScore);
        MEM_FREE(captionLives);
        MEM_FREE(captionHealth);
    }
};

// A whole record read aside, ready to replace the running game.
struct SavedGame {
    SavedGameState state;
    SavedGlobals globals;
    int instanceIdCounter = 0;
    int tileIdCounter = 0;
    CRoom** rooms = nullptr;  // roomCount slots, each owned or null
    int roomCount = 0;
    int virtualKeysAt = 0;    // the buffer position of the virtual keys

    ~SavedGame()
    {
        // Rooms still in the array are ones Install never took. Install nulls each slot it moves
        // into the store, so those rooms are not deleted here.
        Globals_FreeSaved(&globals);
        for (int i = 0; i < roomCount; ++i) delete rooms[i];
        MEM_FREE(rooms);
    }
};

// Reads fields 2-18 in exactly the order Game_Save writes them. The caller checks r.ok once
// afterwards rather than after each field.
void ReadState(BufferRecordReader& r, SavedGameState* s)
{
    s->gameId = r.S32();
    s->room = r.S32();
    s->roomCode = r.S32();
    s->transitionKind = r.S32();
    s->score = r.S32();
    s->showScore = r.Flag();
    s->captionSet = r.Flag();
    s->captionScore = r.Text();
    s->lives = r.S32();
    s->showLives = r.Flag();
    s->captionLives = r.Text();
    s->health = r.F64();
    s->showHealth = r.Flag();
    s->captionHealth = r.Text();
    s->cursorSprite = r.S32();
    s->stepCount = r.S32();
    s->drawEnabled = r.Flag();
}

// Reads everything after the version into *g without touching the running
// game. False for a record that is short or malformed, whose current room is
// not stored, or whose pending room-change code is none the frame knows.
bool ReadSavedGame(IBuffer* buffer, SavedGame* g)
{
    BufferRecordReader r{buffer};
    ReadState(r, &g->state);
    if (!r.ok || !Globals_Read(buffer, &g->globals)) return false;

    // The two counters sit between the slot count and the slots in the record, so n is checked
    // only after they are read.
    s32 n = r.S32();
    g->instanceIdCounter = r.S32();
    g->tileIdCounter = r.S32();
    if (!r.Count(n, 4)) return false;
    if (n > 0) {
        // roomCount is set only after the allocation succeeds, so the destructor never walks an
        // array that does not exist.
        g->rooms = (CRoom**)MEM_ALLOC((size_t)n * sizeof(CRoom*));
        if (g->rooms == nullptr) return false;
        g->roomCount = n;
    }
    // Deserialising a room can move the live tile id counter. It is put back after each room, so
    // reading aside leaves the running game's counter as it was.
    int tileIdCounter = g_Room.tileIdCounter;
    for (s32 i = 0; i < n; ++i) {
        // A false flag means an empty slot. The flag read itself can fail, hence the ok check
        // before skipping.
        if (!r.Flag()) {
            if (!r.ok) return false;
            continue;
        }
        // A room that fails to deserialise is already in the array, so the destructor deletes it.
        g->rooms[i] = new CRoom;
        bool ok = g->rooms[i]->Deserialise(buffer, false);
        Room_SetTileIdCounter(tileIdCounter);
        if (!ok) return false;
    }

    // Install seeks back here and hands the block to IO_VirtualButton_Load; reading it now only
    // checks that the block is whole. When the marker equals the version, the key count is checked
    // against 44-byte records.
    g->virtualKeysAt = buffer->Position();
    if (r.S32() == kSaveVersion) r.Count(r.S32(), kVirtualKeyBytes);
    if (!r.ok) return false;
    // The code becomes NewRoomCode in Install, and the frame acts on it, so only codes the frame
    // knows are accepted.
    int code = g->state.roomCode;
    bool knownCode =
        code >= ROOM_CODE_NONE || code == ROOM_CODE_END || code == ROOM_CODE_RESTART || code == ROOM_CODE_ABORT;
    // Counters the run goes on incrementing must leave it room to.
    auto counts = [](s32 v) { return v >= 0 && v < INT_MAX; };
    if (!counts(g->instanceIdCounter) || !counts(g->tileIdCounter) || !counts(g->state.stepCount)) return false;
    // The current room must be a stored slot, because Install makes that room current and walks
    // its instance chains.
    return knownCode && g->state.room >= 0 && g->state.room < g->roomCount && g->rooms[g->state.room] != nullptr;
}

// The running game gives way to the saved one.
bool Install(IBuffer* buffer, SavedGame* g)
{
    SavedGameState& s = g->state;
    GameFile_SetGameId(s.gameId);
    g_Run.transitionKind = s.transitionKind;
    g_Run.score = s.score;
    g_Run.showScore = s.showScore;
    g_Run.captionSet = s.captionSet;
    ReplaceText(&g_Run.captionScore, s.captionScore);
    g_Run.lives = s.lives;
    g_Run.showLives = s.showLives;
    ReplaceText(&g_Run.captionLives, s.captionLives);
    g_Run.health = s.health;
    g_Run.showHealth = s.showHealth;
    ReplaceText(&g_Run.captionHealth, s.captionHealth);
    // Nulling after the move keeps ~SavedGameState from freeing captions that g_Run now owns.
    s.captionScore = s.captionLives = s.captionHealth = nullptr;
    g_Run.cursorSprite = s.cursorSprite;
    g_Run.stepCount = s.stepCount;
    g_Run.drawEnabled = s.drawEnabled;
    Globals_Install(&g->globals);

    // Every instance of the running game goes: the rooms' own, then any
    // left in the id map.
    RoomStore_Resize(0);
    // The object lists and the id map are emptied too, since they may still hold instances of the
    // old game.
    Room_SetCurrent(nullptr);
    Object_ClearInstanceLists();
    InstanceIdMap_DeleteAll();

    Object_SetInstanceIdCounter(g->instanceIdCounter);
    Room_SetTileIdCounter(g->tileIdCounter);
    // Each saved room moves into the store, and its slot in g is nulled so ~SavedGame does not
    // delete it.
    RoomStore_Resize(g->roomCount);
    for (int i = 0; i < g->roomCount; ++i) {
        RoomStore_Set(i, g->rooms[i]);
        g->rooms[i] = nullptr;
    }
    // Read-aside rooms' instances joined no list or map. Only the current room's are joined here:
    // active ones that are not deactivated rejoin the object lists, and instances from both chains
    // enter the id map unless their id is already there. Other rooms stay out, as kept rooms that
    // are not current do.
    Room_SetCurrentIndex(s.room);
    Room_SetCurrent(RoomStore_Get(s.room));
    Room_UpdateBackbufferSize();
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) {
        if (!inst->deactivated) inst->RejoinObjectLists();
        if (Instance_Find(inst->id) == nullptr) g_Object.idMap.Insert(inst->id, inst);
    }
    for (CInstance* inst = g_Room.current->deactivatedHead; inst != nullptr; inst = inst->next)
        if (Instance_Find(inst->id) == nullptr) g_Object.idMap.Insert(inst->id, inst);
    // The pending room-change code is restored, so the frame acts on it as it would have in the
    // saved game.
    NewRoomCode = s.roomCode;

    // The position recorded by ReadSavedGame. The load's result is the virtual keys' result.
    buffer->Seek(eBufferSeek_Start, g->virtualKeysAt);
    return IO_VirtualButton_Load(buffer);
}

bool LoadRecord(IBuffer* buffer)
{
    BufferRecordReader r{buffer};
    // A record of another version returns false with no warning and changes nothing.
    if (r.S32() != kSaveVersion || !r.ok) return false;
    SavedGame g;
    if (!ReadSavedGame(buffer, &g)) {
        ErrorConsole->Output("WARNING: Load game failed, the saved game is damaged\n");
        return false;
    }
    return Install(buffer, &g);
}

}  // namespace

bool Game_Save(int handle)
{
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) return false;
    BufferRecordWriter w{buffer};
    w.S32(kSaveVersion);
    w.S32(g_GameFile.gameId);
    w.S32(g_Room.currentIndex);
    w.S32(NewRoomCode);
    w.S32(g_Run.transitionKind);
    w.S32(g_Run.score);
    w.Flag(g_Run.showScore);
    w.Flag(g_Run.captionSet);
    w.Text(g_Run.captionScore);
    w.S32(g_Run.lives);
    w.Flag(g_Run.showLives);
    w.Text(g_Run.captionLives);
    w.F64(g_Run.health);
    w.Flag(g_Run.showHealth);
    w.Text(g_Run.captionHealth);
    w.S32(g_Run.cursorSprite);
    w.S32(g_Run.stepCount);
    w.Flag(g_Run.drawEnabled);
    // Globals_Save writes into the buffer directly, so its failure is folded into w.ok by hand.
    if (w.ok && !Globals_Save(buffer)) w.ok = false;
    int n = RoomStore_Count();
    w.S32(n);
    w.S32(g_Object.instanceIdCounter);
    w.S32(g_Room.tileIdCounter);
    // The loop stops at the first failed write. Each slot writes its stored flag, then the room's
    // own record.
    for (int i = 0; i < n && w.ok; ++i) {
        CRoom* room = RoomStore_Get(i);
        w.Flag(room != nullptr);
        if (room != nullptr && w.ok && !room->Serialise(buffer)) w.ok = false;
    }
    if (w.ok) IO_VirtualButton_Save(buffer);
    return true;
}

void Game_SaveToFile(const char* name)
{
    if (name == nullptr) return;
    int handle = Buffer_Create(kSaveFileBufferSize, eBufferKind_Grow, 1);
    if (handle < 0) return;
    Game_Save(handle);
    IBuffer* buffer = Buffer_Get(handle);
    // The buffer's position after Game_Save is the record's length, so only the written bytes
    // reach the file.
    LoadSave_WriteSaveFile(name, buffer->Data(), buffer->Position());
    Buffer_Free(handle);
}

void Game_LoadFromFile(const char* name)
{
    if (name == nullptr) {
        ErrorConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int size = 0;
    u8* data = nullptr;
    // The save area is tried first, then the bundle.
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) {
        ErrorConsole->Output("WARNING: Game load failed, %s not found\n", name);
        return;
    }
    int handle = Buffer_Wrap(data, size, true);
    if (handle < 0) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", handle);
        return;
    }
    // The queue is checked only after the file is wrapped, so a refused load frees that buffer
    // here.
    if (Game_LoadQueued()) {
        ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        Buffer_Free(handle);
        return;
    }
    // Passing the handle makes Release free the buffer after the load.
    Queue(Buffer_Get(handle), handle);
}

bool Game_QueueLoadBuffer(int handle)
{
    if (Game_LoadQueued()) {
        ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        ErrorConsole->Output("WARNING: No buffer available for %d\n", handle);
        return false;
    }
    // -1 marks game code's buffer, which Release never frees.
    Queue(buffer, -1);
    return true;
}

bool Game_LoadQueued()
{
    return g_Run.queuedLoad != nullptr;
}

void Game_ClearQueuedLoad()
{
    IBuffer* buffer = g_Run.queuedLoad;
    int release = g_Run.queuedLoadRelease;
    // The queue is emptied before the buffer is released, so g_Run never points at a freed buffer.
    g_Run.queuedLoad = nullptr;
    g_Run.queuedLoadRelease = -1;
    if (buffer != nullptr) Release(buffer, release);
}

bool Game_ProcessQueuedLoad()
{
    IBuffer* buffer = g_Run.queuedLoad;
    if (buffer == nullptr) return false;
    int release = g_Run.queuedLoadRelease;
    // The queue is emptied before LoadRecord, and the buffer is released whatever the result.
    g_Run.queuedLoad = nullptr;
    g_Run.queuedLoadRelease = -1;
    bool result = LoadRecord(buffer);
    Release(buffer, release);
    return result;
}
