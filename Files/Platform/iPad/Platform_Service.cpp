/*
 * Runs the platform's part of each step and keeps its shared record. The reset walks the service
 * state, picture, gamepads and store client, and the update drives the picture poll and the
 * one-step pause.
 */
#include "Platform/iPad/Platform_Service.h"

#include "Base/Console.h"
#include "Platform/iPad/Platform_Gamepad.h"
#include "Platform/iPad/Platform_Picture.h"
#include "Platform/iPad/PurchaseController.h"

PlatformServiceState g_PlatformService;

namespace {

void (*g_AchievementQueueUpdate)() = nullptr;

}  // namespace

void Platform_SetAchievementQueueUpdate(void (*update)())
{
    g_AchievementQueueUpdate = update;
}

void PlatformService_Reset()
{
    g_PlatformService = PlatformServiceState{};
}

void PlatformIPad_Reset()
{
    PlatformService_Reset();
    Picture_Reset();
    IOSGamepad_Reset();
    PurchaseController::Instance().Reset();
}

void Platform_Update()
{
    // The ads' step hook does nothing on this platform.
    if (g_AchievementQueueUpdate != nullptr) g_AchievementQueueUpdate();
    Picture_Poll();
    PlatformServiceState& s = g_PlatformService;
    // Example: a pause marked before step N makes step N set paused and clear the mark; step N+1
    // finds no mark and clears paused, so OS_IsPaused is true for step N only.
    if (s.pausePending) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        s.paused = true;
        s.pausePending = false;
    } else if (s.paused) {
        DebugConsole->Output("Pause event has been unregistered\n");
        s.paused = false;
    }
}

void OS_SetPausePending()
{
    g_PlatformService.pausePending = true;
}

bool OS_IsPaused()
{
    return g_PlatformService.paused;
}

void Platform_RequestOtherGame(const char* path)
{
    // A null path is kept as empty text.
    g_PlatformService.otherGame = path != nullptr ? path : "";
    g_PlatformService.otherGameRequested = true;
}

bool Platform_OtherGameRequested()
{
    return g_PlatformService.otherGameRequested;
}
