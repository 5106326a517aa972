/*
 * Opening first checks what a name is, then opens it non-blocking and untruncated, checks the
 * descriptor again, and only then restores blocking and truncates. Reads use pread at fixed
 * offsets, so they ignore the descriptor's file position.
 */
#include "Base/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

template <typename Bytes>
bool ReadFromStart(int fd, u64 limit, Bytes* bytes, bool* more)
{
    bytes->clear();
    *more = false;
    char block[65536];
    for (u64 at = 0;;) {
        ssize_t n = pread(fd, block, sizeof block, (off_t)at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // The size never exceeds limit, so room is what is left: with limit 100000, the second
        // 65536-byte block keeps 34464 bytes and sets *more.
        u64 room = limit - bytes->size();
        if ((u64)n > room) {
            bytes->insert(bytes->end(), block, block + room);
            *more = true;
            return true;
        }
        bytes->insert(bytes->end(), block, block + n);
        at += (u64)n;
    }
}

}  // namespace

RegularFileOpen RegularFile_Open(int dirFd, const char* name, int flags, mode_t mode)
{
    RegularFileOpen r;
    if (name == nullptr || name[0] == '\0') {
        r.error = ENOENT;
        return r;
    }
    bool follow = (flags & O_NOFOLLOW) == 0;
    // A new file (O_EXCL) opens nothing that is there already.
    bool fresh = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
    // O_EXCL fails on anything already there, so no earlier look is needed.
    if (!fresh) {
        if (fstatat(dirFd, name, &r.st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing name passes only when it will be created.
            if (errno != ENOENT || (flags & O_CREAT) == 0) {
                r.error = errno;
                return r;
            }
        } else if (S_ISLNK(r.st.st_mode)) {
            r.error = ELOOP;
            return r;
        } else if (!S_ISREG(r.st.st_mode)) {
            r.notAFile = true;
            return r;
        }
    }
    // O_TRUNC waits until the descriptor proves regular, and O_NONBLOCK stops a FIFO put there
    // since the look from blocking the open.
    int fd = openat(dirFd, name, (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    if (fstat(fd, &r.st) != 0) {
        r.error = errno;
        close(fd);
        return r;
    }
    if (!S_ISREG(r.st.st_mode)) {
        r.notAFile = true;
        close(fd);
        return r;
    }
    // A failed F_GETFL leaves the flags as they are rather than failing the open.
    int status = fcntl(fd, F_GETFL);
    if ((status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) ||
        ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0)) {
        r.error = errno;
        close(fd);
        return r;
    }
    // st was taken before the truncation, so its size is set to match.
    if ((flags & O_TRUNC) != 0) r.st.st_size = 0;
    r.fd = fd;
    return r;
}

bool RegularFile_Read(int fd, u64 limit, std::string* bytes, bool* more)
{
    return ReadFromStart(fd, limit, bytes, more);
}

bool RegularFile_Read(int fd, u64 limit, std::vector<u8>* bytes, bool* more)
{
    return ReadFromStart(fd, limit, bytes, more);
}

bool RegularFile_ReadAt(int fd, u64 offset, void* out, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = pread(fd, (char*)out + done, size - done, (off_t)(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A read of zero bytes means the file ended before size bytes came.
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

bool RegularFile_WriteAll(int fd, const void* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, (const char*)data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of zero bytes would make the loop repeat forever, so it counts as a full file.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}
