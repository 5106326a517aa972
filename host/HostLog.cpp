/*
 * Hands host log text to the console, and can collect what a function writes to standard error.
 */
#include "host/HostLog.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

void HostLog_Write(const char* text)
{
    Console_WriteLine(text != nullptr ? text : "");
}

void HostLog_WriteAt(ConsoleLevel level, const char* text)
{
    Console_Write(level, text);
}

std::vector<std::string> HostLog_CaptureStandardError(const std::function<void()>& fn)
{
    // Flushing first keeps output already buffered out of the capture; the flush after fn pushes
    // its buffered output into the memory file before the original descriptor comes back.
    std::fflush(stderr);
    // A file in memory, not a pipe: a library that writes much cannot block.
    int sink = memfd_create("tarnwick-stderr", MFD_CLOEXEC);
    int saved = sink >= 0 ? dup(STDERR_FILENO) : -1;
    if (saved < 0 || dup2(sink, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (sink >= 0) close(sink);
        fn();
        return {};
    }
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    std::string text;
    char chunk[4096];
    ssize_t n;
    off_t at = 0;
    // pread reads from offset zero, although the write offset sits at the file's end. The lines
    // are then split on newlines: empty lines are dropped and a last line with no newline is kept.
    while ((n = pread(sink, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, (size_t)n);
        at += n;
    }
    close(sink);
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}
