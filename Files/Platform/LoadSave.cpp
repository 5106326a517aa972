#include "Platform/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Base/Console.h"
#include "Base/InputFile.h"
#include "Base/MemoryManager.h"
#include "Base/RegularFile.h"
#include "Platform/Platform_State.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Joins up to three parts into out; false (out empty) when they do not fit.
bool Join(char* out, int size, const char* a, const char* b, const char* c = "")
{
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (size <= 0) return false;
    if (la + lb + lc + 1 > (size_t)size) {
        out[0] = '\0';
        return false;
    }
    std::memmove(out, a, la);
    std::memmove(out + la, b, lb);
    std::memmove(out + la + lb, c, lc);
    out[la + lb + lc] = '\0';
    return true;
}

void Backslashes(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text == '\\') *text = '/';
}

char* NewText(const char* text, size_t length)
{
    char* block = (char*)MEM_ALLOC(length + 1);
    if (length > 0) std::memcpy(block, text, length);
    return block;
}

const char* LastSeparator(const char* path)
{
    const char* sep = std::strrchr(path, '\\');
    return sep != nullptr ? sep : std::strrchr(path, '/');
}

// Opens a regular file of at most maxBytes for reading (*size: its size);
// -1 for anything else and what does not open.
int OpenForReading(const char* path, u64 maxBytes = UINT64_MAX, u64* size = nullptr)
{
    InputFileResult open;
    int fd = InputFile_Open(path, maxBytes, &open);
    if (size != nullptr) *size = open.size;
    return fd;
}

}  // namespace

void LoadSave_MangleBundleName(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = (char)(*text - 'A' + 'a');
        else if (*text == ' ') *text = '_';
    }
}

void LoadSave_SetWorkingDirectory(const char* dir)
{
    g_Platform.workingDirectory[0] = '\0';
    if (dir == nullptr || dir[0] == '\0') return;
    char joined[kLoadSavePathMax];
    if (dir[0] == '/') {
        if (!Join(joined, sizeof joined, dir, "")) return;
    } else {
        char* cwd = WorkingDirectory();
        bool ok = cwd != nullptr && Join(joined, sizeof joined, cwd, "/", dir);
        MEM_FREE(cwd);
        if (!ok) return;
    }
    char standard[kLoadSavePathMax];
    Path_ResolveBundle(joined, standard, sizeof standard);
    size_t len = std::strlen(standard);
    if (len == 0) return;
    if (standard[len - 1] != '/' && !Join(standard, sizeof standard, standard, "/")) return;
    std::strcpy(g_Platform.workingDirectory, standard);
}

const char* LoadSave_GetWorkingDirectory()
{
    return g_Platform.workingDirectory[0] != '\0' ? g_Platform.workingDirectory : nullptr;
}

void LoadSave_SaveFileName(char* out, int size, const char* name)
{
    LoadSave_SaveFileNameIn(out, size, name, LoadSave_GetWorkingDirectory());
}

void LoadSave_SaveFileNameIn(char* out, int size, const char* name, const char* work)
{
    if (out == nullptr || size <= 0) return;
    out[0] = '\0';
    if (name == nullptr) return;
    const char* save = Path_SaveDirectory();
    bool ok;
    if (name[0] != '/' && name[0] != '\\') ok = Join(out, size, save, name);
    // A name already in the save area stays there, also when the save area
    // lies inside the working directory.
    else if (StartsWith(name, save)) ok = Join(out, size, name, "");
    else if (work != nullptr && StartsWith(name, work)) ok = Join(out, size, save, name + std::strlen(work));
    else ok = Join(out, size, name, "");
    if (ok) Backslashes(out);
}

