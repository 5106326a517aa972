// Files named from outside the program (an option, an environment variable,
// an input script or a manifest, and the files they name) may be a FIFO, a
// device, a folder or a huge file. They are opened here without blocking and
// without taking a terminal, checked on the opened descriptor (a regular file
// of at most the caller's bound), and only then read. Something that is not
// a regular file is never opened at all.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"

enum class InputFileStatus {
    Ok,
    Missing,     // no such file
    NotAFile,    // a folder, FIFO, device or socket
    TooLarge,    // more bytes than the bound
    Unreadable,  // it cannot be opened or read (error says why)
};

// What opening or reading a file came to.
struct InputFileResult {
    InputFileStatus status = InputFileStatus::Ok;
    int error = 0;  // the system's error number, for Missing and Unreadable
    u64 limit = 0;  // the bound the file was held to
    u64 size = 0;   // the file's size, when it was opened

    bool Ok() const { return status == InputFileStatus::Ok; }
    // Why, to follow the file's name: "not a file", "larger than 1 MiB", or
    // the system's reason ("No such file or directory").
    std::string Why() const;
};

// A size as messages give it: "64 KiB", "1 MiB", "2 GiB", else "N bytes".
std::string InputFile_SizeText(u64 bytes);

// Opens path for reading: a descriptor (close-on-exec, blocking reads) of a
// regular file of at most maxBytes, or -1 with *result saying why.
int InputFile_Open(const char* path, u64 maxBytes, InputFileResult* result);

// The same for name in the folder dirFd (AT_FDCWD: the working folder),
// flags adding to O_RDONLY (O_NOFOLLOW: a link is not opened, error ELOOP).
int InputFile_OpenAt(int dirFd, const char* name, int flags, u64 maxBytes, InputFileResult* result);

// Reads the whole of a file opened so, from its start, into *bytes (a file
// that grew past the bound since it was opened is TooLarge); false with
// *result saying why.
bool InputFile_ReadOpened(int fd, u64 maxBytes, std::string* bytes, InputFileResult* result);
bool InputFile_ReadOpened(int fd, u64 maxBytes, std::vector<u8>* bytes, InputFileResult* result);

// Reads the whole of such a file into *bytes (a file that grows past the
// bound while it is read is TooLarge); false with *result saying why.
bool InputFile_Read(const char* path, u64 maxBytes, std::string* bytes, InputFileResult* result);

// Reads at most maxBytes of a regular file of any size (a reader that takes
// only a head, or that reports a file over its bound itself): *truncated
// says whether more followed. False, with *result, when it is not a regular
// file or cannot be read.
bool InputFile_ReadHead(const char* path, u64 maxBytes, std::string* bytes, bool* truncated,
                        InputFileResult* result);

// Whether path is a regular file of at most maxBytes, as an open would find
// it now (for checks made before a reader further on opens it).
InputFileResult InputFile_Check(const char* path, u64 maxBytes);
