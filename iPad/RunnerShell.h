// The runner's own command line on Linux and what the application shell does
// with it around the engine: which game plays, where the bundle and the save
// area are, the GL view, frame limits, screenshots and the exit status.
//
//   tarnwick [options] [GAME] [engine options]
//
// GAME is a game data file; its folder is the bundle. A folder holding
// game.json is packed first and played (iPad/ShellFolder.h). Without GAME the
// packaged game plays: "games/game.ios" in the folder "bundle" beside the
// executable. Options (anywhere on the line, "--name VALUE" or
// "--name=VALUE"):
//   --offscreen          no window (EGL surfaceless)
//   --frames N           stop after N engine frames (1 to 18 digits)
//   --timeout SECONDS    end the run once it has taken SECONDS of wall-clock
//                        time (above 0, at most a year; digits with at most
//                        one '.'), showing where game code was (ShellWatch.h)
//   --fast               frames back to back: no pacing, no splash hold
//   --save-dir DIR       the save area (default: the per-game folder under
//                        $XDG_DATA_HOME/tarnwick/)
//   --screenshot N:FILE  write engine frame N as a PNG file (may repeat)
//                        (--audio-out, --screenshot and --services-log name
//                        regular files, or links to them, or nothing yet,
//                        never a file the run reads: iPad/ShellFiles.h)
//   --input FILE         scripted input: window events stamped with the
//                        engine frame they happen in (docs/INPUT.md)
//   --download HOST:PORT the development download: the game comes from
//                        http://HOST:PORT/GameAssetsIOS.zip (sets the
//                        information entries "VXTargetRunner", "VXHostIP"
//                        and "VXHostPort" and the two host settings)
//   --log LEVEL          the console lines printed (ConsoleLog): "all"
//                        (every line), "normal" (default: all but the
//                        engine's own diagnostics) or "game" (the game's own
//                        lines and the errors)
//   --list-builtins      print every built-in function's signature
//                        ("draw_sprite(sprite, subimg, x, y)"), then end
//   --list-registry      print the registry's functions, variables and
//                        constants for tools (iPad/BuiltinReference.h)
//   --cpu-timer          get_timer reads the CPU time of the game's thread
//                        (Platform/Timing.h), for benchmarks
//   --audio-out FILE     record the sound into a WAV file, mixed in step
//                        with the frames (Sound/Sound_Output.h)
//   --services FILE      the services file (else "services.json" in the save
//                        area, else in the bundle, else defaults;
//                        docs/SERVICES.md); a bad one stops the run (1)
//   --services-log FILE  log each request made of a service ("-": standard
//                        error)
//   --help, --version
// Every other token after GAME, and every token from the first one that
// starts with a single '-', goes to the engine's command line after
// -game "<path>" (parameter_count and parameter_string see them).
//
// Exit statuses: 0 the game ended, the frame limit was reached or the window
// closed; 1 bad options, or the game could not be loaded or started; 2 the
// game was aborted by an error; 3 a fatal built-in error; 124 the time limit
// ran out; 255 an interpreter error. An error that ends the run (EngineExit) unwinds to the engine's
// entries, Shell_RunEngine.
#pragma once

#include <string>
#include <vector>

#include "Base/Console.h"

struct ShellScreenshot {
    long frame;
    std::string file;
};

struct ShellOptions {
    bool offscreen = false;
    long frameLimit = -1;  // -1: none
    double timeout = 0.0;  // seconds; 0: none
    bool fast = false;
    std::string saveDir;
    std::vector<ShellScreenshot> screenshots;
    std::string inputFile;  // empty: none
    std::string downloadHost;  // empty: no development download
    std::string downloadPort;
    std::string audioOut;   // empty: none
    std::string servicesFile;  // empty: looked for
    std::string servicesLog;   // empty: none
    std::string game;  // empty: the packaged game
    std::vector<std::string> engineOptions;
    ConsoleLog log = ConsoleLog::Normal;  // --log
    bool listBuiltins = false;
    bool listRegistry = false;
    bool cpuTimer = false;  // --cpu-timer
    bool help = false;
    bool version = false;
};