void LoadSave_BundleFileName(char* out, int size, const char* name)
{
    if (out == nullptr || size <= 0) return;
    out[0] = '\0';
    if (name == nullptr) return;
    // Backslashes become separators before resolving, so that ".." between
    // them is resolved too and cannot lead out of the bundle.
    // A relative name starts at the working directory while one is set.
    const char* work = LoadSave_GetWorkingDirectory();
    char slashed[kLoadSavePathMax];
    bool relative = name[0] != '/' && name[0] != '\\';
    if (!(relative && work != nullptr ? Join(slashed, sizeof slashed, work, name) : Join(slashed, sizeof slashed, name, "")))
        return;
    Backslashes(slashed);
    char p[kLoadSavePathMax];
    Path_ResolveBundle(slashed, p, sizeof p);
    if (p[0] == '\0') return;

    const char* bundle = Path_BundleDirectory();
    char rest[kLoadSavePathMax];
    bool ok = false;
    if (StartsWith(p, bundle) && (work == nullptr || !StartsWith(p, work))) {
        std::strcpy(rest, p + std::strlen(bundle));
        LoadSave_MangleBundleName(rest);
        if (work == nullptr) {
            ok = Join(out, size, bundle, rest);
        } else {
            size_t wl = std::strlen(work);
            ok = Join(out, size, work, work[wl - 1] == '/' ? "" : "/", rest);
        }
    } else if (work != nullptr && StartsWith(p, work)) {
        std::strcpy(rest, p + std::strlen(work));
        LoadSave_MangleBundleName(rest);
        ok = Join(out, size, work, rest);
    }
    if (!ok) out[0] = '\0';
}

char* ExtractFilePath(const char* path)
{
    if (path == nullptr) return NewText("", 0);
    const char* sep = LastSeparator(path);
    if (sep == nullptr || sep == path) return NewText("", 0);
    return NewText(path, (size_t)(sep - path));
}

char* ExtractFileName(const char* path)
{
    if (path == nullptr) return NewText("", 0);
    const char* sep = LastSeparator(path);
    const char* from = sep != nullptr ? sep + 1 : path;
    return NewText(from, std::strlen(from));
}

char* ExtractFileExt(const char* path)
{
    if (path == nullptr) return NewText("", 0);
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return NewText("", 0);
    return NewText(dot, std::strlen(dot));
}

bool ForceDirectories(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    size_t len = std::strlen(path);
    if (len >= (size_t)kLoadSavePathMax) return false;
    char dir[kLoadSavePathMax];
    std::memcpy(dir, path, len + 1);
    if (len > 1 && (dir[len - 1] == '/' || dir[len - 1] == '\\')) dir[--len] = '\0';
    if (len < 3 || DirectoryExists(dir)) return true;

    char* parent = ExtractFilePath(dir);
    bool result = parent[0] != '\0' && ForceDirectories(parent);
    bool empty = parent[0] == '\0';
    MEM_FREE(parent);
    if (empty) return false;
    if (DirectoryExists(dir)) return result;
    // Another writer may have made it meanwhile.
    return mkdir(dir, 0775) == 0 || DirectoryExists(dir);
}

bool ForceFileDirectories(const char* path)
{
    if (path == nullptr) return false;
    const char* sep = LastSeparator(path);
    if (sep == nullptr) return false;
    size_t len = (size_t)(sep - path);
    if (len >= (size_t)kLoadSavePathMax) return false;
    char dir[kLoadSavePathMax];
    std::memcpy(dir, path, len);
    dir[len] = '\0';
    return ForceDirectories(dir);
}

char* File_CopyWorkingDirectory()
{
    return nullptr;
}

const char* File_ExtractDrive(const char* path)
{
    return path;
}

void File_Init() {}

void File_DestroyDirectory(const char*) {}

u8* LoadSave_ReadFile(const char* path, int* size)
{
    if (size != nullptr) *size = 0;
    // Blocks are sized by an int and carry a 24-byte header.
    u64 length = 0;
    int fd = OpenForReading(path, INT_MAX - 64, &length);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IOFBF, 32768);
    int total = (int)length;
    u8* block = (u8*)MEM_ALLOC(total > 0 ? total : 1);
    if (block == nullptr) {
        std::fclose(f);
        return nullptr;
    }
    int done = 0;
    while (done < total) {
        size_t want = (size_t)(total - done);
        size_t got = std::fread(block + done, 1, want, f);
        if (got < want) WarningConsole->Output("read underflow detected\n");
        if (got == 0) break;
        done += (int)got;
    }
    std::fclose(f);
    if (size != nullptr) *size = total;
    return block;
}

