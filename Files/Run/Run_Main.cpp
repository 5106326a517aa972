/*
 * Drives the game from the platform's per-frame call. Run_Frame paces frames against the room
 * speed and keeps the frames-per-second count. It runs one DoAStep unless the debugger has paused,
 * then acts on NewRoomCode through Run_ActOnRoomCode. DoAStep runs the event stages in a fixed
 * order, each through RunStage, so that queued deletes and object, depth and activation changes
 * are applied between stages. The step stops at the first stage that leaves a room change pending.
 * All of it shares g_Run, g_Room.current and the global NewRoomCode.
 */
#include "Run/Run_Main.h"

#include <cmath>
#include <cstdio>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Base/Profile.h"
#include "Debug/Debugger.h"
#include "Debug/Profiler.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "IO/IO_Main.h"
#include "Networking/Network_Manager.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Particle/Particle_Main.h"
#include "Platform/Timing.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Events.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Game/Runner_State.h"
#include "Sound/Sound_Main.h"
#include "Support/Support_Async.h"

namespace {

// The frame rate asked for without a room, and after the game ended.
constexpr int kSpeedWithoutRoom = 60;

// The current room's speed, at least 1 (written back); kSpeedWithoutRoom
// without a room.
int RoomSpeed()
{
    if (g_Room.current == nullptr) return kSpeedWithoutRoom;
    // The clamp is stored in the room itself, so frame pacing never divides by a speed of 0 or
    // below.
    if (g_Room.current->speed < 1) g_Room.current->speed = 1;
    return g_Room.current->speed;
}

// Runs one stage, applies the deferred changes; false when a room change is
// pending afterwards.
template <typename Stage>
bool RunStage(Stage stage)
{
    stage();
    ApplyDeferredChanges();
    // For example, a room_goto in Begin Step sets NewRoomCode, this returns false, and the &&
    // chain in DoAStep skips every later stage.
    return NewRoomCode == ROOM_CODE_NONE;
}

}  // namespace

// ---- Frame ----------------------------------------------------------------------------

void Run_Start()
{
    if (!g_Run.gameRunning) {
        g_Run.gameRunning = true;
        StartGame();
    }
    g_Run.gameRunning = true;
    Debugger_SetPaused(false);

    s64 now = Timing_Time();
    // Both clocks start at the same instant, so the first frame sees no lateness and begins a
    // fresh one-second count.
    g_Run.expectedStart = g_Run.secondMarker = now;
    g_Run.fps = 0;
    g_Run.frameCounter = 0;
    ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    MemoryManager::DumpMemory(0, "Current Memory Stats");
    // The first step's deltaTime is measured from entry into the loop.
    g_Run.previousStepTime = now;

    // While the debugger is paused, Run_Frame skips the step until the IDE lets the game run.
    if (Debugger_WaitingToStart()) {
        Debugger_SetPaused(true);
        Profiler_StartCapture();
        ErrorConsole->Output("...Waiting for debugger to connect...\n");
    } else if (g_Runner.profileDumpFile != nullptr && g_Runner.profileDumpFile[0] != '\0') {
        Profiler_StartDump(g_Runner.profileDumpFile, g_Runner.profileDumpSeconds);
    }
}

