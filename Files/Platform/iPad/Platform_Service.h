// The platform's service of every game step and its one-step pause event,
// and the request to run another game.
//
// Pause: the application resigning active marks a pause event for the next
// step (OS_SetPausePending). The step's platform update then raises the
// paused flag for exactly that step ("Pause event has been registered for
// this frame"), and the update of the step after clears it ("Pause event
// has been unregistered"). Marks made before a step count once however many
// there were.
//
// Another game: the player built-ins keep the game asked for; at the end of
// the frame the engine sees the request and ends the running game. Nothing
// on this platform starts the new one.
//
// The area's state is one record, g_PlatformService, with one reset.
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "Base/Types.h"
#include "Platform/iPad/Platform_Picture.h"

struct PlatformServiceState {
    // The runner's orientation bits (RunnerOrientationBit, iPad_Platform.h):
    // 1 landscape right, 2 landscape left, 4 portrait, 8 portrait upside
    // down; the launch sets them from "UISupportedInterfaceOrientations".
    u32 allowedOrientations = 0;
    // Set when the allowed orientations change or an advertisement ends;
    // the next frame brings the view to the front.
    bool rootViewRefreshPending = false;
    // The options file's OrientLandscape, OrientPortrait,
    // OrientLandscapeFlipped and OrientPortraitFlipped.
    bool optionOrientations[4] = {true, true, true, true};
    // Set by SetupPushNotifications when "EnablePushNotification" is set;
    // the notification built-ins read it.
    bool pushNotificationsEnabled = false;
    bool pausePending = false;
    bool paused = false;
    bool otherGameRequested = false;
    std::string otherGame;  // the resolved path of the game asked for
    // ---- Dialogs (iPad_Platform.h) ----
    std::string dialogCaption;  // the window caption
    void (*dialogPanelAnswer)(int id, bool ok, const char* field1, const char* field2) = nullptr;
    // The answer functions of the alerts on screen or waiting, by token.
    std::map<int, void (*)(int button)> alertAnswers;
    int nextAlert = 0;
};

extern PlatformServiceState g_PlatformService;

// What the shell sets: the orientations the game allows (at launch), the
// root view's refresh after an advertisement, and push notifications on.
inline void PlatformService_SetAllowedOrientations(u32 mask) { g_PlatformService.allowedOrientations = mask; }
inline void PlatformService_SetRootViewRefreshPending(bool on) { g_PlatformService.rootViewRefreshPending = on; }
inline void PlatformService_SetPushNotificationsEnabled(bool on) { g_PlatformService.pushNotificationsEnabled = on; }

void PlatformService_Reset();
// The area's reset: the service state, the picture hand-over, the gamepads'
// slots and the store client's lists.
void PlatformIPad_Reset();

// Once per game step, after the input update and before the instances'
// stages, in this order: the ads' hook (nothing on this platform), the
// offline achievement queue, the picture capture, then the pause event.
void Platform_Update();

// The offline achievement queue's per-step update (Platform/AchievementQueue.h
// sits above this layer; Engine_Wire installs it); null sends nothing.
void Platform_SetAchievementQueueUpdate(void (*update)());

// Marks a pause event for the next step (the application resigns active).
void OS_SetPausePending();
// True during the one step of a pause event.
bool OS_IsPaused();

// Keeps path as the game to run; the frame's end then ends the game.
void Platform_RequestOtherGame(const char* path);
bool Platform_OtherGameRequested();
