#include "Runner/Engine_Wire.h"

#include <iterator>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Console.h"
#include "Base/Profile.h"
#include "Buffer/Buffer_Surface.h"
#include "Buffer/Buffer_Table.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMValue.h"
#include "Code/World.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debugger.h"
#include "Debug/Profiler.h"
#include "Extension/Extension_Ads.h"
#include "Function/Function_IAP.h"
#include "Function/Function_Push.h"
#include "Function/iPad/Platform_GameService.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Game/GameFile.h"
#include "Game/Game_Room.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "IO/IO_Main.h"
#include "Networking/Network_Manager.h"
#include "Object/Object_Event.h"
#include "Object/Object_Physics.h"
#include "Object/Object_Skeleton.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Main.h"
#include "Physics/Physics_World.h"
#include "Platform/AchievementQueue.h"
#include "Platform/iPad/Platform_Http.h"
#include "Platform/iPad/Platform_Picture.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/PurchaseController.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Draw.h"
#include "Run/Run_State.h"
#include "Run/Run_World.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Sound/Audio_Stream.h"
#include "Support/Support_Async.h"
#include "Support/Support_BufferAsync.h"
#include "host/HostApp.h"

namespace {

// ---- Start-up's own providers: what lower layers see of the game ----

// The current room's speed (frames a second); 0 without a room.
int CurrentRoomSpeed()
{
    return g_Room.current != nullptr ? g_Room.current->speed : 0;
}

// The current room's size, through which the graphics layer converts window
// points; false without a room.
bool CurrentRoomSize(int* width, int* height)
{
    if (g_Room.current == nullptr) return false;
    *width = g_Room.current->width;
    *height = g_Room.current->height;
    return true;
}

// The input state's touch positions in window pixels, per device (x, then
// y), which the window converts to rooms and views.
const s32* TouchPositionsX()
{
    return g_IO.deviceX;
}

const s32* TouchPositionsY()
{
    return g_IO.deviceY;
}

// What effects take of the room: its speed and size, and the frame rate.
EffectRoomInfo CurrentEffectRoom()
{
    EffectRoomInfo info;
    if (const CRoom* room = g_Room.current) {
        info.speed = room->speed;
        info.width = room->width;
        info.height = room->height;
    }
    info.fps = g_Run.fps;
    return info;
}

// The debug menu's tap: a release of device 0's button 1 this frame, at its
// window position scaled to the current room (to view 0's port when the
// room's views are on and view 0 is visible); window pixels without a room.
bool DebugMenuTap(float* x, float* y)
{
    if (!IO_Button_Released(kIOButtonLeft, kIOMouseDevice)) return false;
    *x = (float)g_IO.deviceX[kIOMouseDevice];
    *y = (float)g_IO.deviceY[kIOMouseDevice];
    const CRoom* room = g_Room.current;
    int windowW = GR_Window_GetWidth(), windowH = GR_Window_GetHeight();
    if (room == nullptr || windowW < 1 || windowH < 1) return true;
    float w = (float)room->width, h = (float)room->height;
    if (room->viewsEnabled && room->views[0].visible) {
        w = (float)room->views[0].portW;
        h = (float)room->views[0].portH;
    }
    *x = *x * w / (float)windowW;
    *y = *y * h / (float)windowH;
    return true;
}

// The game line of the debug menu.
bool DebugMenuGameInfo(const char** name, int* major, int* minor)
{
    if (g_GameFile.headerOffset == 0) return false;
    *name = g_GameFile.projectName;
    *major = g_Options.versionMajor;
    *minor = g_Options.versionMinor;
    return true;
}

// ---- The table ----

// Installs value with set; whether there was a value to install.
template <typename T>
bool Put(void (*set)(T), T value)
{
    set(value);
    return value != nullptr;
}

// Sets one entry of a record of hooks; whether there was a value to set.
template <typename Hooks, typename T>
bool PutField(const Hooks& (*get)(), void (*set)(const Hooks&), T Hooks::*field, T value)
{
    Hooks hooks = get();
    hooks.*field = value;
    set(hooks);
    return value != nullptr;
}

struct Seam {
    const char* name;
    bool shell;  // supplied by the shell
    // Installs the seam; false when something it installs is missing.
    bool (*install)(const ShellSeams& shell);
};

const Seam kSeams[] = {
    // The interpreter's world.
    {"world", false, [](const ShellSeams&) { return Put<IWorld*>(World_SetDefault, GameWorld()); }},
    // What the areas under the game model see of the room being played.
    {"room speed", false, [](const ShellSeams&) { return Put(Game_SetRoomSpeedQuery, CurrentRoomSpeed); }},
    {"room size", false, [](const ShellSeams&) { return Put<GRRoomSizeQuery>(GR_SetRoomSizeQuery, CurrentRoomSize); }},
    {"effect room", false, [](const ShellSeams&) { return Put<EffectRoomSource>(Effect_SetRoomSource, CurrentEffectRoom); }},
    // The window converts the input state's touch positions to rooms and views.
    {"touch positions", false,
     [](const ShellSeams&) {
         GR_Window_SetTouchSource(TouchPositionsX(), TouchPositionsY());
         return true;
     }},
    // Skeletons: the instances' events and skeletons.
    {"skeleton instances", false,
     [](const ShellSeams&) {
         SkeletonHooks hooks;
         hooks.animationUpdate = Object_PerformAnimationUpdate;
         hooks.skeletonOf = Object_SkeletonOf;
         Skeleton_SetHooks(hooks);
         return hooks.animationUpdate != nullptr && hooks.skeletonOf != nullptr;
     }},
    // Rooms' physics worlds and instances' bodies.
    {"physics services", false,
     [](const ShellSeams&) {
         const PhysicsServices& s = PhysicsWorld_Services();
         PhysicsServices_Install(s);
         return s.createWorld != nullptr && s.setGravity != nullptr && s.copyWorld != nullptr &&
                s.deleteWorld != nullptr && s.createBody != nullptr && s.deleteBody != nullptr;
     }},
    // Asynchronous events: the game's dispatch and the queues drained into it.
    {"async events", false, [](const ShellSeams&) { return Put<AsyncEventDispatch>(AsyncEvent_SetDispatch, Event_PerformAsync); }},
    {"network events", false, [](const ShellSeams&) { return Put<AsyncEventDispatch>(Network_SetDispatch, Event_PerformAsync); }},
    {"store events", false, [](const ShellSeams&) { return Put<AsyncQueueDrain>(AsyncEvent_SetStoreDrain, IAP_ProcessEvents); }},
    {"notification events", false,
     [](const ShellSeams&) { return Put<AsyncQueueDrain>(AsyncEvent_SetNotificationDrain, Push_DispatchEvents); }},
    {"store replies", false, [](const ShellSeams&) { return Put<StoreReplySink>(Purchase_SetReplySink, IAP_QueueStoreReply); }},
    {"HTTP answers", false, [](const ShellSeams&) { return Put<HttpAnswerFunction>(RunnerView_SetHttpAnswer, LoadSave_HttpComplete); }},
    // Buffers: the surfaces they read and write, and the asynchronous loads
    // that give a buffer in use back.
    {"buffer surfaces", false,
     [](const ShellSeams&) { return Put<const BufferSurfaceAccess*>(BufferSurface_Connect, GR_Surface_BufferAccess()); }},
    {"buffers in use", false,
     [](const ShellSeams&) { return Put<bool (*)(IBuffer*)>(Buffer_SetInUseRelease, BufferAsync_ReleaseBuffer); }},
    // Surfaces: GUI drawing after a surface target of the GUI pass ends.
    {"GUI drawing", false, [](const ShellSeams&) { return Put<void (*)()>(GR_Surface_SetGUIBegin, Room_BeginGUIDraw); }},
    // The game service's offline queue.
    {"achievement queue", false,
     [](const ShellSeams&) { return Put<void (*)()>(Platform_SetAchievementQueueUpdate, AchievementQueue_Update); }},
    {"achievement senders", false,
     [](const ShellSeams&) {
         AchievementQueueService service;
         service.playerId = GameCenter_LocalPlayerId;
         service.postScore = GameCenter_PostScore;
         service.postAchievement = GameCenter_PostAchievement;
         AchievementQueue_SetService(service);
         return true;
     }},
    {"picture sprites", false, [](const ShellSeams&) { return Put<PictureSpriteMaker>(Picture_SetSpriteMaker, OS_MakePictureSprite); }},
    // twl_release_mode.
    {"release mode", false, [](const ShellSeams&) { return Put<void (*)(int)>(Vexa_SetReleaseModeSwitch, Runner_SetReleaseMode); }},
    // The debug overlay's menu, timing bars and audio views.
    {"debug menu tap", false, [](const ShellSeams&) { return Put<DebugTapSource>(GR_Debug_SetTapSource, DebugMenuTap); }},
    {"debug menu game", false, [](const ShellSeams&) { return Put<DebugGameInfo>(GR_Debug_SetGameInfo, DebugMenuGameInfo); }},
    {"debug game held", false, [](const ShellSeams&) { return Put<bool (*)()>(GR_Debug_SetGameHeld, Debugger_IsPaused); }},
    {"debug audio views", false,
     [](const ShellSeams&) {
         GR_Debug_SetAudioViews(Audio_DrawSourceDebug, Audio_DrawSyncDebug);
         return true;
     }},
    // The remote debugger, the profiler and the console's log.
    {"debugger", false,
     [](const ShellSeams&) {
         Code_SetDebuggerHooks(VMDebuggerHooks{Debugger_BreakLoop, Debugger_StartService, Debugger_StopService});
         return true;
     }},
    {"debugger trace", false, [](const ShellSeams&) { return Put<void (*)(const char*)>(Console_SetTrace, Debugger_Trace); }},
    {"debugger arrays", false, [](const ShellSeams&) { return Put<void (*)(VMArray*)>(VMArray_SetFreedHook, DebugHandle_ArrayFreed); }},
    {"profiler", false,
     [](const ShellSeams&) {
         Profile_SetHooks(ProfileHooks{Profiler_HookBegin, Profiler_HookEnd});
         return true;
     }},
    {"console log", false, [](const ShellSeams&) { return Put<void (*)(const char*)>(Console_SetLog, Debug_OutputString); }},

    // ---- The shell's ----
    {"extension objects", true,
     [](const ShellSeams& s) {
         return PutField(Runner_ShellHooks, Runner_SetShellHooks, &RunnerShellHooks::setupExtensions, s.setupExtensions);
     }},
    {"game loaded", true,
     [](const ShellSeams& s) {
         return PutField(Runner_ShellHooks, Runner_SetShellHooks, &RunnerShellHooks::gameLoaded, s.gameLoaded);
     }},
    // SIGINT and SIGTERM reach game code that loops, too.
    {"stop signal", true, [](const ShellSeams& s) { return Put(HostApp_SetSignalHook, s.stopSignal); }},
    {"platform options", true, [](const ShellSeams& s) { return Put(Ads_SetOptionLookup, s.option); }},
    {"view size", true,
     [](const ShellSeams& s) {
         return PutField(GR_ViewHooks, GR_SetViewHooks, &GRViewHooks::requestSize, s.requestViewSize);
     }},
    {"view caption", true,
     [](const ShellSeams& s) { return PutField(GR_ViewHooks, GR_SetViewHooks, &GRViewHooks::setCaption, s.setViewCaption); }},
    {"picture picker", true, [](const ShellSeams& s) { return Put(Picture_SetShowPicker, s.showPicker); }},
    {"game service views", true,
     [](const ShellSeams& s) {
         return PutField(GameCenter_ShellHooks, GameCenter_SetShellHooks, &GameServiceShellHooks::present,
                         s.presentGameService);
     }},
    {"challenge handler", true,
     [](const ShellSeams& s) {
         return PutField(GameCenter_ShellHooks, GameCenter_SetShellHooks, &GameServiceShellHooks::installChallengeHandler,
                         s.installChallengeHandler);
     }},
};

constexpr size_t kSeamCount = std::size(kSeams);

// Which seams a wiring has installed.
bool s_installed[kSeamCount] = {};

void AddName(std::string* names, const char* name)
{
    if (names == nullptr) return;
    if (!names->empty()) *names += ", ";
    *names += name;
}

}  // namespace

bool Engine_Wire(const ShellSeams* shell, std::string* missing)
{
    bool complete = true;
    for (size_t i = 0; i < kSeamCount; ++i) {
        const Seam& seam = kSeams[i];
        if (seam.shell && shell == nullptr) continue;
        s_installed[i] = seam.install(shell != nullptr ? *shell : ShellSeams{});
        if (!s_installed[i]) {
            complete = false;
            AddName(missing, seam.name);
        }
    }
    return complete;
}

bool Engine_Wired(std::string* missing)
{
    bool complete = true;
    for (size_t i = 0; i < kSeamCount; ++i) {
        if (s_installed[i]) continue;
        complete = false;
        AddName(missing, kSeams[i].name);
    }
    return complete;
}
