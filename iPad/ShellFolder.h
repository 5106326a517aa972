// A game folder given as the game: a folder holding "game.json" plays as if
// "tarnwick-pack FOLDER" had packed it into FOLDER/game.ios, without writing
// into FOLDER. The game is packed (in a child process, so the engine of this
// process starts clean) into a private temporary folder that stands for
// FOLDER: the packer's output (options.ini and the files the manifest
// includes among it, these under the names the runner looks them up by, as
// when packed), and a link to every other entry of FOLDER. The folder is
// removed when the process ends. The program links it (iPad/main.cpp), the
// shell does not.
//
// The packer belongs to the run: when the time limit (--timeout) runs out
// or SIGINT or SIGTERM comes while it packs, it is ended (SIGKILL), its
// folder removed, and the answer is TimedOut or Stopped (after a line on
// standard error).
#pragma once

#include <string>

#include "iPad/RunnerShell.h"

// Tests only: the packer waits this many seconds before it packs, after a
// line on standard error.
constexpr const char* kTestPackDelayVariable = "TW_TEST_PACK_DELAY";

ShellFolderResult ShellFolder_Pack(const std::string& path, std::string* gameFile);

