// The one way a file named from outside is opened, read and written. The
// name may be a FIFO, a device, a folder or a huge file: what it names is
// looked at first and something that is not a regular file is never opened
// (opening a device may do something); the open itself does not block (a
// FIFO put there meanwhile opens without waiting for a peer) nor take a
// terminal, and the opened descriptor is checked again, so only a regular
// file is ever read or written. InputFile and OutputFile, and the packer's
// reads beneath a game folder, all open through here.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Base/Types.h"

// What RegularFile_Open came to.
struct RegularFileOpen {
    int fd = -1;             // the regular file, blocking again; -1 when not opened
    int error = 0;           // the system's error number when nothing was opened as asked
    bool notAFile = false;   // something else is there (st says what)
    struct stat st = {};     // the status of what is there, when something is

    bool Ok() const { return fd >= 0; }
};

// Opens name, relative to the folder dirFd (AT_FDCWD: the working folder),
// with flags (O_RDONLY, O_WRONLY | O_CREAT, O_EXCL, O_NOFOLLOW, O_TRUNC ...)
// and mode for a file it makes; close-on-exec. A link is followed unless
// O_NOFOLLOW (then error is ELOOP); O_TRUNC cuts the file only once the
// descriptor is known to be a regular file.
RegularFileOpen RegularFile_Open(int dirFd, const char* name, int flags, mode_t mode = 0666);

// Reads the file of fd from its start, at most limit bytes: *more says more
// followed (the bytes then hold the first limit). False with errno on a
// failed read. A file that grows while it is read is read as it is.
bool RegularFile_Read(int fd, u64 limit, std::string* bytes, bool* more);
bool RegularFile_Read(int fd, u64 limit, std::vector<u8>* bytes, bool* more);

// Reads size bytes at offset; false when they are not all there.
bool RegularFile_ReadAt(int fd, u64 offset, void* out, size_t size);

// Writes all of data; false with errno (ENOSPC when the file takes no more).
bool RegularFile_WriteAll(int fd, const void* data, size_t size);
