// The files of the run checked before the engine starts. The engine reads
// the game file, options.ini and the debug symbols beside it, and skips
// what it cannot read as a file: what is there must be a file it can read.
// The options that name outputs (--audio-out, --screenshot,
// --services-log) name regular files (or links to them, or nothing yet),
// never a file the run reads, and each a file of its own (but for
// screenshots, each of which replaces its file whole). The engine's own
// outputs are held to the same files (Base/OutputFile.h): the shell lists
// them for it.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"
#include "iPad/RunnerShell.h"

// The largest game file and debug-symbol file the engine reads (its blocks
// are sized by an int), and the largest options.ini.
constexpr u64 kShellGameFileMax = u64(0x7FFFFFFF) - 64;
constexpr u64 kShellOptionsFileMax = u64(16) << 20;

// The folder of path, with its trailing '/' ("./" for a bare name): the
// game's bundle, where options.ini lies.
std::string ShellFiles_FolderOf(const std::string& path);

// The game file, options.ini and the debug symbols beside it. A game file
// that cannot be read is said on standard error (the engine then reports it
// and the run ends with status 1); false after a message when a file beside
// it is there but cannot be read as a file.
bool ShellFiles_CheckGame(const std::string& game);
// options.ini and the debug symbols beside game, when they are there.
bool ShellFiles_CheckBesideGame(const std::string& game);
// The files the run reads, as named: the game and the files beside it, the
// input script, the services file (and those looked for), TW_CAPTURE_WAV's
// file.
std::vector<std::string> ShellFiles_ReadFiles(const ShellOptions& options, const std::string& game);
// False after a message when an output option names a file the run reads
// (ShellFiles_ReadFiles, those that are there).
bool ShellFiles_CheckOutputs(const ShellOptions& options, const std::string& game);
// False after a message when an output option names something that is
// there and is not a regular file or a link to one: a FIFO (which would
// hold the run until a reader came), a device, a folder or a socket. Only
// looked at, never opened.
bool ShellFiles_CheckOutputKinds(const ShellOptions& options);
// False after a message when two output options name one file: the same
// file (through links, hard links too), or, when nothing is there yet, the
// same name in the same folder once links are resolved ("f" and "./f"; the
// folder known by its device and inode, so that a linked folder or a bind
// mount of it is one folder). Several screenshots may name one file: each
// replaces it whole.
bool ShellFiles_CheckOutputsApart(const ShellOptions& options);
// Lists the files the run reads and the files of the output options as the
// run's files (OutputFile_ListRead, OutputFile_ListOutput), in place of any
// listed before: the engine's outputs (-record, -profiledump) must not write
// them.
void ShellFiles_ListRunFiles(const ShellOptions& options, const std::string& game);
