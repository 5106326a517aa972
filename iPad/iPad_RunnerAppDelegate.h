// The application delegate: the launch (orientations, the GL view and its
// frame timer, the root view controller, the audio session) and the life cycle (resign and become
// active, terminate). It loads no game: the renderer's frame state machine
// does, on a timer tick. Main thread only.
#pragma once

#include "Base/Types.h"
#include "host/HostAds.h"
#include "host/HostApp.h"
#include "host/HostGameService.h"
#include "host/HostNotifications.h"

class EAGLView;
class OverlayViewController;
class RunnerViewController;

class iPad_RunnerAppDelegate : public IHostAppDelegate,
                               public IHostNotificationDelegate,
                               public IHostAdsVideoDelegate,
                               public IHostChallengeDelegate {
public:
    // windowed: the GL view is a desktop window (else offscreen); when no
    // window can be made the view draws offscreen.
    explicit iPad_RunnerAppDelegate(bool windowed);
    ~iPad_RunnerAppDelegate() override;

    bool DidFinishLaunching() override;
    void WillResignActive() override;
    void DidBecomeActive() override;
    void WillTerminate() override;
    // The root view controller's rotation notice: nothing.
    void OnRotate(int orientation);

    // The audio session: the category (ambient while other audio plays,
    // else solo ambient), 44100 Hz, the interruption and route-change
    // notices, activation. Failures are logged.
    void InitAVAudioSession();
    // type (low 8 bits) 1: began, pauses and suspends audio; 0: ended,
    // reactivates the session and resumes audio.
    void HandleInterruption(int type);
    // Only logged.
    void HandleRouteChange(int reason, const char* category, const char* previousRoute);

    // The notification centre's answers (host/HostNotifications.h), queued
    // as push events for the engine.
    void DidRegisterForRemoteNotifications(const std::string& tokenDescription) override;
    void DidFailToRegisterForRemoteNotifications(const std::string& error) override;
    void DidReceiveLocalNotification(const std::string& body, const std::optional<std::string>& data) override;
    void DidReceiveRemoteNotification(bool ok, const std::string& userInfoOrError) override;
    // Queues the notifications the application was launched with.
    void HandleLaunchNotifications();

    // The full-screen video library's callbacks (host/HostAds.h). A takeover
    // pauses audio (the device stays active) and skips the next 5 engine
    // frames; its end resumes audio, refreshes the root view after the next
    // frame and skips 5 frames again. A currency not awarded and an ad not
    // served are logged; the others do nothing.
    void TakeoverBegan(const std::string& zone) override;
    void TakeoverEnded(const std::string& zone) override;
    void VideoNotServed(const std::string& zone) override;
    void CurrencyNotAwarded(const std::string& zone, const std::string& currency, int amount,
                            const std::string& reason) override;
    void VideosReady(const std::string& zone) override;
    void VideosNotReady(const std::string& zone) override;
    void NoVideoFill(const std::string& zone) override;
    // The game service's challenge events (host/HostGameService.h), queued
    // as answers for the engine; the delegate is installed on every
    // successful sign-in (InstallChallengeHandler).
    void InstallChallengeHandler();
    void LocalPlayerDidReceiveChallenge(const HostGameChallenge& challenge) override;
    void LocalPlayerDidCompleteChallenge(const HostGameChallenge& challenge) override;
    void RemotePlayerDidCompleteChallenge(const HostGameChallenge& challenge) override;
    void LocalPlayerDidSelectChallenge(const HostGameChallenge& challenge) override;
    // The game service's views: presented over the root view and, as the
    // desktop has no player to close them, dismissed at once.
    void PresentGameServiceView(const char* kind);

    // Shows the image picker for a source (0 the photo library, 1 the
    // camera, 2 the saved photos): in the popover on a tablet, else modally.
    void ShowImagePicker(int source);

    EAGLView* glView = nullptr;
    // The camera overlay with the image picker, made at launch.
    OverlayViewController* overlay = nullptr;
    // The window's root view controller, with the GL view as its view.
    RunnerViewController* runnerViewController = nullptr;

private:
    bool m_windowed;
};

// The application delegate, the allowed orientations and the push switch
// are fields of g_Shell (iPad/Shell_State.h).

// The platform's option lookup: the information entry of key when it exists
// and is not empty; else, once "options.ini" is loaded, the key in its
// section "iOS" (a value of two or more characters between double quotes
// loses them); else the information entry as it is. A managed text the
// caller frees, or null.
char* GetIOSOption(const char* key);
