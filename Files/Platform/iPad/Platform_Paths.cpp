/*
 * Hands out the host's bundle, save and executable paths. It joins bundle-relative names and
 * standardises them into a caller's buffer, and two POSIX helpers test for a directory and copy
 * the working directory.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Base/MemoryManager.h"
#include "host/HostPaths.h"
#include "Platform/iPad/iPad_Platform.h"

const char* Path_BundleDirectory()
{
    return HostPaths_BundleRoot();
}

const char* Path_SaveDirectory()
{
    return HostPaths_SaveRoot();
}

const char* Path_ExecutableFile()
{
    return HostPaths_ExecutableFile();
}

void Path_ResolveBundle(const char* name, char* dest, int size)
{
    // Dest is emptied first, so every refusal below leaves an empty string rather than stale text.
    if (dest == nullptr || size <= 0) return;
    dest[0] = '\0';
    if (name == nullptr) return;
    char joined[kHostPathMax];
    if (name[0] == '/') {
        if (std::strlen(name) + 1 > sizeof joined) return;
        std::strcpy(joined, name);
    } else {
        const char* base = Path_BundleDirectory();
        size_t blen = std::strlen(base);
        size_t nlen = std::strlen(name);
        bool slash = blen > 0 && base[blen - 1] == '/';
        // Example: base "/app" and name "a.png" need 4 + 1 + 5 + 1 = 11 bytes of joined; a path
        // that would not fit gives "".
        if (blen + (slash ? 0 : 1) + nlen + 1 > sizeof joined) return;
        std::memcpy(joined, base, blen);
        if (!slash) joined[blen++] = '/';
        std::memcpy(joined + blen, name, nlen + 1);
    }
    HostPaths_Standardise(joined, dest, size);
}

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

char* WorkingDirectory()
{
    char dir[kHostPathMax];
    // getcwd fails when the directory does not fit kHostPathMax, and the caller then gets null.
    if (getcwd(dir, sizeof dir) == nullptr) return nullptr;
    return MEM_STRDUP(dir);
}
