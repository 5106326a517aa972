// The renderer: it owns the GL view's context and framebuffer (through
// host/HostGL.h), paces the frames and runs the frame state machine, one
// step per frame:
//    1 clear the screen                       -> 2
//    2 choose the packaged game or, when the information entry
//      "VXTargetRunner" is set, the development download; show the
//      splash                                 -> 8 (packaged), else 3
//    3-7 the development download (ES2Renderer_Download.cpp): 3 start it
//      (after seeding the host and port settings when missing) -> 4 wait
//      -> 5 (whole answer, status 200) -> 6 expand -> 8, or back to 2
//      with a retry text; a failed download -> 7 -> 2
//    8 start the engine (Runner_Main); the splash stays up at least 0.5 s
//                                             -> 10
//    9 nothing
//   10 one engine frame per call (Runner_Frame), which paces the next
// After every step the frame is presented when the graphics layer set its
// present flag. On this platform the shell (RunnerShell.h) hears when the
// engine started and after each engine frame, and ends the application when
// no game runs, the game ended or the frame limit was reached.
//
// Only the OpenGL ES 2 renderer exists: the host gives no ES 1.1 context.
#pragma once

#include <cstddef>

#include "Base/Types.h"
#include "host/HostGL.h"

// The largest development download taken.
constexpr size_t kDevelopmentArchiveMax = (size_t)1 << 30;

class ES2Renderer {
public:
    // Opens the GL view (config) and hands its framebuffer to the graphics
    // layer; null when there is no OpenGL ES 2 context.
    static ES2Renderer* Init(const HostGLConfig& config);
    ~ES2Renderer();

    // Takes the view's current size as the backing size and the graphics
    // layer's display and window size. False (logged) when the framebuffer
    // is not complete.
    bool ResizeFromLayer();
    // Pacing, then RenderTheScene.
    int Render();
    // One step of the state machine and the presentation; returns
    // g_Shell.targetFrameRate.
    int RenderTheScene();
    // The monotonic clock in seconds.
    static double GetTimeInSeconds();
    // The arcade controller's first-call set-up.
    void ICadeProcess();

    int backingWidth = 0;
    int backingHeight = 0;
    u32 defaultFramebuffer = 0;
    // Engine frames run so far (state 10 calls that ran Runner_Frame).
    long engineFrames = 0;
    bool engineEnded = false;  // an error ended the run (EngineExit)

private:
    ES2Renderer() = default;
    void StepSplashAndChoice();
    void StepStartEngine();
    void StepRun();
    // States 3 to 7 (ES2Renderer_Download.cpp).
    void StepDownload();

    bool m_iCadeStarted = false;
};

// Waits until period seconds have passed since the previous frame: sleeps
// until shortly before the deadline, then waits the rest without sleeping.
// The moment the wait ends becomes the previous frame time (lateness is not
// made up). The first call only takes the time. With fast set it never
// waits.
struct FramePacer {
    double previous = 0.0;
    bool first = true;
    // Seconds before the deadline from which the wait stops sleeping.
    static constexpr double kSpinWindow = 0.002;

    void Wait(double period, bool fast, double (*clock)(), void (*sleep)(double));
};

// The states of the frame state machine (g_Shell.frameState,
// iPad/Shell_State.h, with the rest of the machine's state).
enum FrameStateCode : int {
    kFrameClear = 1,           // clear the screen
    kFrameSplash = 2,          // show the splash, choose the game
    kFrameDownloadStart = 3,   // the development download: connect
    kFrameDownloading = 4,     // wait for the answer
    kFrameDownloaded = 5,      // say so
    kFrameExpand = 6,          // expand the archive
    kFrameDownloadFailed = 7,  // say so, start again
    kFrameStartEngine = 8,
    kFrameIdle = 9,
    kFrameRun = 10,            // one engine frame per call
};

// The settings screen of the development download.
enum SettingsScreenCode : int {
    kSettingsScreenIdle = 0,
    kSettingsScreenOpen = 1,
    kSettingsScreenClosed = 2,  // just closed: connect again
};
