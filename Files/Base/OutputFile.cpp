#include "Base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

}  // namespace

std::string OutputFile_NotAFile(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return "";
    return KindOf(st);
}

std::FILE* OutputFile_Open(const char* path, std::string* why)
{
    std::string kind = OutputFile_NotAFile(path);
    if (!kind.empty()) {
        *why = "it is " + kind + ", not a regular file";
        return nullptr;
    }
    // Not cut on opening: what was a file a moment ago may be a FIFO now.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    std::FILE* f = nullptr;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = "it is " + KindOf(st) + ", not a regular file";
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (ftruncate(fd, 0) == 0) f = fdopen(fd, "wb");
        if (f == nullptr) *why = std::strerror(errno);
    }
    if (f == nullptr) close(fd);
    return f;
}