int Run_Frame()
{
    MemoryManager::Tick();
    s64 now = Timing_Time();
    // A clock reading earlier than the expected start is clamped, so lateness is never negative.
    if (now < g_Run.expectedStart) g_Run.expectedStart = now;
    int speed = RoomSpeed();
    s64 lateness = now - g_Run.expectedStart;
    // The clock counts 1,000,000 units per second. At speed 60 the period is about 16666.7; if the
    // frame starts 4000 late, the wait is about 12666.7 and the next frame is expected at now +
    // 12666. A frame late by more than a period waits 0. The negated test also turns a NaN into 0.
    float wait = 1000000.0f / (float)speed - (float)lateness;
    if (!(wait > 0.0f)) wait = 0.0f;
    if (wait > 1000000.0f) wait = 1000000.0f;
    g_Run.expectedStart = now + (s64)wait;
    if (g_Run.expectedStart < g_Run.secondMarker) g_Run.secondMarker = g_Run.expectedStart;
    // When the expected start crosses a whole-second boundary, fps takes the count for the past
    // second and counting restarts at 1 for this frame. For example, a marker at 2.9 s and an
    // expected start of 3.01 s compare 3 > 2.
    if (g_Run.expectedStart / 1000000 > g_Run.secondMarker / 1000000) {
        g_Run.fps = g_Run.frameCounter;
        g_Run.frameCounter = 1;
        g_Run.secondMarker = g_Run.expectedStart;
    } else {
        ++g_Run.frameCounter;
    }

    Profiler_BeginFrame();
    Sound_Tick();
    if (!Debugger_IsPaused()) {
        if (g_Run.displayResetCounter >= 2) {
            GR_D3D_DisplayResetPending();
            --g_Run.displayResetCounter;
        } else if (g_Run.displayResetCounter == 1) {
            GR_D3D_Reset();
            g_Run.displayResetCounter = 0;
        }
        GR_D3D_Start_Frame();
        Profiler_BeginStep();
        DoAStep();
        Profiler_EndStep();
        IO_VirtualButton_DrawAll();
        // A frame that ends with a room pending has not drawn that room.
        GR_D3D_Finish_Frame(NewRoomCode < 0 && g_Run.drawEnabled);
        // A request for another game aborts this one at once; the room-change code is then not
        // acted on.
        if (Platform_OtherGameRequested()) {
            NewRoomCode = ROOM_CODE_ABORT;
            g_Run.gameRunning = false;
            return kSpeedWithoutRoom;
        }
        if (!Run_ActOnRoomCode()) return kSpeedWithoutRoom;
    }
    Profiler_EndFrame();
    s64 end = Timing_Time();
    // The first frame reports 0, since there is no earlier frame end to measure from.
    Debugger_Poll(g_Run.previousFrameEnd != 0 ? (float)(end - g_Run.previousFrameEnd) : 0.0f);
    g_Run.previousFrameEnd = end;
    // The IDE let the game run: its first room starts now.
    if (Debugger_TakeStartGo()) Run_EnterFirstRoom();
    // The speed is read again because the step or a room change may have replaced the room or its
    // speed.
    return RoomSpeed();
}

bool Run_ActOnRoomCode()
{
    int code = NewRoomCode;
    if (code == ROOM_CODE_NONE) return true;
    if (code >= 0) {
        if (!Room_Exists(code)) {
            // Only a saved game can bring a code that names no room.
            char text[64];
            std::snprintf(text, sizeof text, "Unexisting room number: %d", code);
            ShowError(text, true);
            g_Run.gameRunning = false;
            return false;
        }
        // The room being left runs its end events and hands its persistent instances to the carry
        // list, which StartRoom then places in the new room.
        EndRoom(false);
        StartRoom(code, false);
        return true;
    }
    if (code == ROOM_CODE_RESTART) {
        EndGame();
        StartGame();
        return true;
    }
    if (code == ROOM_CODE_END || code == ROOM_CODE_ABORT) {
        g_Run.gameRunning = false;
        return false;
    }
    // Any other negative code is ignored, and the game goes on.
    return true;
}

// ---- Step -----------------------------------------------------------------------------

