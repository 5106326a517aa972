// The runner's state in one record: the command line's options and its
// argument list, the platform options of "options.ini", and what start-up
// keeps (start time, release mode). The loaded game file
// keeps its own record (g_GameFile, GameFile.h). The game area's reset
// (Game_Reset, below) puts both back to their process-start values.
#pragma once

#include <ctime>

#include "Game/CommandLineArgs.h"

// The score form of other platforms: an empty placeholder kept for the run.
struct CScoreForm {};

constexpr int kRunnerOptionText = 256;      // the platform options' texts, NUL included

struct RunnerState {
    // ---- The command line (CommandLine.h) ----
    // Reset at the start of every parse (with debugMode and the overlay's
    // debug flags):
    bool noExternalCalls = false;  // external-library calls return at once
    bool inputRecording = false;
    bool inputPlayback = false;
    bool inAWindow = false;        // the options reader forces full screen off
    bool noAudio = false;          // "-noaudio": the sound backend is none
    // Kept between parses:
    bool intelClear = false;       // clear by drawing a rectangle
    // Managed texts, replaced when an option sets them again:
    char* inputFileName = nullptr;  // "-record" and "-playback" share it
    char* profileDumpFile = nullptr;
    int profileDumpSeconds = 0;
    char* launchArguments = nullptr;  // vxg_player_launch_args

    // ---- The argument list (CommandLineArgs.h): managed copies ----
    char* args[kCommandLineMaxArgs] = {};
    int argCount = 0;

    // ---- Platform options (Runner_Options.h) ----
    // Debug mode ("-debug" or "Debug"): on also sets the overlay's debug
    // flags to the frame-rate display (Graphics_Debug.h).
    bool debugMode = false;
    // The remote debugger: the switch ("NewDebugger", or a "debugIP" with a
    // port), the address and the port the debugger link connects to.
    bool remoteDebugging = false;
    char debuggerAddress[kRunnerOptionText] = {};
    int debuggerPort = 0;
    // Texts of the platform's services, stored for their areas (empty when
    // the key is absent).
    char facebookAppId[kRunnerOptionText] = {};
    char iapServerURL[kRunnerOptionText] = {};
    char iapSandbox[kRunnerOptionText] = {};

    // ---- Start-up (Tarnwick.h) ----
    // Seconds since the epoch, taken right after the game file was read.
    std::time_t startTime = 0;
    int releaseMode = 0;  // twl_release_mode
    CScoreForm* scoreForm = nullptr;  // the other platforms' score form: a placeholder
};

extern RunnerState g_Runner;

// The game area's reset: frees g_Runner's texts, argument list and score
// form and sets every field to its process-start value, then frees the game
// file (GameFile_Reset).
void Game_Reset();

// ---- What start-up sets (g_Runner's fields are written here only) ----
// The switches every parse of the command line starts with off: debug mode,
// no external calls, input recording and playback, no audio, in a window.
void Runner_ResetSwitches();
inline void Runner_SetDebugMode(bool on) { g_Runner.debugMode = on; }
inline void Runner_SetNoExternalCalls(bool on) { g_Runner.noExternalCalls = on; }
inline void Runner_SetInputRecording(bool on) { g_Runner.inputRecording = on; }
inline void Runner_SetInputPlayback(bool on) { g_Runner.inputPlayback = on; }
inline void Runner_SetNoAudio(bool on) { g_Runner.noAudio = on; }
inline void Runner_SetInAWindow(bool on) { g_Runner.inAWindow = on; }
inline void Runner_SetIntelClear(bool on) { g_Runner.intelClear = on; }
inline void Runner_SetProfileDumpSeconds(int seconds) { g_Runner.profileDumpSeconds = seconds; }
// Managed copies replace the texts.
void Runner_SetInputFileName(const char* name);
void Runner_SetProfileDumpFile(const char* file);
void Runner_SetLaunchArguments(const char* text);
// The platform options: the remote debugger's switch, address and port, the
// services' texts (cut to kRunnerOptionText - 1 bytes).
inline void Runner_SetRemoteDebugging(bool on) { g_Runner.remoteDebugging = on; }
inline void Runner_SetDebuggerPort(int port) { g_Runner.debuggerPort = port; }
void Runner_SetDebuggerAddress(const char* address);
void Runner_SetFacebookAppId(const char* id);
void Runner_SetIAPServerURL(const char* url);
void Runner_SetIAPSandbox(const char* text);
// What start-up keeps: the start time, the score form (made once), the
// release mode.
inline void Runner_SetStartTime(std::time_t time) { g_Runner.startTime = time; }
void Runner_KeepScoreForm();
inline void Runner_StoreReleaseMode(int mode) { g_Runner.releaseMode = mode; }
