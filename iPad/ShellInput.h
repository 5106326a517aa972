// Scripted input for tests (the runner's --input FILE): window, game
// controller, arcade controller, application and device events stamped with
// the engine frame they happen in, handed to the host's calls
// (host/HostInput.h, host/HostGamepad.h, host/HostApp.h,
// host/HostAccelerometer.h, host/HostOrientation.h) just before that frame
// runs, as if the window, the controllers or the device had produced them;
// and audio interruptions, reported by the host's audio session
// (host/HostAudioSession.h), and the photo picker's answers
// (host/HostPicker.h), the store's own transactions (host/HostStore.h),
// remote notifications (host/HostNotifications.h), the full-screen video ad
// library's callbacks (host/HostAds.h), the dialogs' answers
// (host/HostDialog.h) and the game service's challenge events
// (host/HostGameService.h).
// A script that names a pad makes the host's
// controllers scripted ones. docs/INPUT.md describes the file.
#pragma once

#include <string>
#include <vector>

// The pause button among a scripted pad's buttons.
constexpr int kShellPadPause = 100;

struct ShellInputEvent {
    enum Kind {
        KeyDown,
        KeyUp,
        Text,
        MouseDown,
        MouseUp,
        MouseMove,
        Wheel,
        TouchDown,
        TouchMove,
        TouchUp,
        PadConnect,
        PadDisconnect,
        PadButton,
        PadAxis,
        ArcadeDown,
        ArcadeUp,
        AppResign,
        AppActive,
        AppTerminate,
        Tilt,
        Rotate,
        Interruption,  // code 1 began, 0 ended
        PickerPick,    // text: the file (made absolute from the script's folder)
        PickerCancel,
        PickerDismiss,
        StoreTransaction,  // text: the product; code: the state; part: the error code
        NotificationRemote,  // text: the user info's file (made absolute)
        AdsVideo,  // code: the callback (HostAdsVideoCallback); text: the zone; a currency not awarded: its
                   // currency and reason in extra, its amount in part
        DialogOk,     // code 1 with a text (text)
        DialogNo,
        DialogLogin,  // text: the user name; text2: the password
        GameServiceChallenge,  // code: the event (HostChallengeEvent); part: the challenge
    };
    long frame = 0;
    int line = 0;  // in the script, from 1
    Kind kind = KeyDown;
    // key, button, finger, wheel steps, pad slot 1..4, arcade bit or device
    // orientation 1..6
    int code = 0;
    // A pad's profile (HostGamepadProfile), button (HostGamepadButton, or
    // kShellPadPause) or axis (HostGamepadAxis).
    int part = 0;
    double x = 0;  // also a pad button's or axis's value; x, y, z a tilt in g
    double y = 0;
    double z = 0;
    std::string text;
    std::vector<std::string> extra;
    std::string text2;
};

// Reads a script; false with "line N: message" in *error for a line it
// cannot read. Events come out ordered by frame, in file order within one.
// Each event word (key, text, mouse, wheel, touch, pad, arcade, app, tilt,
// rotate, interruption, picker, store, notification, ads, dialog,
// game-service) has its
// reader in one table.
bool ShellInput_Parse(const std::string& text, std::vector<ShellInputEvent>* events, std::string* error);
// The frames a line may name: 1 to this.
constexpr long kShellInputFrameMax = 1000000000;
// The largest script read.
constexpr unsigned long kShellInputMaxFile = 16ul << 20;
// Reads the script at path (a regular file of at most kShellInputMaxFile)
// and takes its events; a file a line names must not be something other than
// a regular file (a FIFO would block the run when the event comes). False
// with the message ("cannot read PATH: why", or "PATH: line N: message").
bool ShellInput_LoadFile(const std::string& path, std::string* error);
// Whether the event names a file the run reads when it comes (a picked file,
// a user info file): text, once loaded, is its path.
bool ShellInput_NamesFile(const ShellInputEvent& event);

// Hands over every loaded event stamped with a frame up to frame that was not
// handed over yet. While the application is inactive no frame runs, so the
// events after the one that put it to rest are handed over at once, whatever
// their frames, until one makes it active again or ends it.
void ShellInput_Deliver(long frame);
// Whether events remain to be handed over.
bool ShellInput_Pending();
// Sends one event through the host's input calls.
void ShellInput_Send(const ShellInputEvent& event);