// The options of this run (set by Shell_Main) are g_Shell.options
// (iPad/Shell_State.h).

// Splits "HOST:PORT" (the last ':' separates; PORT 1 to 65535 in digits,
// HOST not empty and without '/', '@', '?', '#', '\\' or blanks). False for
// anything else.
bool Shell_ParseHostPort(const std::string& text, std::string* host, std::string* port);

// Parses argv[1 .. argc - 1]. False with a message in *error for an unknown
// option, a missing or bad value, or a text the engine's command line cannot
// carry (a double quote).
bool Shell_ParseArguments(int argc, const char* const* argv, ShellOptions* options, std::string* error);
// The engine options as command-line text: a leading blank before each
// token, tokens holding blanks quoted.
std::string Shell_EngineOptionsText(const std::vector<std::string>& tokens);
const char* Shell_Usage();
// Shell_BuiltinList and Shell_RegistryList: iPad/BuiltinReference.h.

// What the program adds to the shell: the packer, for a game folder given
// as GAME (iPad/ShellFolder.h; null: folders are not packed).
enum class ShellFolderResult {
    NotAFolderGame,  // not a folder holding game.json: play the path as given
    Packed,          // the game is packed (ShellPackedFolder)
    Failed,          // the messages are on standard error
    TimedOut,        // the time limit ran out while packing (said on standard error)
    Stopped,         // SIGINT or SIGTERM came while packing
};
// A game folder packed: the game file, and what of the folder the game is
// made from, named from the folder's path as given: every file the packer
// read (game.json, code, images, sounds, fonts, included files, options.ini,
// extension libraries) and the folders it included whole.
struct ShellPackedFolder {
    std::string gameFile;
    std::vector<std::string> reads;
    std::vector<std::string> readFolders;
};
struct ShellPrograms {
    ShellFolderResult (*packFolder)(const std::string& path, ShellPackedFolder* packed) = nullptr;
};

// The process entry: ignores SIGPIPE (a reader of the console that goes
// ends the run as SIGTERM does, Console_WatchOutput), parses the options,
// refuses outputs that are there and are not regular files, packs a game
// folder, sets the bundle, the game file and the save area, reads the
// services file, lists the run's files and refuses outputs that name one it
// reads (ShellFiles.h), opens the settings store ("<save area>/.settings")
// and the services log, then runs the application and stops the HTTP
// transfers. Returns the exit status.
int Shell_Main(int argc, char** argv, const ShellPrograms& programs = {});

// Wires the engine (Engine_Wire) with the shell's part: start-up's hooks
// (SetupExtensions; Platform_OnGameLoaded and SetupPushNotifications once
// the game is read), the platform's options (GetIOSOption), the GL view's
// (View_RequestSize, View_SetCaption), and the application delegate's
// picker, game-service views and challenge handler.
// The application's launch calls it.
void Shell_InstallEngineHooks();

// ---- Called by the renderer's frame state machine ----
// Runs one entry into the engine (start-up, a frame). An error that ends the
// run unwinds to here: the application then ends at once with its exit
// status, as the process ending would (no termination notice), and the
// answer is false.
bool Shell_RunEngine(void (*entry)());
// After Runner_Main: no game runs (start-up failed), so the application ends
// with status 1.
void Shell_EngineStarted();
// Before engine frame n (counted from 1) runs, ahead of the view's touch
// processing: the scripted input of that frame. Offscreen, a script that
// leaves the application inactive when it ends ends the run (status 0).
void Shell_BeforeEngineFrame(long frame);
// After engine frame n (counted from 1), before it is presented: screenshots.
// A screenshot of a frame the run did not reach is named on standard error
// as Shell_Main ends.
void Shell_EngineFrameDone(long frame);
// After frame n was presented: the game's end ends the application (status
// 2 when an error aborted it, else 0), and so does the frame limit; a run
// that goes on with --fast waits for the store's pending answers and the
// audio groups' loaders.
void Shell_AfterFrame(long frame);

// The platform layer's own messages: one console entry (Console_WriteV),
// at the level of the engine's diagnostics (Platform_Log) or of its warnings
// and notices (Platform_Warn).
void Platform_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Platform_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
