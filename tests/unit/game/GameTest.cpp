/*
 * Builds the game-model fixture: a process-wide one-time registration of built-ins and constants,
 * then per-test resets of globals, code, run, rooms and objects. Load and LoadGame pack a game,
 * load it with the test's sprites and backgrounds kept aside, and prepare scripts, timelines,
 * objects and rooms in that order, stopping at the first failure. StartFirstRoom, Pass and
 * Timelines then drive single stages of a frame by hand, and the T_ built-ins let game code call
 * the event dispatch, event context and argument slots. TearDown deletes the run-time room copy
 * and resets every store.
 */
#include "GameTest.h"

#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Motion/Motion_State.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Game/Room_Change.h"
#include "Path/Path_Main.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Room.h"
#include "Run/Run_State.h"
#include "Run/Run_World.h"
#include "Game/GameFile.h"
#include "Graphics/Graphics_State.h"
#include "Runner/Engine_Wire.h"
#include "Runner/Runner_Form.h"
#include "Game/Runner_State.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"
#include "support/PackTest.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

int ArgInt(const VMValue* args, int i)
{
    return (int)Arg_GetReal(args, i);
}

void T_Perform(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    PerformEventOnInstance(self, other, ArgInt(args, 0), ArgInt(args, 1));
}

void T_PerformObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    PerformEvent(self, other, ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2));
}

void T_Inherited(VMValue*, CInstance* self, CInstance* other, int, VMValue*)
{
    // The parent handler runs only when the object whose event is running has a parent that
    // exists, with the same self, other, event type and sub-event.
    CObject* o = Object_Data(g_Code.eventContext.objectIndex);
    if (o != nullptr && Object_Exists(o->parentIndex))
        PerformEvent(self, other, o->parentIndex, g_Code.eventContext.eventType, g_Code.eventContext.subEvent);
}

void T_EventObject(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(r, g_Code.eventContext.objectIndex);
}

void T_EventType(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(r, g_Code.eventContext.eventType);
}

void T_EventNumber(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(r, g_Code.eventContext.subEvent);
}

void T_Arg(VMValue* r, CInstance*, CInstance*, int, VMValue* args)
{
    int i = ArgInt(args, 0);
    // An index outside the argument slots leaves the result untouched.
    if (i >= 0 && i < VM_ARGUMENT_SLOTS) Value_Copy(r, &Code_ArgumentSlot(i));
}

void T_Argc(VMValue* r, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(r, g_Code.argumentCount);
}

void T_X(VMValue* r, CInstance* self, CInstance*, int, VMValue*)
{
    Value_SetReal(r, self != nullptr ? self->x : -1);
}

void T_Timeline(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Starts from position 0 and running; looping is on when the third argument is above 0.5.
    self->timelineIndex = ArgInt(args, 0);
    self->timelineSpeed = (float)Arg_GetReal(args, 1);
    self->timelineLoop = Arg_GetReal(args, 2) > 0.5;
    self->timelinePosition = 0;
    self->timelineRunning = true;
}

}  // namespace

void RegisterTestBuiltins()
{
    int id;
    // Registration happens once; a second fixture finds test_perform and returns.
    if (Builtin_Find("test_perform", &id)) return;
    Builtin_Register("test_perform", T_Perform, 2);
    Builtin_Register("test_perform_object", T_PerformObject, 3);
    Builtin_Register("test_inherited", T_Inherited, 0);
    Builtin_Register("test_event_object", T_EventObject, 0);
    Builtin_Register("test_event_type", T_EventType, 0);
    Builtin_Register("test_event_number", T_EventNumber, 0);
    Builtin_Register("test_arg", T_Arg, 1);
    Builtin_Register("test_argc", T_Argc, 0);
    Builtin_Register("test_timeline", T_Timeline, 3);
    Builtin_Register("test_x", T_X, 0);
}

void GameTest::SetUp()
{
    MemoryManager::Init();
    Engine_Wire(nullptr);
    // Built-ins, constants and the VM are set up once per process; the resets below run for every
    // test.
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        InitTWLFunctions();
        VMHarness::RegisterPrint();
        RegisterTestBuiltins();
        Constants_RegisterBuiltins();
        OS_RegisterConstants();
        Game_RegisterConstants();
        VM_Init();
    }
    Globals_Init();
    Game_Reset();
    Code_Reset();
    // Headless by default; FrameTest clears it for games that must keep running.
    g_Code.headless = true;
    Run_Reset();
    Room_Reset();
    Object_Reset();
}

void GameTest::TearDown()
{
    // StartFirstRoom makes a heap copy of the room template, so the current room is deleted only
    // when it is not the stored template itself.
    if (g_Room.current != RoomStore_Get(g_Room.currentIndex)) delete g_Room.current;
    Run_Reset();
    Room_Reset();
    Object_Reset();
    Script_Reset();
    TimeLine_Reset();
    Path_Reset();
    Motion_Reset();
    Code_ReleaseAll();
    Game_Reset();
    Sprite_Reset();
    Background_Reset();
    // The window's views and sizes a room set (mouse_x reads through them).
    Graphics_Reset();
    Code_Reset();
}

