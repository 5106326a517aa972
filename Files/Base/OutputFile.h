// Files written to a path named from outside (an option): what is there
// must be a regular file or a link to one. A FIFO, a device, a folder or a
// socket is never opened (opening a FIFO for writing waits for a reader for
// good, and writing to a device may do anything); the opening itself does
// not block, and what it opened is checked again before anything is cut or
// written.
#pragma once

#include <cstdio>
#include <string>

// What lies at path, for messages: "" when it is missing or a regular file
// (through links), else "a FIFO", "a device", "a folder" or "a socket".
std::string OutputFile_NotAFile(const char* path);

// Opens path for writing from its start, emptied (made when missing, mode
// 0666 before the umask; close-on-exec). Null with *why ("it is a FIFO, not
// a regular file", or the system's reason) for anything else.
std::FILE* OutputFile_Open(const char* path, std::string* why);
