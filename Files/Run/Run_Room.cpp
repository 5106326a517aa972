#include "Run/Run_Room.h"

#include <climits>
#include <memory>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Debug/Debugger.h"
#include "Extension/Extension_Main.h"
#include "Font/Graphics_Text.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Game/Room_Change.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_SaveLoad.h"
#include "Game/Runner_State.h"
#include "Sound/Audio_Main.h"

namespace {

void CarriedClear()
{
    for (int i = 0; i < g_Run.carriedCount; ++i) delete g_Run.carried[i];
    g_Run.carriedCount = 0;
}

void CarriedAppend(CInstance* copy)
{
    if (g_Run.carriedCount == g_Run.carriedCapacity) {
        int grown = g_Run.carriedCapacity == 0 ? 10 : g_Run.carriedCapacity * 2;
        auto** p = (CInstance**)MEM_REALLOC(g_Run.carried, (size_t)grown * sizeof(CInstance*));
        if (p == nullptr) {
            delete copy;
            return;
        }
        g_Run.carried = p;
        g_Run.carriedCapacity = grown;
    }
    g_Run.carried[g_Run.carriedCount++] = copy;
}

// The room data placed an instance with this id in the room, or null.
CInstance* FindActive(CRoom* room, int id)
{
    for (CInstance* inst = room->activeHead; inst != nullptr; inst = inst->next)
        if (inst->id == id) return inst;
    return nullptr;
}

// Takes the current room out of play: no current room.
void ForgetCurrent(CRoom* room)
{
    if (g_Room.current == room) Room_SetCurrent(nullptr);
}

// The temporary instance a room's creation code runs on; it goes also when
// an error ending the run unwinds through here.
void RunRoomCode(CCode* code)
{
    std::unique_ptr<CInstance> temp(new CInstance(0, 0, false, 0, 0));
    Code_Execute(temp.get(), temp.get(), code, nullptr);
}

}  // namespace

// ---- The room store -----------------------------------------------------------------------

int RoomStore_Count()
{
    return g_Run.roomCount;
}

CRoom* RoomStore_Get(int index)
{
    return index >= 0 && index < g_Run.roomCount ? g_Run.rooms[index] : nullptr;
}

void RoomStore_Resize(int count)
{
    if (count < 0) count = 0;
    // A store whose block would not fit the memory manager's sizes (a room
    // index from a damaged game file) is refused: the callers then find no
    // slot.
    if ((u64)count > (u64)INT_MAX / sizeof(CRoom*)) return;
    for (int i = count; i < g_Run.roomCount; ++i) {
        ForgetCurrent(g_Run.rooms[i]);
        delete g_Run.rooms[i];
    }
    if (count == 0) {
        MEM_FREE(g_Run.rooms);
        g_Run.rooms = nullptr;
        g_Run.roomCount = 0;
        return;
    }
    auto** p = (CRoom**)MEM_REALLOC(g_Run.rooms, (size_t)count * sizeof(CRoom*));
    if (p == nullptr) return;
    for (int i = g_Run.roomCount; i < count; ++i) p[i] = nullptr;
    g_Run.rooms = p;
    g_Run.roomCount = count;
}

void RoomStore_Set(int index, CRoom* room)
{
    if (index < 0) return;
    if (index >= g_Run.roomCount) RoomStore_Resize(index + 1);
    if (index >= g_Run.roomCount) return;
    if (g_Run.rooms[index] != room) {
        ForgetCurrent(g_Run.rooms[index]);
        delete g_Run.rooms[index];
    }
    g_Run.rooms[index] = room;
}

void Run_FreeGame()
{
    Game_ClearQueuedLoad();
    CarriedClear();
    MEM_FREE(g_Run.carried);
    g_Run.carried = nullptr;
    g_Run.carriedCapacity = 0;
    RoomStore_Resize(0);
    Room_SetCurrent(nullptr);
    Room_SetCurrentIndex(-1);
}

// ---- Game start and end -------------------------------------------------------------------------

void StartGame()
{
    DebugConsole->Output("StartGame()\n");
    Object_PrepareEventLists();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    g_Run.stepCount = 0;
    g_Run.transitionKind = 0;

    // The game data carries no library initialisation codes: the extensions'
    // init functions come first.
    if (!Extension_RunInitFunctions()) return;

    GR_Window_SetCursor(g_Options.showCursor ? 0 : -1);
    GR_SetTextureInterpolation(g_GraphicsDevice.interpolationOption ? 1 : 0);

    // A new game: whatever an earlier one left goes.
    RoomStore_Resize(0);
    Room_SetCurrent(nullptr);
    RoomStore_Resize(Room_Count());
    CarriedClear();

    // A game started for the debugger waits for the IDE's go.
    if (!Debugger_WaitingToStart()) Run_EnterFirstRoom();
    DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager::DumpTotal();
}

void Run_EnterFirstRoom()
{
    int first = Room_First();
    if (first < 0) return;
    NewRoomCode = first;
    StartRoom(first, true);
    // A room_goto from the first room's Create events is entered now.
    if (NewRoomCode >= 0 && Room_Exists(NewRoomCode)) {
        int next = NewRoomCode;
        EndRoom(false);
        StartRoom(next, false);
    }
}

