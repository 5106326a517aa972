/*
 * Carries the application's life cycle into the engine and shell. At launch it installs the engine
 * hooks, makes the GL view, root view controller and picker overlay, and sets up the audio session
 * and the notification and ad delegates. Later system events (activation, audio interruptions and
 * route changes, notifications, full-screen video, game-service challenges) arrive as its methods
 * and become engine audio calls, extension messages, frame skips or queued push events.
 * GetIOSOption reads a setting from the host's info first and the game's "iOS" options second, and
 * SetupPushNotifications relies on it.
 */
#include "iPad/iPad_RunnerAppDelegate.h"

#include <cstring>

#include "Platform/IniFile.h"
#include "Platform/iPad/Platform_Service.h"
#include "Base/MemoryManager.h"
#include "Extension/Extension_Ads.h"
#include "Function/Function_Push.h"
#include "Function/iPad/Platform_GameService.h"
#include "Game/GameFile.h"
#include "Runner/Tarnwick.h"
#include "host/HostAudioSession.h"
#include "host/HostDevice.h"
#include "host/HostGL.h"
#include "host/HostInfo.h"
#include "iPad/AdExtensions.h"
#include "iPad/EAGLView.h"
#include "iPad/OverlayViewController.h"
#include "iPad/RunnerShell.h"
#include "iPad/RunnerViewController.h"
#include "iPad/Shell_State.h"
#include "iPad/iPad_Platform.h"


namespace {

u32 OrientationMask()
{
    // Each name found in the info's supported-orientations array sets its bit; unknown names and
    // null items add nothing, and an empty array gives a mask of 0.
    static const struct {
        const char* name;
        u32 bit;
    } kOrientations[] = {
        {"UIInterfaceOrientationPortrait", 4},
        {"UIInterfaceOrientationPortraitUpsideDown", 8},
        {"UIInterfaceOrientationLandscapeLeft", 2},
        {"UIInterfaceOrientationLandscapeRight", 1},
    };
    u32 mask = 0;
    int n = HostInfo_ArrayCount("UISupportedInterfaceOrientations");
    for (int i = 0; i < n; ++i) {
        const char* item = HostInfo_ArrayItem("UISupportedInterfaceOrientations", i);
        for (const auto& o : kOrientations)
            if (item != nullptr && std::strcmp(item, o.name) == 0) mask |= o.bit;
    }
    return mask;
}

void OnInterruption(int type, void* user)
{
    // The user pointer is the delegate InitAVAudioSession registered, so the session's callbacks
    // reach its methods.
    static_cast<iPad_RunnerAppDelegate*>(user)->HandleInterruption(type);
}

void OnRouteChange(int reason, const char* category, const char* previousRoute, void* user)
{
    static_cast<iPad_RunnerAppDelegate*>(user)->HandleRouteChange(reason, category, previousRoute);
}

}  // namespace

iPad_RunnerAppDelegate::iPad_RunnerAppDelegate(bool windowed) : m_windowed(windowed) {}

iPad_RunnerAppDelegate::~iPad_RunnerAppDelegate()
{
    // Host delegate slots are cleared before the objects go; the challenge delegate only while it
    // is still this one.
    HostNotifications_SetDelegate(nullptr);
    HostAds_SetVideoDelegate(nullptr);
    if (HostGameService_ChallengeDelegate() == this) HostGameService_SetChallengeDelegate(nullptr);
    delete overlay;
    delete runnerViewController;
    // The shared g_Shell pointers are nulled only when they still name this delegate's objects, so
    // a newer view or delegate stays in place.
    if (g_Shell.mainView == glView) g_Shell.mainView = nullptr;
    delete glView;
    if (g_Shell.appDelegate == this) g_Shell.appDelegate = nullptr;
}

