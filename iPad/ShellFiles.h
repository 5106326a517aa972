// The files of the run checked before the engine starts. The engine reads
// the game file, options.ini and the debug symbols beside it, and skips
// what it cannot read as a file: what is there must be a file it can read.
// The options that name outputs (--audio-out, --screenshot,
// --services-log) name regular files (or links to them, or nothing yet),
// never a file the run reads or may read (ShellFiles_ReadFiles), by any
// name, and each a file of its own (but for screenshots, each of which
// replaces its file whole). The shell lists the run's files once, before
// any output opens (Base/OutputFile.h), and every output, the engine's own
// too, is held to that list.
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
// The settings store's file ("<save area>/.settings").
std::string ShellFiles_SettingsFile();
// The services files looked for without --services, in order:
// "services.json" in the save area, then in the bundle.
std::vector<std::string> ShellFiles_ServicesLookedFor();
// The recording the engine options play back ("-playback", read as the
// engine reads its command line, CommandLine_Files), in the save area as
// the engine resolves the name once the game file's folder
// (HostPaths_GameFile) is its working folder; "" when none is played back.
std::string ShellFiles_PlaybackFile(const ShellOptions& options);
// The files the run reads or may read, as named, and the folders it reads
// whole: the game's (GameFile_ReadFiles: the game file and beside it
// options.ini, the debug symbols and every file the game file's record
// lists, as the engine lists them too); for a game folder what the game is
// made from (g_Shell.folderReads, folderReadFolders); the input script and
// the files its events name; the services file (--services, else both
// looked for) and the files it names (once loaded); the -playback
// recording; TW_CAPTURE_WAV's file; the settings file. Those not there yet
// count too: made by an output, the run would read them.
struct ShellReadFiles {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};
ShellReadFiles ShellFiles_ReadFiles(const ShellOptions& options, const std::string& game);
// Lists the run's files (ShellFiles_ReadFiles, and the files of the output
// options) in place of any listed before (OutputFile_ListRead,
// OutputFile_ListReadFolder, OutputFile_ListOutput): the engine's outputs
// (-record, -profiledump) are held to them too.
void ShellFiles_ListRunFiles(const ShellOptions& options, const std::string& game);
// Lists the run's files, then false after a message when an output option
// names one the run reads ("OPTION names PATH, which the run reads"), by
// whatever name (OutputFile_Check).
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
// replaces it whole. The outputs alone are listed meanwhile.
bool ShellFiles_CheckOutputsApart(const ShellOptions& options);
