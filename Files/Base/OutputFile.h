// Files written to a path named from outside (an option): what is there
// must be a regular file or a link to one. A FIFO, a device, a folder or a
// socket is never opened (opening a FIFO for writing waits for a reader for
// good, and writing to a device may do anything); the opening itself does
// not block, and what it opened is checked again before anything is cut or
// written.
//
// Nor may such an output write a file the run reads or the file of another
// output, by any name. The run's files are listed before any output is
// opened (the shell lists every file the run reads or may read, and its own
// outputs, before the engine starts; the engine its own outputs, before
// either is opened) and each output asks here before it opens: the one rule
// for every output and every file read.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// What lies at path, for messages: "" when it is missing or a regular file
// (through links), else "a FIFO", "a device", "a folder" or "a socket".
std::string OutputFile_NotAFile(const char* path);

// Opens path for writing from its start, emptied (made when missing, mode
// 0666 before the umask; close-on-exec). Null with *why ("it is a FIFO, not
// a regular file", or the system's reason) for anything else.
std::FILE* OutputFile_Open(const char* path, std::string* why);

// ---- One file or two -----------------------------------------------------------

// The file an output's path names: the file that is there (its device and
// inode), or the place it will be made, as the folder that is there nearest
// to that place (the folder it will be made in, when there) and the names
// beneath it. Folders are known by their device and inode, so two names of
// one folder (a linked folder, a bind mount) give one place; the links of
// the place's folders are resolved as far as they exist, and a link to
// nothing is followed. Only looked at, never opened.
struct OutputPlace {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string beneath;  // for a place: the names below that folder
};
OutputPlace OutputFile_PlaceOf(const std::string& path);
bool OutputFile_SamePlace(const OutputPlace& a, const OutputPlace& b);

// ---- The run's files -------------------------------------------------------------

// Forgets the listed files (a new run).
void OutputFile_ForgetRunFiles();
// A file the run reads or may read: the file there, by its device and inode
// (any name of it: a link, a hard link, "..", a bind mount), or, when
// nothing is there yet, its place (OutputFile_PlaceOf), where an output
// would make a file the run then reads. Only looked at; many files (a
// game's thousands of included files) cost a lookup each, not a scan.
void OutputFile_ListRead(const std::string& path);
// A folder the run reads whole (a game folder's included folder: the next
// pack takes whatever lies in it): every file beneath it, there or not yet.
// Nothing when it is not there.
void OutputFile_ListReadFolder(const std::string& path);
// The file of an output, with the option that names it ("--audio-out",
// "-record").
void OutputFile_ListOutput(const std::string& option, const std::string& path);

// Why an output may not be written at a path: the run reads it, or another
// output names it (its option and path, the first listed).
struct OutputFileRefusal {
    bool read = false;
    std::string other, otherPath;
    // "the run reads it", "OTHER names it too", or "" when it may be written.
    std::string Why() const;
};
// The listed files against option's output at path (the entries of option
// itself do not count). Only looked at.
OutputFileRefusal OutputFile_Check(const std::string& option, const std::string& path);
// OutputFile_Check(option, path).Why().
std::string OutputFile_Refusal(const std::string& option, const std::string& path);
