/*
 * Resolves the host's paths and caches them in g_Host: the executable, the bundle root (the
 * executable's folder unless set), the game file and the save root (a data folder named after the
 * bundle folder unless set). Standardise normalises text only, without touching the file system,
 * and every root ends in one '/'. SaveRoot calls BundleRoot, which calls ExecutableFile; a bundle
 * root set after the save root was first read does not change the save root.
 */
#include "host/HostPaths.h"
#include "host/HostState.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Copies a standardised form of dir with one trailing '/' into root.
bool SetRoot(char* root, const char* dir)
{
    // An empty or null directory is refused and root is left unchanged.
    if (dir == nullptr || dir[0] == '\0') return false;
    char text[kHostPathMax];
    if (!HostPaths_Standardise(dir, text, kHostPathMax)) return false;
    size_t len = std::strlen(text);
    // Standardise ends in '/' only for the root or an input that had one, so "/opt/game" becomes
    // "/opt/game/".
    if (text[len - 1] != '/') {
        // Needs room for the added '/' and the terminator.
        if (len + 2 > (size_t)kHostPathMax) return false;
        text[len++] = '/';
        text[len] = '\0';
    }
    std::memcpy(root, text, len + 1);
    return true;
}

}  // namespace

bool HostPaths_Standardise(const char* path, char* out, int size)
{
    if (size <= 0) return false;
    out[0] = '\0';
    if (path == nullptr) return false;

    // Work on "<cwd>/<path>" for relative paths.
    char joined[2 * kHostPathMax];
    size_t n = 0;
    if (path[0] != '/') {
        // getcwd may fill half of joined at most, leaving the other half for path.
        if (getcwd(joined, kHostPathMax) == nullptr) return false;
        n = std::strlen(joined);
        joined[n++] = '/';
    }
    size_t plen = std::strlen(path);
    if (n + plen + 1 > sizeof joined) return false;
    std::memcpy(joined + n, path, plen + 1);
    n += plen;
    // Recorded before normalising so that a trailing '/' on the input survives.
    bool trailing = n > 0 && joined[n - 1] == '/';

    // Rebuild component by component; `starts` remembers where each kept
    // component begins so ".." can drop the last one.
    char result[2 * kHostPathMax];
    size_t starts[kHostPathMax];
    int depth = 0;
    size_t r = 0;
    size_t i = 0;
    while (i < n) {
        while (i < n && joined[i] == '/') ++i;
        size_t b = i;
        while (i < n && joined[i] != '/') ++i;
        size_t len = i - b;
        // Empty components (from "//") and "." are skipped.
        if (len == 0 || (len == 1 && joined[b] == '.')) continue;
        if (len == 2 && joined[b] == '.' && joined[b + 1] == '.') {
            // ".." at the top stays at the root, so "/../a" gives "/a".
            if (depth > 0) r = starts[--depth];
            continue;
        }
        // Tracing "/usr/./lib/../bin": usr is kept at 0, "." is skipped, lib is kept at 4, ".."
        // cuts back to 4, and bin follows, giving "/usr/bin".
        starts[depth++] = r;
        result[r++] = '/';
        std::memcpy(result + r, joined + b, len);
        r += len;
    }
    // When nothing is kept the result is the root, e.g. "/a/.." gives "/".
    if (r == 0) result[r++] = '/';
    else if (trailing) result[r++] = '/';
    // A too-small out fails and keeps the empty string written at the start.
    if (r + 1 > (size_t)size) return false;
    std::memcpy(out, result, r);
    out[r] = '\0';
    return true;
}

const char* HostPaths_ExecutableFile()
{
    if (!g_Host.executableRead) {
        // readlink adds no terminator, so one is placed at n, or at 0 on failure. A failed read
        // gives an empty path and is not retried.
        ssize_t n = readlink("/proc/self/exe", g_Host.executable, kHostPathMax - 1);
        g_Host.executable[n > 0 ? n : 0] = '\0';
        g_Host.executableRead = true;
    }
    return g_Host.executable;
}

bool HostPaths_SetBundleRoot(const char* dir)
{
    return SetRoot(g_Host.bundleRoot, dir);
}

bool HostPaths_SetSaveRoot(const char* dir)
{
    return SetRoot(g_Host.saveRoot, dir);
}

