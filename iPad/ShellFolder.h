// A game folder given as the game: a folder holding "game.json" plays as if
// "tarnwick-pack FOLDER" had packed it into FOLDER/game.ios, without writing
// into FOLDER. The game is packed (in a child process, so the engine of this
// process starts clean) into a private temporary folder that stands for
// FOLDER and holds the packer's output only (the game file, its debug
// symbols, options.ini, the audio group files, the sound files beside the
// game, the extension libraries and the files the manifest includes, these
// under the names the runner looks them up by), as the game would find it
// packed anywhere else. A file the game looks for that is not there but lies
// in FOLDER is named on the console (LoadSave_SetSourceFolder). What the
// packer read of FOLDER comes back with the game (the shell holds every
// output to those files). The program links this (iPad/main.cpp), the shell
// does not.
//
// The folder is removed when the process exits, and otherwise (a signal
// that kills it, the time limit's forced end) by a process of its own that
// waits for this one to end. The packer belongs to the run: when the time
// limit (--timeout) runs out or SIGINT or SIGTERM comes while it packs, it
// is ended (SIGKILL), its folder removed, and the answer is TimedOut or
// Stopped (after a line on standard error).
#pragma once

#include <string>

#include "iPad/RunnerShell.h"

// Tests only: the packer waits this many seconds before it packs, after a
// line on standard error.
constexpr const char* kTestPackDelayVariable = "TW_TEST_PACK_DELAY";

ShellFolderResult ShellFolder_Pack(const std::string& path, ShellPackedFolder* packed);

