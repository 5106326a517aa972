// The game loader: finds and reads the game data file with its
// "options.ini" and debug-symbol file, then walks the file's chunks twice.
//
// Start-up order (the runner's start-up sequence calls these):
//   Runner_SetGameName(path)   from the command line's "-game"
//   RunnerLoadGame()           reads the file; ends the run (status 1)
//                              when there is none
//   Code_Load(data, size)      first walk ("Get Resolution"): header, CODE,
//                              VARI (patched), STRG; registers the built-ins
//   ... window, graphics, input, debugger, VM ...
//   LoadGameData()             second walk: every chunk to its reader
//
// The loaded-game state (header values, code tables, textures, paths) is
// g_GameFile (GameFile.h); the chunk readers of the other areas are declared
// in their own headers (the table kChunkHandlers, Runner_Form.cpp).
//
// Load errors: a malformed container or chunk refuses the game (the walks
// read nothing more; LoadGameData returns false). Names in VARI or FUNC that
// resolve to nothing, reference chains that leave the CODE payload, and
// malformed CODE, STRG, VARI or FUNC chunks show "Error on load\n..." and
// end the run with status 1 (EngineExit).
#pragma once

#include <cstdarg>

#include "Base/EngineExit.h"
#include "Base/Types.h"


// The game path as given by "-game" (a copy is kept).
void Runner_SetGameName(const char* name);

// Resolves the game path (the bundle when it holds the file, else the save
// area), sets the working directory to its folder, reads "options.ini" from
// that folder and the debug-symbol file (GameFile_DebugSymbolsPath),
// then reads the game file whole into g_GameFile. Logs every step and ends
// with the shell's game-loaded hook. Without a game path or a readable file
// it shows "Unable to find game!!: %s" and ends the run with status 1.
void RunnerLoadGame();

// What start-up asks of the application shell (its seams, Engine_Wire; a
// null entry does nothing): setting up the extension objects while the
// platform options are read, and its answer once the game data and options
// are read (Platform_OnGameLoaded, then SetupPushNotifications).
struct RunnerShellHooks {
    void (*setupExtensions)() = nullptr;
    void (*gameLoaded)() = nullptr;
};
void Runner_SetShellHooks(const RunnerShellHooks& hooks);
const RunnerShellHooks& Runner_ShellHooks();

// First walk over data (a managed block of size bytes that the loader keeps
// for the run; GameFile_Reset frees it). Reads nothing from a malformed
// container.
void Code_Load(u8* data, u32 size);

// Second walk over the kept file: logs "LoadGameData()\n", runs
// Game_ProcessChunks and, when that fails, logs "Failed to load the game\n".
// Why the game did not load (malformed file or chunk, an unknown chunk, this
// line) goes to the error console, so "--log game" shows it too.
bool LoadGameData();

// Second walk: empties every resource table, then hands each chunk to its
// reader, logging "Process Chunk: %s   %d\n" for each. False when the
// container is malformed, a tag is unknown ("unknown Chunk %s:%d\n"; the
// walk goes on) or a reader refuses its chunk (the walk stops).
bool Game_ProcessChunks(u8* data, u32 size);

// TXTR reader: makes one texture per entry and rewrites the texture field of
// every TPAG entry from page index to texture id. False for a malformed
// payload.
bool Texture_LoadChunk(u8* payload, u32 length);

// Shows "Error on load\n" followed by the formatted message through the
// error report and ends the run with EXIT_STATUS_LOAD_FAILED.
[[noreturn]] void Runner_LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