namespace {

// After a failed lookup of a bundle path: when its folder holds a file whose
// name differs from the looked-up one only in case or in spaces for '_',
// one console line (once per path) says so, since bundle names are mangled.
void HintNearMiss(const char* name, const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash[1] == '\0') return;
    std::string folder(path, slash + 1 - path);
    const char* leaf = slash + 1;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, leaf) == 0) continue;
        std::string mangled = e->d_name;
        LoadSave_MangleBundleName(mangled.data());
        if (mangled == leaf) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    if (found.empty()) return;
    {
        // Once per path: a game may look a file up every frame.
        std::lock_guard<std::mutex> lock(g_PlatformNearMissMutex);
        if (g_Platform.nearMissesReported == nullptr) g_Platform.nearMissesReported = new std::set<std::string>;
        if (!g_Platform.nearMissesReported->insert(path).second) return;
    }
    ErrorConsole->Output("File \"%s\" is looked up beside the game as \"%s\" (names lower-cased, spaces as '_'); "
                         "\"%s\" there differs only in that: rename it \"%s\"\n",
                         name, leaf, found.c_str(), leaf);
}

// The game folder's manifest, never among the game's files.
constexpr const char kManifestName[] = "game.json";

// name relative to the game folder: '\\' as '/', empty and "." parts
// dropped; an absolute name only inside the working directory (else the
// bundle). Empty when it has a ".." part or names nothing.
std::string NameInGameFolder(const char* name)
{
    std::string text = name;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text[0] == '/') {
        const char* inside = nullptr;
        for (const char* root : {LoadSave_GetWorkingDirectory(), Path_BundleDirectory()})
            if (inside == nullptr && root != nullptr && root[0] != '\0' && StartsWith(text.c_str(), root))
                inside = root;
        if (inside == nullptr) return "";
        text.erase(0, std::strlen(inside));
    }
    std::string relative;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return "";
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    return relative;
}

// After a lookup that found name neither in the save area nor beside the
// game: in folder play, when the game folder holds it, one console line
// (once per name) says it was left out of the packed game.
void HintLeftOut(const char* name)
{
    if (g_Platform.sourceFolder[0] == '\0' || name == nullptr || name[0] == '\0') return;
    std::string relative = NameInGameFolder(name);
    if (relative.empty() || relative == kManifestName) return;
    // A file of the save area is the game's own (some lookups try it last).
    struct stat st;
    char save[kLoadSavePathMax];
    LoadSave_SaveFileName(save, sizeof save, name);
    if (save[0] != '\0' && stat(save, &st) == 0) return;
    std::string source = g_Platform.sourceFolder + relative;
    if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    {
        std::lock_guard<std::mutex> lock(g_PlatformNearMissMutex);
        if (g_Platform.leftOutReported == nullptr) g_Platform.leftOutReported = new std::set<std::string>;
        if (!g_Platform.leftOutReported->insert(relative).second) return;
    }
    WarningConsole->Output("%s is not among the game's files; it lies in the game folder %s: add it to "
                           "\"included_files\" in game.json\n",
                           relative.c_str(), g_Platform.sourceShown);
}

}  // namespace

void LoadSave_SetSourceFolder(const char* folder, const char* shown)
{
    g_Platform.sourceFolder[0] = '\0';
    g_Platform.sourceShown[0] = '\0';
    if (folder == nullptr || folder[0] == '\0') return;
    const char* slash = folder[std::strlen(folder) - 1] == '/' ? "" : "/";
    if (!Join(g_Platform.sourceShown, kLoadSavePathMax, shown != nullptr ? shown : folder, "") ||
        !Join(g_Platform.sourceFolder, kLoadSavePathMax, folder, slash))
        g_Platform.sourceFolder[0] = '\0';
}

