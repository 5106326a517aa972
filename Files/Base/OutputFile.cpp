#include "Base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Base/RegularFile.h"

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
    RegularFileOpen opened = RegularFile_Open(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC);
    if (opened.notAFile) {
        *why = "it is " + KindOf(opened.st) + ", not a regular file";
        return nullptr;
    }
    if (!opened.Ok()) {
        *why = std::strerror(opened.error);
        return nullptr;
    }
    std::FILE* f = fdopen(opened.fd, "wb");
    if (f == nullptr) {
        *why = std::strerror(errno);
        close(opened.fd);
    }
    return f;
}