namespace {

// Sprites and backgrounds a test set up (TestSprite_Set,
// TestBackground_Set) stay when the game has none of its own.
bool LoadPacked(const twpack::PackOutput& out, std::string* log)
{
    u8* data = (u8*)MEM_ALLOC(out.data.size() + 1);
    std::memcpy(data, out.data.data(), out.data.size());
    // The loader's console output is captured for the log.
    testing::internal::CaptureStdout();
    Code_Load(data, (u32)out.data.size());
    AssetTable<CSprite> sprites;
    AssetTable<CBackground> backgrounds;
    // The test's own sprites and backgrounds are moved aside so loading fills empty tables.
    std::swap(sprites, g_Sprites.table);
    std::swap(backgrounds, g_Backgrounds.table);
    bool ok = LoadGameData();
    // They come back only when the game loaded none of its own; whatever is left aside is then
    // cleared.
    if (g_Sprites.table.Count() == 0) std::swap(sprites, g_Sprites.table);
    if (g_Backgrounds.table.Count() == 0) std::swap(backgrounds, g_Backgrounds.table);
    sprites.Clear();
    backgrounds.Clear();
    // Short-circuits, so a failed load or stage skips the later preparation.
    ok = ok && Script_Prepare() && TimeLine_Prepare() && Object_PrepareAll() && Room_Prepare();
    std::string text = testing::internal::GetCapturedStdout();
    if (log != nullptr) *log = text;
    return ok;
}

}  // namespace

bool GameTest::Load(const std::string& json, twpack::CodeMode mode, std::string* log, bool check)
{
    bool packed = false;
    twpack::PackOutput out = PackOrFail(json, mode, check, &packed);
    if (!packed) return false;
    return LoadPacked(out, log);
}

bool GameTest::LoadGame(twpack::Game& game, twpack::CodeMode mode, std::string* log)
{
    twpack::PackSettings settings;
    settings.mode = mode;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    bool packed = twpack::PackGame(game, settings, &out, &errors);
    EXPECT_TRUE(packed) << Pack_ErrorText(errors);
    if (!packed) return false;
    return LoadPacked(out, log);
}

void GameTest::StartFirstRoom()
{
    Object_PrepareEventLists();
    int index = Room_First();
    auto* room = new CRoom;
    room->CopyFrom(Room_Data(index), true);
    g_Room.current = room;
    g_Room.currentIndex = index;
    // Instances destroyed by an earlier Create event are skipped; each one left is marked created
    // after its Create event and creation code.
    for (int k = 0; k < room->createdCount; ++k) {
        CInstance* inst = Instance_Find(room->createdIds[k]);
        if (inst == nullptr || inst->deleted) continue;
        PerformEventOnInstance(inst, inst, EVENT_CREATE, EVENT_SUB_NONE);
        if (inst->creationCode != nullptr) Code_Execute(inst, inst, inst->creationCode, nullptr);
        inst->created = true;
    }
    // Instances marked deleted are removed after each stage, before the next stage's events see
    // them.
    room->RemoveMarked();
    PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
    room->RemoveMarked();
    if (room->code != nullptr) {
        // The room's creation code runs with a temporary instance as self and other, deleted
        // afterwards.
        auto* temp = new CInstance(0, 0, false, 0, 0);
        Code_Execute(temp, temp, room->code, nullptr);
        delete temp;
    }
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
    room->RemoveMarked();
}

void GameTest::Pass(int type, int subEvent)
{
    int n = Object_EventListCount(type, subEvent);
    const int* list = Object_EventList(type, subEvent);
    for (int k = 0; k < n; ++k) {
        CObject* o = Object_Data(list[k]);
        if (o == nullptr) continue;
        // The instances are copied first so events that create or destroy instances do not change
        // the walk; IsUsable is checked when each one's turn comes.
        std::vector<CInstance*> instances;
        for (ObjectInstanceNode* node = o->instances.head; node != nullptr; node = node->next)
            instances.push_back(node->instance);
        for (CInstance* inst : instances)
            if (inst->IsUsable()) PerformEventOnInstance(inst, inst, type, subEvent);
    }
}

void GameTest::Timelines()
{
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr;) {
        // The next instance is taken before the events, which may change this one.
        CInstance* next = inst->next;
        CTimeLine* t = TimeLine_Data(inst->timelineIndex);
        if (inst->IsUsable() && inst->timelineRunning && t != nullptr && t->GetCount() > 0) {
            float p = inst->timelinePosition, s = inst->timelineSpeed;
            if (s >= 0) {
                // Moving forward runs moments at or after the position and before position +
                // speed; at speed 0 it starts from the previous position. With moments at 0 and 1,
                // position 0 and speed 1, only moment 0 runs this step.
                int first = t->FindFirstAtOrAfter(s > 0 ? p : inst->timelinePrevious);
                int end = t->FindFirstAtOrAfter(p + s);
                for (int m = first; m < end; ++m) Event_PerformTimeline(inst, inst, inst->timelineIndex, m);
            } else {
                // Moving backward runs from the last moment at or before the position down to, but
                // not including, the first at or after position + speed: at 5 with speed -1 and
                // moments 3, 4, 5, only 5 runs.
                int end = t->FindFirstAtOrAfter(p + s);
                for (int m = t->FindLastAtOrBefore(p); m > end; --m)
                    Event_PerformTimeline(inst, inst, inst->timelineIndex, m);
            }
            // The position advances only when no event moved it.
            if (inst->timelinePosition == p) inst->timelinePosition = p + s;
            inst->timelinePrevious = p;
            float last = (float)t->GetTime(t->GetCount() - 1);
            // A looping timeline wraps to 0 past its last moment going forward, and to the last
            // moment below 0 going backward.
            if (s >= 0 && inst->timelineLoop && inst->timelinePosition > last) inst->timelinePosition = 0;
            if (s < 0 && inst->timelineLoop && inst->timelinePosition < 0) inst->timelinePosition = last;
        }
        inst = next;
    }
}

std::string GameTest::Global(const char* name)
{
    VMValue v{};
    // An unset global gives "" with nothing to free.
    if (!Variable_GetGlobal(Variable_AddName(name), ARRAY_WHOLE, &v)) return "";
    std::string text = VMHarness::ValueText(v);
    Value_Free(&v);
    return text;
}

}  // namespace gametest
