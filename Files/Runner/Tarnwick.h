// The engine's front door. The platform layer calls Runner_Main once, from
// its frame state machine, to bring the engine up, and Runner_Frame on every
// later frame; besides these it calls the small services below. The
// platform's half of this interface (the command line it builds, the splash,
// the bundle and save paths) is in iPad/TarnwickM.cpp; the start-up sequence
// is in Tarnwick.cpp.
//
// Start-up, in order (each step logged on the debug console):
//   Runner_Main      banner, the command line ("CommandLine: ..."), memory
//                    manager, ParseCommandLine, Runner_EarlyInit,
//                    Runner_Startup
//   Runner_Startup   version banner, RunnerLoadGame, "Get Resolution"
//                    (Code_Load, which registers the built-ins through
//                    InitTWLFunctions), "Create Window", "Init Graphics",
//                    "IO Init", "Process Messages", "Splash!", "Start Frame",
//                    "Part Create Textures", "Debug Init Remote Interface",
//                    "VM Init", the debug server when asked, "Create Score
//                    Form", "Create Load Form", "Create Error Form", "Do The
//                    Work", LoadGameData, the globals afresh,
//                    "PrepareGame()", "Run_Start"
// A failed graphics start, game data or preparation ends start-up: no game
// runs (the game-running flag of Run/Run_Main.h stays clear).
#pragma once

#include <ctime>

#include "Base/Types.h"

// ---- Called by the platform layer ----------------------------------------

void Runner_Main();
// One frame (Run_Frame); returns the frame rate that paces the next one.
int Runner_Frame();
// Audio interruptions and full-screen advertisements.
void Runner_PauseAudio(bool suspend);
void Runner_ResumeAudio();
// The splash: DrawSplash decodes the PNG once and draws it over the whole
// screen (OpenGL ES 2 only); FreeSplash releases the texture, the decoded
// pixels and the PNG bytes (a managed block or null).
void DrawSplash(const u8* png, int size);
void FreeSplash(u8* png);
// Whether the game file the application carries exists.
bool Runner_HasBundledGame();
// A bundle file as a managed block, or null.
u8* Runner_ReadBundleFile(const char* name, int* size);
// Expands an archive into a save-area folder (the development download);
// the number of entries written.
int Runner_UnzipGame(const char* folder, const char* archive, int nameSlots, int nameSize, char* names);
// The full save-area path of name.
void Runner_SaveFileName(char* out, int size, const char* name);
// A managed copy of path becomes the game path; returns it.
const char* Runner_SetGamePath(const char* path);
// The bundle and save directories, each with a trailing '/'.
const char* GetBundlePath();
const char* GetSavePath();

// ---- Start-up (Tarnwick.cpp) ---------------------------------------------

// The core tables before the start-up sequence; 0 (after naming them on the
// console) while a seam is not installed (Engine_Wire.h), else 1.
int Runner_EarlyInit();
void Runner_Startup();

// Registers every group of built-in functions in its fixed order, logging a
// label before each ("HighScore..", "Game..", "Math..", ..., "Fini\n");
// once per process (Code_Load calls it).
void InitTWLFunctions();

// The release-mode switch of twl_release_mode: stores the flag and re-points
// the checked or fast variants of the grid accessors and vertex writers
// (flag 1 checked, 0 fast).
void Runner_SetReleaseMode(int flag);

// The start time and the release mode are fields of
// g_Runner (Game/Runner_State.h).

