// The host layer's state in one record: the values of the application and
// its timers, the audio session, the device id, the GL view's backend, the
// information entries, the window input, the paths, the touch responder and
// the network simulation, the device's orientation and accelerometer. The GL backends keep their open view's handles
// (EGL, SDL2) themselves, and the services added since (HTTP, settings,
// gamepads, music, the class registry) their own records; Host_Reset
// resets all of them.
#pragma once

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "host/HostAccelerometer.h"
#include "host/HostApp.h"
#include "host/HostAudioSession.h"
#include "host/HostDevice.h"
#include "host/HostGL.h"
#include "host/HostInput.h"
#include "host/HostOrientation.h"
#include "host/HostPaths.h"
#include "host/HostTouch.h"

struct HostGLBackend;

struct HostTimer {
    int id;
    double interval;
    double due;
    HostTimerCallback callback;
    void* user;
};

struct HostInfoEntry {
    bool list = false;
    std::string text;
    std::vector<std::string> items;
};

constexpr int kHostFingers = 64;  // window touches held at once
constexpr int kHostKeys = 256;

struct HostState {
    // ---- The application and its run loop (HostApp.h) ----
    std::vector<HostTimer> timers;
    int nextTimerId = 1;
    bool terminating = false;
    bool exiting = false;  // ended without telling the delegate (HostApp_Exit)
    int status = 0;
    bool resigned = false;
    bool idleTimerDisabled = false;
    IHostAppDelegate* delegate = nullptr;
    volatile std::sig_atomic_t signalled = 0;  // SIGINT or SIGTERM arrived
    volatile std::sig_atomic_t signalStatus = 0;  // the status it ends with

    // ---- The audio session (HostAudioSession.h) ----
    bool otherAudioPlaying = false;
    HostAudioInterruptionHandler audioInterruption = nullptr;  // the observer's
    void* audioObserver = nullptr;

    // ---- The device id (HostDevice.h) ----
    char deviceIdOverride[kHostDeviceIdMax] = {};
    char deviceIdDerived[41] = {};  // made at the first use
    char deviceIdCurrent[kHostDeviceIdMax] = {};

    // ---- The GL view (HostGL.h) ----
    const HostGLBackend* glBackend = nullptr;  // null: no view open
    HostGLMode glMode = HostGLMode::Offscreen;
    bool glLeftToExit = false;  // HostGL_LeaveToExit

    // ---- Information entries (HostInfo.h), made at the first use ----
    std::map<std::string, HostInfoEntry> info;
    bool infoMade = false;

    // ---- Window input (HostInput.h) ----
    IHostInputResponder* inputResponder = nullptr;
    HostTouch* mouseTouch = nullptr;  // while the left button is held
    HostTouch* fingers[kHostFingers] = {};
    // Keys held, so that a key is reported once per press and a modifier's
    // common code stays down while either side is.
    bool heldKeys[kHostKeys] = {};

    // ---- Paths (HostPaths.h) ----
    char bundleRoot[kHostPathMax] = {};
    char saveRoot[kHostPathMax] = {};
    char executable[kHostPathMax] = {};
    char gameFile[kHostPathMax] = {};
    bool gameFileSet = false;
    bool executableRead = false;

    // ---- Touches (HostTouch.h) ----
    IHostTouchResponder* touchResponder = nullptr;

    // ---- The network check (HostNetwork.h): -1 real, 0 or 1 simulated ----
    int networkSimulated = -1;

    // ---- Orientation (HostOrientation.h) ----
    IHostRotationDelegate* rotationDelegate = nullptr;
    int deviceOrientation = kHostDeviceUnknown;
    int statusBarOrientation = 0;  // 0: not turned yet, follows the drawable

    // ---- The accelerometer (HostAccelerometer.h) ----
    IHostAccelerometerDelegate* accelerometerDelegate = nullptr;
    double accelerometerInterval = kHostAccelerometerDefaultInterval;
};

extern HostState g_Host;

// Closes the GL view, releases the held touches, resets the HTTP, settings,
// gamepad and music services and the class registry, and sets every field
// to its process-start value.
void Host_Reset();
