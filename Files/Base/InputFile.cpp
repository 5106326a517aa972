#include "Base/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

void Set(InputFileResult* result, InputFileStatus status, int error = 0)
{
    result->status = status;
    result->error = error;
}

void SetFromErrno(InputFileResult* result, int error)
{
    bool missing = error == ENOENT || error == ENOTDIR;
    Set(result, missing ? InputFileStatus::Missing : InputFileStatus::Unreadable, error);
}

// Reads from fd until its end or until more than limit bytes came; false
// with errno on a failed read.
bool ReadUpTo(int fd, u64 limit, std::string* bytes, bool* more)
{
    bytes->clear();
    *more = false;
    char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        u64 room = limit - bytes->size();
        if ((u64)n > room) {
            bytes->append(block, (size_t)room);
            *more = true;
            return true;
        }
        bytes->append(block, (size_t)n);
    }
}

// Opens a regular file of any size; -1 with *result.
int OpenRegular(const char* path, InputFileResult* result)
{
    *result = InputFileResult{};
    if (path == nullptr || path[0] == '\0') {
        Set(result, InputFileStatus::Missing, ENOENT);
        return -1;
    }
    // Something that is not a file is not even opened (opening a device
    // may do something); the descriptor's own status below is what counts.
    struct stat st;
    if (stat(path, &st) != 0) {
        SetFromErrno(result, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Set(result, InputFileStatus::NotAFile);
        return -1;
    }
    // Not blocking: what was a file a moment ago may be a FIFO now.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        SetFromErrno(result, errno);
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        SetFromErrno(result, errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Set(result, InputFileStatus::NotAFile);
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result->size = st.st_size > 0 ? (u64)st.st_size : 0;
    return fd;
}

}  // namespace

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
    return std::strerror(error != 0 ? error : EIO);
}

int InputFile_Open(const char* path, u64 maxBytes, InputFileResult* result)
{
    int fd = OpenRegular(path, result);
    result->limit = maxBytes;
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
    bytes->reserve((size_t)result->size);
    bool more = false;
    bool read = ReadUpTo(fd, maxBytes, bytes, &more);
    int error = errno;
    close(fd);
    if (!read || more) {
        bytes->clear();
        if (!read) Set(result, InputFileStatus::Unreadable, error);
        else Set(result, InputFileStatus::TooLarge);
        return false;
    }
    return true;
}

bool InputFile_ReadHead(const char* path, u64 maxBytes, std::string* bytes, bool* truncated, InputFileResult* result)
{
    bytes->clear();
    *truncated = false;
    int fd = OpenRegular(path, result);
    result->limit = maxBytes;
    if (fd < 0) return false;
    bytes->reserve((size_t)std::min(result->size, maxBytes));
    bool read = ReadUpTo(fd, maxBytes, bytes, truncated);
    int error = errno;
    close(fd);
    if (!read) {
        bytes->clear();
        Set(result, InputFileStatus::Unreadable, error);
        return false;
    }
    return true;
}

InputFileResult InputFile_Check(const char* path, u64 maxBytes)
{
    InputFileResult result;
    int fd = InputFile_Open(path, maxBytes, &result);
    if (fd >= 0) close(fd);
    return result;
}