void Run_AdvanceImage(CInstance* inst)
{
    // For example, with 4 frames, an index of 3.5 and a speed of 0.75 give 4.25; trunc is 4, which
    // is not below 4, so the index becomes 0.25 and Animation End runs. With a speed of -0.5, an
    // index of 0.2 becomes -0.3, which wraps to 3.7.
    inst->imageIndex += inst->imageSpeed;
    int n = inst->GetImageNumber();
    float index = inst->imageIndex;
    if (std::trunc(index) < (float)n) {
        if (index >= 0.0f) return;
        inst->imageIndex = index + (float)n;
    } else {
        inst->imageIndex = index - (float)n;
    }
    // A deleted instance still has its index wrapped but gets no event.
    if (!inst->deleted) PerformEventOnInstance(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
}

void DoAStep()
{
    if (g_Room.current == nullptr) return;
    s64 now = Timing_Time();
    g_Run.deltaTime = now - g_Run.previousStepTime;
    g_Run.previousStepTime = now;

    Game_ProcessQueuedLoad();
    // The queued load may leave no current room.
    if (g_Room.current == nullptr) return;

    GR_Timing_Mark(0xFF00FF00, "IO&Vexa");
    IO_Update();
    Platform_Update();
    GR_Timing_EndMarker();

    GR_Timing_Mark(0xFF0000FF, "Update");
    // The timeline stage runs only when some active instance has a running timeline. Path work
    // runs only when some instance has a path index of 0 or more.
    bool anyTimeline = false, anyPath = false;
    // The next node is read first, following the walk rule the event stages keep.
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr;) {
        CInstance* next = inst->next;
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        inst->pathPositionPrevious = inst->pathPosition;
        Run_AdvanceImage(inst);
        anyTimeline = anyTimeline || inst->timelineRunning;
        anyPath = anyPath || inst->pathIndex >= 0;
        inst = next;
    }

    bool physicsStepped = false;
    // The order of the stages is fixed. Because && stops at the first false, a room change stops
    // the step right after the stage that caused it, once that stage's deferred changes have been
    // applied.
    bool whole = RunStage([] { ProfileZone z(eZone_HandleStep); HandleStep(STEP_BEGIN); }) &&
                 RunStage([] { Network_Update(); }) &&
                 RunStage([anyTimeline] { if (anyTimeline) HandleTimelines(); }) &&
                 RunStage([] { ProfileZone z(eZone_HandleAlarm); HandleAlarms(); }) &&
                 RunStage([] { HandleKeyboard(); }) &&
                 RunStage([] { ProfileZone z(eZone_HandleMouse); HandleMouse(); }) &&
                 RunStage([] { ProfileZone z(eZone_HandleStep); HandleStep(STEP_NORMAL); }) &&
                 RunStage([anyPath, &physicsStepped] { ProfileZone z(eZone_HandleInstanceMovement); physicsStepped = UpdateMotion(anyPath); }) &&
                 RunStage([] { ProfileZone z(eZone_HandleOther); HandleBoundary(); }) &&
                 RunStage([] { ProcessAsyncEvents(); });
    // The collision stage and its test are skipped when the physics world ran.
    if (whole && !physicsStepped) whole = RunStage([] { ProfileZone z(eZone_HandleCollision); HandleCollisions(); });
    if (whole) whole = RunStage([] { ProfileZone z(eZone_HandleStep); HandleStep(STEP_END); });
    // A step cut short by a room change skips particles, removal, drawing and scrolling. The open
    // marker is closed so the markers stay paired.
    if (!whole) {
        GR_Timing_EndMarker();
        return;
    }
    {
        ProfileZone zone(eZone_ParticleSystemUpdateAll);
        ParticleSystem_UpdateAll();
    }
    GR_Timing_EndMarker();

    GR_Timing_Mark(0xFF00FFFF, "Draw");
    // Destroyed instances are removed before the draw, so they are never drawn.
    g_Room.current->RemoveMarked();
    if (g_Run.drawEnabled) {
        ProfileZone zone(eZone_DrawRoom);
        g_Room.current->Draw();
        // The draw events may queue changes, which are applied before the scroll.
        ApplyDeferredChanges();
    }
    GR_Timing_EndMarker();

    GR_Timing_Mark(0xFF008080, "Scroll");
    g_Room.current->ScrollBackgrounds();
    ApplyDeferredChanges();
    // Only steps that reach the end are counted.
    ++g_Run.stepCount;
    GR_Timing_EndMarker();
}

void ApplyDeferredChanges()
{
    Object_ApplyPendingDeletes();
    InstanceQueue& objects = g_Object.pendingObjectChanges;
    InstanceQueue& depth = g_Object.pendingDepthChanges;
    InstanceQueue& activations = g_Object.pendingActivations;
    // Pending deletes are applied even when all three queues are empty.
    if (objects.count == 0 && depth.count == 0 && activations.count == 0) return;
    ProfileZone z(eZone_UpdateActiveLists);
    CRoom* room = g_Room.current;

    // Object changes: the lists of the new object, and the depth it brings.
    for (int i = 0; i < objects.count; ++i) objects.items[i]->ApplyObjectChange();
    objects.Clear();

    // Depth changes: all listed instances leave the active list, then each
    // goes back after the instances of its depth, in list order. Instances
    // waiting for their activation are placed by the activation pass.
    if (depth.count > 0 && room != nullptr) {
        auto placedHere = [](const CInstance* inst) {
            return !inst->deactivated && !g_Object.pendingActivations.Contains(inst);
        };
        // Every listed instance is unlinked before any is inserted again, so each insertion finds
        // its place among instances that are staying. An instance listed twice is unlinked and
        // inserted once per listing.
        for (int i = 0; i < depth.count; ++i)
            if (placedHere(depth.items[i])) room->UnlinkActive(depth.items[i]);
        for (int i = 0; i < depth.count; ++i)
            if (placedHere(depth.items[i])) room->InsertActive(depth.items[i]);
    }
    depth.Clear();

    // Activation: instances move between the two lists by their flag.
    if (activations.count > 0 && room != nullptr) room->UpdateActivation();
    activations.Clear();
}
