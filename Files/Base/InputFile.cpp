/*
 * Opens and reads regular files with a byte limit, reporting the outcome in an InputFileResult.
 * OpenRegular resets the result and records a size or a failure. The open calls then add the limit
 * and refuse files already larger than it. The read calls check the size again with fstat and
 * treat more data than the limit as TooLarge. ReadHead instead keeps the first maxBytes and flags
 * the truncation.
 */
#include "Base/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Base/RegularFile.h"

namespace {

void Set(InputFileResult* result, InputFileStatus status, int error = 0)
{
    result->status = status;
    result->error = error;
}

// Opens a regular file of any size; -1 with *result.
int OpenRegular(int dirFd, const char* path, int flags, InputFileResult* result)
{
    *result = InputFileResult{};
    RegularFileOpen opened = RegularFile_Open(dirFd, path, O_RDONLY | flags);
    if (opened.notAFile) {
        Set(result, InputFileStatus::NotAFile);
    } else if (!opened.Ok()) {
        // ENOENT and ENOTDIR both mean nothing is at the path; any other error is Unreadable.
        bool missing = opened.error == ENOENT || opened.error == ENOTDIR;
        Set(result, missing ? InputFileStatus::Missing : InputFileStatus::Unreadable, opened.error);
    } else {
        // A negative st_size is stored as 0.
        result->size = opened.st.st_size > 0 ? (u64)opened.st.st_size : 0;
    }
    return opened.fd;
}

}  // namespace

// The largest unit that divides the count exactly is used. For example, 3145728 gives "3 MiB", but
// 1536 gives "1536 bytes", and 0 gives "0 bytes".
std::string InputFile_SizeText(u64 bytes)
{
    const struct {
        u64 unit;
        const char* name;
    } kUnits[] = {{u64(1) << 30, "GiB"}, {u64(1) << 20, "MiB"}, {u64(1) << 10, "KiB"}};
    for (const auto& u : kUnits)
        if (bytes >= u.unit && bytes % u.unit == 0) return std::to_string(bytes / u.unit) + " " + u.name;
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string InputFileResult::Why() const
{
    switch (status) {
    case InputFileStatus::Ok: return "";
    case InputFileStatus::NotAFile: return "not a file";
    case InputFileStatus::TooLarge: return "larger than " + InputFile_SizeText(limit);
    case InputFileStatus::Missing:
    case InputFileStatus::Unreadable: break;
    }
    // Missing and Unreadable are described by their errno, with EIO used when none was kept.
    return std::strerror(error != 0 ? error : EIO);
}

int InputFile_Open(const char* path, u64 maxBytes, InputFileResult* result)
{
    return InputFile_OpenAt(AT_FDCWD, path, 0, maxBytes, result);
}

int InputFile_OpenAt(int dirFd, const char* name, int flags, u64 maxBytes, InputFileResult* result)
{
    int fd = OpenRegular(dirFd, name, flags, result);
    // The limit is set after OpenRegular, because OpenRegular clears the whole result.
    result->limit = maxBytes;
    // The file is refused from its size at open time, before any byte is read, and its descriptor
    // is closed.
    if (fd >= 0 && result->size > maxBytes) {
        Set(result, InputFileStatus::TooLarge);
        close(fd);
        return -1;
    }
    return fd;
}

bool InputFile_Read(const char* path, u64 maxBytes, std::string* bytes, InputFileResult* result)
{
    bytes->clear();
    int fd = InputFile_Open(path, maxBytes, result);
    if (fd < 0) return false;
    bool read = InputFile_ReadOpened(fd, maxBytes, bytes, result);
    close(fd);
    return read;
}

namespace {

template <typename Bytes>
bool ReadOpened(int fd, u64 maxBytes, Bytes* bytes, InputFileResult* result)
{
    bytes->clear();
    // The result is set by this function alone here, since the descriptor may not come from
    // InputFile_Open.
    result->limit = maxBytes;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Set(result, InputFileStatus::Unreadable, errno);
        return false;
    }
    result->size = st.st_size > 0 ? (u64)st.st_size : 0;
    // A file already larger than the limit is refused without reading.
    bool more = result->size > maxBytes;
    if (!more) {
        bytes->reserve((size_t)result->size);
        // The more flag, as RegularFile_Read leaves it, also ends in TooLarge below.
        if (!RegularFile_Read(fd, maxBytes, bytes, &more)) {
            Set(result, InputFileStatus::Unreadable, errno);
            bytes->clear();
            return false;
        }
    }
    if (more) {
        Set(result, InputFileStatus::TooLarge);
        bytes->clear();
        return false;
    }
    // Ok is set only here, after every check has passed.
    Set(result, InputFileStatus::Ok);
    return true;
}

}  // namespace

bool InputFile_ReadOpened(int fd, u64 maxBytes, std::string* bytes, InputFileResult* result)
{
    return ReadOpened(fd, maxBytes, bytes, result);
}

bool InputFile_ReadOpened(int fd, u64 maxBytes, std::vector<u8>* bytes, InputFileResult* result)
{
    return ReadOpened(fd, maxBytes, bytes, result);
}

bool InputFile_ReadHead(const char* path, u64 maxBytes, std::string* bytes, bool* truncated, InputFileResult* result)
{
    bytes->clear();
    *truncated = false;
    int fd = OpenRegular(AT_FDCWD, path, 0, result);
    result->limit = maxBytes;
    if (fd < 0) return false;
    // The reserve is capped at maxBytes, because only the head is kept.
    bytes->reserve((size_t)std::min(result->size, maxBytes));
    bool read = RegularFile_Read(fd, maxBytes, bytes, truncated);
    // errno is saved before close can change it.
    int error = errno;
    close(fd);
    if (!read) {
        bytes->clear();
        Set(result, InputFileStatus::Unreadable, error);
        return false;
    }
    return true;
}

// Opens the file only to learn its status, then closes it at once.
InputFileResult InputFile_Check(const char* path, u64 maxBytes)
{
    InputFileResult result;
    int fd = InputFile_Open(path, maxBytes, &result);
    if (fd >= 0) close(fd);
    return result;
}