bool iPad_RunnerAppDelegate::DidFinishLaunching()
{
    // Hooks and the delegate pointer are set before any view exists, so the engine's seams are in
    // place when the view starts animating.
    Shell_InstallEngineHooks();
    AdExtensions_Register();
    g_Shell.appDelegate = this;
    PlatformService_SetAllowedOrientations(OrientationMask());

    // The main interface: the GL view fills the window.
    HostGLConfig view = {m_windowed ? HostGLMode::Windowed : HostGLMode::Offscreen, 640, 480, "Tarnwick"};
    // A failed window falls back to offscreen drawing; if that fails too, launch returns false
    // with nothing further set up.
    glView = EAGLView::InitWithCoder(view);
    if (glView == nullptr && m_windowed) {
        Platform_Warn("No window could be opened; drawing offscreen");
        view.mode = HostGLMode::Offscreen;
        glView = EAGLView::InitWithCoder(view);
    }
    if (glView == nullptr) return false;
    Platform_Log("GL view: %s", view.mode == HostGLMode::Windowed ? "window" : "offscreen");
    // The view is published in g_Shell before animation starts; then the view controller is made
    // on it and its view loaded before the first layout.
    g_Shell.mainView = glView;
    glView->StartAnimation();
    runnerViewController = new RunnerViewController(glView);
    runnerViewController->ViewDidLoad();
    glView->LayoutSubviews();

    // The picker's overlay; a tablet shows the picker in a popover.
    overlay = new OverlayViewController();
    overlay->popover = HostDevice_Identity().idiom == 1;

    Platform_Log(" * * * * * * Register  audio Interruption callback * * * *");
    // The audio session and the notification and ad delegates are set up last, just before launch
    // notifications are handled.
    InitAVAudioSession();
    HostNotifications_SetDelegate(this);
    HostAds_SetVideoDelegate(this);
    HandleLaunchNotifications();
    return true;
}

void iPad_RunnerAppDelegate::WillResignActive()
{
    // Going inactive marks a pause as pending for the engine, stops the view's frames and sends
    // "onPause" to the extension objects; DidBecomeActive restarts the frames and also clears the
    // badge.
    OS_SetPausePending();
    if (glView != nullptr) glView->StopAnimation();
    Extension_SendToObjects("onPause");
}

void iPad_RunnerAppDelegate::DidBecomeActive()
{
    if (glView != nullptr) glView->StartAnimation();
    Extension_SendToObjects("onResume");
    HostNotifications_SetBadge(0);
}

void iPad_RunnerAppDelegate::WillTerminate()
{
    // Termination stops drawing and sends "onStop"; nothing is freed here.
    Platform_Log("appWillTerminate!");
    if (glView != nullptr) glView->StopAnimation();
    Extension_SendToObjects("onStop");
}

void iPad_RunnerAppDelegate::OnRotate(int) {}

namespace {

// A remote notification's user info as a push event; the badge goes to 0.
void QueueRemoteNotification(bool ok, const std::string& userInfoOrError)
{
    // Success queues the user info with status 1; failure logs it and queues the error text with
    // status 0; either way the badge is cleared.
    if (ok) {
        Push_QueueEvent(1, kPushRemote, userInfoOrError);
    } else {
        Platform_Warn("JSON error: %s", userInfoOrError.c_str());
        Push_QueueEvent(0, kPushRemote, userInfoOrError);
    }
    HostNotifications_SetBadge(0);
}

}  // namespace

void iPad_RunnerAppDelegate::HandleLaunchNotifications()
{
    std::string body;
    std::optional<std::string> data;
    // A local launch notification queues its optional data as a local push event; a remote one
    // takes the same path as one received while running.
    if (HostNotifications_LaunchLocal(&body, &data)) {
        Platform_Log("---Launched with Local Notification: body=%s", body.c_str());
        Push_QueueEvent(1, kPushLocal, data);
        HostNotifications_SetBadge(0);
    }
    bool ok = false;
    std::string info;
    if (HostNotifications_LaunchRemote(&ok, &info)) {
        Platform_Log("---Launched with Remote Notification:");
        QueueRemoteNotification(ok, info);
    }
}

void iPad_RunnerAppDelegate::DidRegisterForRemoteNotifications(const std::string& tokenDescription)
{
    std::string token;
    // Blanks and angle brackets are stripped from the token description, so "<ab12 cd34>" becomes
    // "ab12cd34", queued as a register event with status 1.
    for (char c : tokenDescription)
        if (c != ' ' && c != '<' && c != '>') token += c;
    Platform_Log("Registered for Remote Notifications with id: %s", token.c_str());
    Push_QueueEvent(1, kPushRegister, token);
}

void iPad_RunnerAppDelegate::DidFailToRegisterForRemoteNotifications(const std::string& error)
{
    Platform_Warn("Error in push registration. Error: %s", error.c_str());
    // A failed registration queues the error text as a register event with status 0.
    Push_QueueEvent(0, kPushRegister, error);
}

