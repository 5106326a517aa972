// The application shell's state in one record: the run's options, the
// application delegate and its view, the touch table, the frame state
// machine, the development download, the splash, the engine's command line,
// the scripted input and what a game folder's game is made from. Shell_Reset puts it back to its
// process-start values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Base/Types.h"
#include "iPad/EAGLView.h"
#include "iPad/ES2Renderer.h"
#include "iPad/RunnerShell.h"
#include "iPad/ShellInput.h"

class iPad_RunnerAppDelegate;
class RunnerViewController;

// The splash's program (made once, kept with the GL context), texture and
// pixels.
struct ShellSplash {
    unsigned vertexShader = 0;
    unsigned fragmentShader = 0;
    unsigned program = 0;
    int linked = 0;
    int position = -1;
    int texcoord = -1;
    int sampler = -1;
    unsigned texture = 0;  // 0: none
    int textureWidth = 0;
    int textureHeight = 0;
    const u8* pixels = nullptr;  // the decoder's, until PNG_FreeDecoder
    int width = 0;
    int height = 0;
};

struct ShellState {
    // The options of this run (set by Shell_Main).
    ShellOptions options;

    // ---- The application (iPad_RunnerAppDelegate.h) ----
    // Set first thing at launch.
    iPad_RunnerAppDelegate* appDelegate = nullptr;
    // The root view controller, set when its view loads.
    RunnerViewController* rootViewController = nullptr;

    // ---- The view (EAGLView.h) ----
    EAGLView* mainView = nullptr;  // the application delegate keeps it
    float contentScale = 1.0f;     // drawable pixels per point
    // The device class (Device_GetModelClass) the splash choice reads.
    int deviceClass = 0;
    // Bits of the right and middle buttons of device 0's button word: the
    // desktop mouse's other buttons, kept beside its touch.
    u32 mouseOtherButtons = 0;
    // The touch table, and the slot each device number refers to.
    TouchSlot touchSlots[kTouchSlots] = {};
    TouchSlot* activeDevices[kTouchDevices] = {};

    // ---- The frame state machine (ES2Renderer.h) ----
    int frameState = kFrameClear;
    s64 targetFrameRate = 60;    // until the engine returns another
    int skipFrameCount = 0;      // engine frames still to skip
    bool gameInBundle = true;    // the packaged game (else the download)
    u8* splashImage = nullptr;   // the held splash PNG (managed) or null
    int splashImageSize = 0;
    s64 splashStartTime = 0;     // microseconds, when the splash was shown
    int settingsScreenState = kSettingsScreenIdle;
    FramePacer framePacer;
    // The development download: the current transfer (0: none) and whether
    // "Downloading..." was said for it.
    int downloadRequest = 0;
    bool downloadProgressShown = false;

    // ---- The engine's start (TarnwickM.cpp) ----
    // The command line, kept for the whole run (null for the development
    // download without engine options).
    char* commandLine = nullptr;
    ShellSplash splash;

    // ---- Scripted input (ShellInput.h) ----
    std::vector<ShellInputEvent> inputEvents;
    size_t inputNext = 0;

    // ---- The game folder played (ShellFolder.h) ----
    // What of it the game is made from: files the run reads (ShellFiles.h).
    std::vector<std::string> folderReads;
    std::vector<std::string> folderReadFolders;

    // ---- The run ----
    long lastFrameDone = 0;  // the last engine frame done (Shell_EngineFrameDone)
};

extern ShellState g_Shell;

// Frees the held splash image and the command line, releases the touches of
// the touch table and sets every field to its process-start value; the
// splash's program and texture, which live with the GL context, are kept.
void Shell_Reset();