const char* HostPaths_BundleRoot()
{
    if (g_Host.bundleRoot[0] == '\0') {
        char dir[kHostPathMax];
        const char* exe = HostPaths_ExecutableFile();
        const char* slash = std::strrchr(exe, '/');
        // An executable directly under '/', or an empty path from a failed readlink, falls back to
        // ".", which Standardise resolves against the working directory.
        if (slash != nullptr && slash != exe) {
            size_t len = (size_t)(slash - exe);
            std::memcpy(dir, exe, len);
            dir[len] = '\0';
        } else {
            std::strcpy(dir, ".");
        }
        // If even that fails, for example because getcwd fails, the root becomes "/".
        if (!SetRoot(g_Host.bundleRoot, dir)) SetRoot(g_Host.bundleRoot, "/");
    }
    return g_Host.bundleRoot;
}

bool HostPaths_SetGameFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    char text[kHostPathMax];
    if (!HostPaths_Standardise(path, text, kHostPathMax)) return false;
    std::memcpy(g_Host.gameFile, text, std::strlen(text) + 1);
    g_Host.gameFileSet = true;
    return true;
}

const char* HostPaths_GameFile()
{
    if (!g_Host.gameFileSet) {
        const char* bundle = HostPaths_BundleRoot();
        // A bundle root too long for the suffix yields "" without caching. Since gameFileSet stays
        // false, the default is rebuilt on every call.
        if (std::strlen(bundle) + sizeof "games/game.ios" > sizeof g_Host.gameFile) return "";
        std::strcpy(g_Host.gameFile, bundle);
        std::strcat(g_Host.gameFile, "games/game.ios");
    }
    return g_Host.gameFile;
}

const char* HostPaths_SaveRoot()
{
    if (g_Host.saveRoot[0] == '\0') {
        // The bundle folder's own name identifies the game.
        char game[kHostPathMax];
        const char* bundle = HostPaths_BundleRoot();
        // Bundle roots end in '/', so end indexes it and begin walks back to the previous '/'.
        // "/opt/mygame/" gives "mygame"; "/" gives an empty name, which DefaultSaveRoot turns into
        // "game".
        size_t end = std::strlen(bundle) - 1;  // the trailing '/'
        size_t begin = end;
        while (begin > 0 && bundle[begin - 1] != '/') --begin;
        std::memcpy(game, bundle + begin, end - begin);
        game[end - begin] = '\0';
        char dir[kHostPathMax];
        // Falls back to a fixed folder under /tmp when no home folder is found or a path does not
        // fit.
        if (!HostPaths_DefaultSaveRoot(game, dir, kHostPathMax) || !SetRoot(g_Host.saveRoot, dir))
            SetRoot(g_Host.saveRoot, "/tmp/tarnwick/");
    }
    return g_Host.saveRoot;
}

bool HostPaths_DefaultSaveRoot(const char* game, char* out, int size)
{
    if (size <= 0) return false;
    out[0] = '\0';
    char base[kHostPathMax];
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as if unset.
    if (xdg != nullptr && xdg[0] == '/') {
        if (std::strlen(xdg) + 1 > sizeof base) return false;
        std::strcpy(base, xdg);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            // Without HOME, the password database entry for the current user supplies the home
            // folder.
            struct passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return false;
        if (std::strlen(home) + sizeof "/.local/share" > sizeof base) return false;
        std::strcpy(base, home);
        std::strcat(base, "/.local/share");
    }

    char name[256];
    size_t n = 0;
    for (const char* p = game ? game : ""; *p != '\0' && n + 1 < sizeof name; ++p)
        name[n++] = (*p == '/' || *p == '\\') ? '_' : *p;
    name[n] = '\0';
    // Empty names, and names that would resolve to the base or its parent, become "game".
    if (n == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        std::strcpy(name, "game");

    size_t blen = std::strlen(base);
    while (blen > 0 && base[blen - 1] == '/') base[--blen] = '\0';
    // Counts base, the fixed middle segment without its terminator, the name, the final '/' and
    // the terminator.
    size_t need = blen + sizeof "/tarnwick/" - 1 + std::strlen(name) + 1 + 1;
    if (need > (size_t)size) return false;
    std::strcpy(out, base);
    std::strcat(out, "/tarnwick/");
    std::strcat(out, name);
    std::strcat(out, "/");
    return true;
}