void iPad_RunnerAppDelegate::DidReceiveLocalNotification(const std::string& body,
                                                         const std::optional<std::string>& data)
{
    Platform_Log("---Received Local Notification: body=%s", body.c_str());
    Push_QueueEvent(1, kPushLocal, data);
    HostNotifications_SetBadge(0);
}

void iPad_RunnerAppDelegate::DidReceiveRemoteNotification(bool ok, const std::string& userInfoOrError)
{
    Platform_Log("---Received Remote Notification");
    QueueRemoteNotification(ok, userInfoOrError);
}

// ---- The full-screen video library ----

namespace {
// Engine frames the run loop skips when a full-screen video starts and again after it ends.
constexpr int kTakeoverSkipFrames = 5;
}  // namespace

void iPad_RunnerAppDelegate::TakeoverBegan(const std::string&)
{
    // Audio is paused without suspending the output, and the skip count makes the run loop drop
    // the next engine frames.
    g_Shell.skipFrameCount = kTakeoverSkipFrames;
    Ads_SetTakeoverActive(true);
    Runner_PauseAudio(false);
}

void iPad_RunnerAppDelegate::TakeoverEnded(const std::string&)
{
    Ads_SetTakeoverActive(false);
    Runner_ResumeAudio();
    // At the end the root view is marked for refresh and the skip count set again, so the frames
    // right after the video are skipped too.
    PlatformService_SetRootViewRefreshPending(true);
    g_Shell.skipFrameCount = kTakeoverSkipFrames;
}

void iPad_RunnerAppDelegate::VideoNotServed(const std::string&)
{
    Platform_Warn("AdColony Ad not served");
}

void iPad_RunnerAppDelegate::CurrencyNotAwarded(const std::string& zone, const std::string& currency, int amount,
                                                const std::string& reason)
{
    Platform_Warn("Zone %s failed to award %i %s with reason %s", zone.c_str(), amount, currency.c_str(),
                  reason.c_str());
}

// These video events need no handling here.
void iPad_RunnerAppDelegate::VideosReady(const std::string&) {}
void iPad_RunnerAppDelegate::VideosNotReady(const std::string&) {}
void iPad_RunnerAppDelegate::NoVideoFill(const std::string&) {}
namespace {

// A view of the game service over the root view.
class GameServiceScreen : public RunnerScreen {};

}  // namespace

void iPad_RunnerAppDelegate::PresentGameServiceView(const char*)
{
    if (runnerViewController == nullptr) return;
    // One static screen serves every call; it is presented and at once reported finished to the
    // view controller.
    static GameServiceScreen screen;
    runnerViewController->PresentViewController(&screen);
    runnerViewController->GameCenterViewControllerDidFinish();
}

void iPad_RunnerAppDelegate::InstallChallengeHandler()
{
    // The destructor removes this registration only while this delegate is still the one
    // registered.
    HostGameService_SetChallengeDelegate(this);
}

void iPad_RunnerAppDelegate::LocalPlayerDidReceiveChallenge(const HostGameChallenge& challenge)
{
    // Each challenge event is passed straight on to the engine's game-service functions.
    GameCenter_ChallengeReceived(challenge);
}

void iPad_RunnerAppDelegate::LocalPlayerDidCompleteChallenge(const HostGameChallenge& challenge)
{
    GameCenter_ChallengeLocalCompleted(challenge);
}

void iPad_RunnerAppDelegate::RemotePlayerDidCompleteChallenge(const HostGameChallenge& challenge)
{
    GameCenter_ChallengeRemoteCompleted(challenge);
}

void iPad_RunnerAppDelegate::LocalPlayerDidSelectChallenge(const HostGameChallenge& challenge)
{
    GameCenter_ChallengeSelected(challenge);
}

void iPad_RunnerAppDelegate::ShowImagePicker(int source)
{
    // Before launch has made the overlay, the request is dropped.
    if (overlay != nullptr) overlay->ShowImagePicker(source);
}