void EndGame()
{
    EndRoom(true);
    RoomStore_Resize(0);
    Room_SetCurrent(nullptr);
    if (!Extension_RunFinalFunctions()) return;
    GR_Window_SetCursor(0);
    Audio_StopAll(true);
    GR_ResetDrawSettings();
    GR_ResetRenderStates();
    VertexFormat_FreeAll();
}

// ---- Rooms -----------------------------------------------------------------------------------

void EndRoom(bool gameEnding)
{
    CRoom* room = g_Room.current;
    if (room == nullptr) return;
    room->RemoveMarked();

    // The end events run even though a change is pending.
    int pending = NewRoomCode;
    NewRoomCode = ROOM_CODE_NONE;
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
    room->RemoveMarked();
    if (gameEnding) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_END);
        room->RemoveMarked();
    }
    NewRoomCode = pending;
    // What the end events queued belongs to this room.
    ApplyDeferredChanges();

    IO_VirtualButton_ClearAll();

    CarriedClear();
    for (CInstance* inst = room->activeHead; inst != nullptr; inst = inst->next) {
        if (!inst->IsUsable() || !inst->persistent) continue;
        auto* copy = new CInstance(inst->id, inst->objectIndex, false, inst->x, inst->y);
        copy->CopyFrom(inst, false);
        CarriedAppend(copy);
        inst->deleted = true;
    }
    room->RemoveMarked();

    if (!room->persistent) {
        if (RoomStore_Get(g_Room.currentIndex) == room) RoomStore_Set(g_Room.currentIndex, nullptr);
        else delete room;
        Room_SetCurrent(nullptr);
    } else {
        // A kept room's instances, every one of them (a deactivated one left
        // in the active list too), wait outside the object lists and the id
        // map until the room is entered again: the room is their one owner.
        for (CInstance* inst = room->activeHead; inst != nullptr; inst = inst->next) {
            inst->LeaveObjectLists();
            g_Object.idMap.RemoveValue(inst->id, inst);
        }
        for (CInstance* inst = room->deactivatedHead; inst != nullptr; inst = inst->next)
            g_Object.idMap.RemoveValue(inst->id, inst);
    }
    g_Object.pendingObjectChanges.Clear();
    g_Object.pendingDepthChanges.Clear();
    g_Object.pendingActivations.Clear();
}

void StartRoom(int index, bool first)
{
    if (index < 0) return;
    NewRoomCode = ROOM_CODE_NONE;
    if (first) IO_Clear();
    Effect_Clear();

    if (index >= RoomStore_Count()) RoomStore_Resize(index + 1);
    Room_SetCurrentIndex(index);
    CRoom* room = RoomStore_Get(index);
    bool created = room == nullptr;
    if (created) {
        room = new CRoom;
        RoomStore_Set(index, room);
        Room_SetCurrent(room);
        room->CopyFrom(Room_Data(index), true);
    } else {
        Room_SetCurrent(room);
        for (CInstance* inst = room->activeHead; inst != nullptr; inst = inst->next) {
            inst->RejoinObjectLists();
            g_Object.idMap.Insert(inst->id, inst);
        }
        for (CInstance* inst = room->deactivatedHead; inst != nullptr; inst = inst->next)
            g_Object.idMap.Insert(inst->id, inst);
    }
    Room_UpdateBackbufferSize();

    // Persistent instances carried over from the room left.
    for (int c = 0; c < g_Run.carriedCount; ++c) {
        CInstance* copy = g_Run.carried[c];
        CInstance* inst = FindActive(room, copy->id);
        if (inst != nullptr) {
            // The room data placed this very instance: it takes the state.
            inst->CopyFrom(copy, true);
            room->UnlinkActive(inst);
            room->InsertActive(inst);
            inst->RefreshPhysicsBody(room);
        } else {
            inst = new CInstance(copy->id, copy->objectIndex, false, copy->x, copy->y);
            inst->CopyFrom(copy, true);
            inst->CreatePhysicsBody(room);
            room->InsertActive(inst);
            g_Object.idMap.Insert(inst->id, inst);
        }
        inst->skipCreate = true;
    }
    CarriedClear();

    if (created) {
        for (int k = 0; k < room->createdCount; ++k) {
            CInstance* inst = Instance_Find(room->createdIds[k]);
            if (inst == nullptr) continue;
            if (inst->skipCreate) {
                inst->skipCreate = false;
                continue;
            }
            if (inst->deleted) continue;
            PerformEventOnInstance(inst, inst, EVENT_CREATE, EVENT_SUB_NONE);
            if (inst->creationCode != nullptr) Code_Execute(inst, inst, inst->creationCode, nullptr);
            inst->created = true;
        }
        MEM_FREE(room->createdIds);
        room->createdIds = nullptr;
        room->createdCount = 0;
    }
    room->RemoveMarked();

    if (first) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
        room->RemoveMarked();
    }
    if (created && room->code != nullptr) {
        RunRoomCode(room->code);
        if (g_Code.headless) Runner_HeadlessExit();
    }
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
    room->RemoveMarked();
}

void Runner_HeadlessExit()
{
    Engine_Exit(g_Code.errorAborting ? EXIT_STATUS_ABORTED : EXIT_STATUS_GAME_ENDED);
}