u8* LoadSave_ReadSaveFile(const char* name, int* size)
{
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    if (path[0] == '\0') {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    return LoadSave_ReadFile(path, size);
}

u8* LoadSave_ReadBundleFile(const char* name, int* size)
{
    char path[kLoadSavePathMax];
    LoadSave_BundleFileName(path, sizeof path, name);
    if (path[0] == '\0') {
        if (size != nullptr) *size = 0;
        HintLeftOut(name);
        return nullptr;
    }
    u8* data = LoadSave_ReadFile(path, size);
    if (data == nullptr) {
        HintNearMiss(name, path);
        HintLeftOut(name);
    }
    return data;
}

namespace {

// The process id of a temporary file of an atomic write,
// ".<name>.<pid>.<n>.tmp"; 0 for any other name.
long TemporaryOwner(const char* name)
{
    size_t length = std::strlen(name);
    if (name[0] != '.' || length < 8 || std::strcmp(name + length - 4, ".tmp") != 0) return 0;
    const char* end = name + length - 4;  // the dot of ".tmp"
    const char* p = end;
    auto number = [&](long* out) {
        const char* last = p;
        while (p > name && p[-1] >= '0' && p[-1] <= '9') --p;
        if (p == last || p == name || p[-1] != '.' || last - p > 10) return false;
        *out = std::strtol(p, nullptr, 10);
        --p;  // the dot before the number
        return true;
    };
    long n = 0, pid = 0;
    if (!number(&n) || !number(&pid) || p <= name) return 0;
    return pid;
}

// Removes the temporaries in dir (with its trailing separator) of writes
// whose process has ended; each folder once per process.
void RemoveStaleTemporaries(const char* dir, size_t dirLen)
{
    static std::mutex lock;
    static std::set<std::string> cleaned;
    std::string folder(dir, dirLen);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!cleaned.insert(folder).second) return;
    }
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        long pid = TemporaryOwner(e->d_name);
        if (pid <= 0 || pid == (long)getpid() || pid > INT_MAX) continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;  // its writer may still run
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

}  // namespace

bool LoadSave_WriteSaveFile(const char* name, const void* data, int size)
{
    if (size < 0 || (data == nullptr && size > 0)) return false;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    if (path[0] == '\0') return false;
    // The bundle is read-only.
    if (LoadSave_PathInBundle(path)) return false;
    ForceFileDirectories(path);

    // The temporary file is hidden and unique: ".<name>.<pid>.<n>.tmp". One
    // of that name may be left by an earlier process that had our id (ids
    // repeat, from a container's start or after a reboot): the next n then.
    static std::atomic<unsigned> counter{0};
    const char* slash = std::strrchr(path, '/');
    size_t dirLen = slash != nullptr ? (size_t)(slash - path) + 1 : 0;
    RemoveStaleTemporaries(path, dirLen);
    char temp[kLoadSavePathMax];
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 1000; ++attempt) {
        int n = std::snprintf(temp, sizeof temp, "%.*s.%s.%d.%u.tmp", (int)dirLen, path, path + dirLen,
                              (int)getpid(), counter.fetch_add(1));
        if (n < 0 || n >= (int)sizeof temp) return false;
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = RegularFile_WriteAll(fd, data, (size_t)size);
    // Flush to disk before the rename so a crash cannot leave an empty file
    // under the old name. Some file systems cannot sync; that is no failure.
    if (ok && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(temp, path) != 0) ok = false;
    if (!ok) unlink(temp);
    return ok;
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    int fd = OpenForReading(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[kLoadSavePathMax];
    LoadSave_BundleFileName(path, sizeof path, name);
    int fd = OpenForReading(path);
    if (fd < 0) {
        if (path[0] != '\0') HintNearMiss(name, path);
        HintLeftOut(name);
        return false;
    }
    close(fd);
    return true;
}

bool File_Exists(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

bool LoadSave_PathInBundle(const char* path)
{
    return path != nullptr && StartsWith(path, Path_BundleDirectory()) && !StartsWith(path, Path_SaveDirectory());
}

void LoadSave_ReadOptionsIni(IniFile*) {}