void iPad_RunnerAppDelegate::InitAVAudioSession()
{
    const char* error = nullptr;
    // With other audio already playing the session takes the Ambient category, otherwise
    // SoloAmbient; each failing step is only warned about and setup goes on.
    HostAudioCategory category =
        HostAudioSession_IsOtherAudioPlaying() ? HostAudioCategory::Ambient : HostAudioCategory::SoloAmbient;
    if (!HostAudioSession_SetCategory(category, &error))
        Platform_Warn("Error setting AVAudioSession category! %s\n", error != nullptr ? error : "");
    if (!HostAudioSession_SetPreferredSampleRate(44100.0, &error))
        Platform_Warn("Error setting preferred sample rate! %s\n", error != nullptr ? error : "");
    // Observers are registered before the session is activated, with this delegate as the user
    // pointer the forwarders cast back.
    HostAudioSession_Observe(OnInterruption, OnRouteChange, this);
    if (!HostAudioSession_SetActive(true, &error))
        Platform_Warn("Error setting session active! %s\n", error != nullptr ? error : "");
}

void iPad_RunnerAppDelegate::HandleInterruption(int type)
{
    // Only the low byte is compared: 1 pauses and suspends audio, 0 reactivates the session and
    // resumes it, and any other value is only logged, as an end.
    type &= 0xFF;
    Platform_Log("Session interrupted > --- %s ---\n", type == 1 ? "Begin Interruption" : "End Interruption");
    if (type == 1) {
        Runner_PauseAudio(true);
    } else if (type == 0) {
        const char* error = nullptr;
        if (!HostAudioSession_SetActive(true, &error))
            Platform_Warn("Error setting session active! %s\n", error != nullptr ? error : "");
        Runner_ResumeAudio();
    }
}

void iPad_RunnerAppDelegate::HandleRouteChange(int reason, const char* category, const char* previousRoute)
{
    Platform_Log("Route change:");
    // Any reason without its own case, including values never listed, logs ReasonUnknown.
    switch (reason) {
    case 1: Platform_Log("     NewDeviceAvailable"); break;
    case 2: Platform_Log("     OldDeviceUnavailable"); break;
    case 3:
        Platform_Log("     CategoryChange");
        Platform_Log(" New Category: %s", category != nullptr ? category : "");
        break;
    case 4: Platform_Log("     Override"); break;
    case 6: Platform_Log("     WakeFromSleep"); break;
    case 7: Platform_Log("     NoSuitableRouteForCategory"); break;
    default: Platform_Log("     ReasonUnknown"); break;
    }
    Platform_Log("Previous route:\n");
    Platform_Log("%s", previousRoute != nullptr ? previousRoute : "");
}

// ---- C entry points --------------------------------------------------------

char* GetIOSOption(const char* key)
{
    // A non-empty host info entry wins; otherwise the key is looked up in the "iOS" section of the
    // game options. The result is a fresh MEM allocation the caller frees with MEM_FREE.
    const char* entry = HostInfo_String(key);
    if (entry != nullptr && entry[0] != '\0') return MEM_STRDUP(entry);
    if (g_GameFile.options != nullptr && key != nullptr) {
        IniKey* k = g_GameFile.options->FindKey("iOS", key);
        if (k != nullptr && k->value != nullptr) {
            const char* v = k->value;
            size_t n = std::strlen(v);
            // A value wrapped in double quotes loses them: "abc" (n = 5) allocates 4 bytes, copies
            // the 3 inner characters and terminates them; a single quote character (n = 1) is
            // copied whole.
            if (n >= 2 && v[0] == '"' && v[n - 1] == '"') {
                char* copy = (char*)MEM_ALLOC(n - 1);
                std::memcpy(copy, v + 1, n - 2);
                copy[n - 2] = '\0';
                return copy;
            }
            return MEM_STRDUP(v);
        }
    }
    // With no option found, an empty host entry comes back as an empty copy and a missing one as
    // null.
    return entry != nullptr ? MEM_STRDUP(entry) : nullptr;
}

void SetupPushNotifications()
{
    Platform_Log("- - - - SetupPushNotifcations");
    char* enable = GetIOSOption("EnablePushNotification");
    // Any non-empty value enables notifications, whatever its text; the option string is freed
    // afterwards on both paths.
    if (enable != nullptr && enable[0] != '\0') {
        Platform_Log("Enabled push notifications");
        PlatformService_SetPushNotificationsEnabled(true);
        HostNotifications_RegisterForRemote();
    }
    MEM_FREE(enable);
}

void Platform_OnGameLoaded() {}

