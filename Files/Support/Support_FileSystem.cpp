/*
 * Maps game file names onto the save area and the bundle through the LoadSave path functions and
 * acts on the resulting paths. Lookups prefer the save area, while deleting, renaming and creating
 * folders go ahead only when WritablePath gives a save-area path outside the bundle. The file
 * search keeps one shared result list, g_Search. FileFind_First clears it, globs the mask first in
 * the save area and then in the bundle, and drops repeated names; FileFind_Next then hands the
 * names out one by one until FileFind_Close or the next First frees them.
 */
#include "Support/Support_FileSystem.h"

#include <glob.h>

#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/NameIndex.h"
#include "Platform/LoadSave.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// The save-area path of name when it may be changed: not empty and not in
// the bundle.
bool WritablePath(char* out, int size, const char* name)
{
    LoadSave_SaveFileName(out, size, name);
    // An empty result means no save-area path could be built for name. A path inside the bundle is
    // refused as well, so callers of this helper never write into the bundle.
    return out[0] != '\0' && !LoadSave_PathInBundle(out);
}

}  // namespace

bool FileSystem_FindPath(char* out, int size, const char* name)
{
    // The save area is checked first, so a changed copy hides the bundle's original. When neither
    // exists, out still gets the save-area path, which is where a new file would go.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SaveFileName(out, size, name);
        return true;
    }
    if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundleFileName(out, size, name);
        return true;
    }
    LoadSave_SaveFileName(out, size, name);
    return false;
}

bool FileSystem_Delete(const char* name)
{
    char path[kLoadSavePathMax];
    // The file must already exist in the save area, so a file found only in the bundle gives false
    // instead of reaching remove.
    if (!WritablePath(path, sizeof path, name) || !LoadSave_SaveFileExists(name)) return false;
    return std::remove(path) == 0;
}

bool FileSystem_Rename(const char* oldName, const char* newName)
{
    char from[kLoadSavePathMax], to[kLoadSavePathMax];
    if (!WritablePath(from, sizeof from, oldName) || !LoadSave_SaveFileExists(oldName)) return false;
    // Only the destination path must be writable; it need not exist yet.
    if (!WritablePath(to, sizeof to, newName)) return false;
    return std::rename(from, to) == 0;
}

bool FileSystem_Copy(const char* source, const char* destination)
{
    char from[kLoadSavePathMax];
    bool found = FileSystem_FindPath(from, sizeof from, source);
    int size = 0;
    u8* bytes = found ? LoadSave_ReadFile(from, &size) : nullptr;
    // When no path was found, or the found path cannot be read, the bundle is tried by name. The
    // console line then shows from, the save-area path that FileSystem_FindPath left behind.
    if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(source, &size);
    if (bytes == nullptr) {
        ErrorConsole->Output("Unable to open source file %s\n", from);
        return false;
    }
    // The whole-file write creates the folders and replaces the file only
    // once every byte is on disk.
    bool ok = LoadSave_WriteSaveFile(destination, bytes, size);
    MEM_FREE(bytes);
    if (!ok) {
        char to[kLoadSavePathMax];
        LoadSave_SaveFileName(to, sizeof to, destination);
        ErrorConsole->Output("Unable to open destination file %s\n", to);
    }
    return ok;
}

bool FileSystem_DirectoryExists(const char* name)
{
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    // An empty path means the name could not be mapped there, so that place is skipped.
    if (path[0] != '\0' && DirectoryExists(path)) return true;
    LoadSave_BundleFileName(path, sizeof path, name);
    return path[0] != '\0' && DirectoryExists(path);
}

bool FileSystem_CreateDirectory(const char* name)
{
    char path[kLoadSavePathMax];
    return WritablePath(path, sizeof path, name) && ForceDirectories(path);
}

// ---- File search ---------------------------------------------------------------

namespace {

// names grows by doubling from 16 slots. next moves on with each FileFind_Next and never passes
// count.
struct FileSearch {
    char** names = nullptr;  // managed texts in a managed block
    int count = 0;
    int capacity = 0;
    int next = 0;  // index of the next name to give
};
FileSearch g_Search;

void AddName(const char* name)
{
    if (g_Search.count == g_Search.capacity) {
        int capacity = g_Search.capacity > 0 ? g_Search.capacity * 2 : 16;
        void* grown = MEM_REALLOC(g_Search.names, (size_t)capacity * sizeof(char*));
        // When growth fails, the name is dropped and the list stays as it was.
        if (grown == nullptr) return;
        g_Search.names = (char**)grown;
        g_Search.capacity = capacity;
    }
    g_Search.names[g_Search.count++] = MEM_STRDUP(name);
}

// Expands a mask whose first literalLength bytes are a folder to take as it
// is (it may hold glob characters) and adds the names of the matches.
void GlobInto(const char* mask, size_t literalLength)
{
    if (mask[0] == '\0') return;
    char pattern[kLoadSavePathMax * 2];
    size_t at = 0;
    for (size_t i = 0; mask[i] != '\0'; ++i) {
        char c = mask[i];
        if (i < literalLength && (c == '*' || c == '?' || c == '[' || c == '\\')) pattern[at++] = '\\';
        pattern[at++] = c;
    }
    pattern[at] = '\0';
    glob_t matches;
    // A failed glob, including one with no match, adds nothing.
    if (glob(pattern, 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            const char* slash = std::strrchr(matches.gl_pathv[i], '/');
            const char* name = slash != nullptr ? slash + 1 : matches.gl_pathv[i];
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) AddName(name);
        }
    }
    globfree(&matches);
}

size_t PrefixLength(const char* path, const char* prefix)
{
    // A null or empty prefix, or one the path does not start with, gives 0, so the whole mask is
    // used as a pattern.
    size_t n = prefix != nullptr ? std::strlen(prefix) : 0;
    return n > 0 && std::strncmp(path, prefix, n) == 0 ? n : 0;
}

// Keeps the first of every name, in order.
void RemoveRepeats()
{
    if (g_Search.count < 2) return;
    // The table size is a power of two at least twice count, so masking wraps the probe and at
    // most half the slots fill. For count 20, slots goes 16, 32, 64 and stops at 64.
    int slots = 16;
    while (slots < g_Search.count * 2) slots *= 2;
    int* table = (int*)MEM_ALLOC_RAW((size_t)slots * sizeof(int));
    if (table == nullptr) return;
    // Every byte set to 0xFF makes each int -1, the empty-slot mark.
    std::memset(table, 0xFF, (size_t)slots * sizeof(int));
    int kept = 0;
    for (int i = 0; i < g_Search.count; ++i) {
        char* name = g_Search.names[i];
        // Linear probing from the hash: a slot holding an equal name marks a repeat, and the first
        // empty slot ends the search and receives a new name.
        u32 h = Name_Hash(name) & (u32)(slots - 1);
        bool repeat = false;
        for (; table[h] >= 0; h = (h + 1) & (u32)(slots - 1))
            if (std::strcmp(g_Search.names[table[h]], name) == 0) {
                repeat = true;
                break;
            }
        if (repeat) {
            MEM_FREE(name);
            continue;
        }
        // Kept names move down to index kept and the table stores that new index, so the order
        // stays as it was.
        g_Search.names[kept] = name;
        table[h] = kept++;
    }
    g_Search.count = kept;
    MEM_FREE(table);
}

}  // namespace

const char* FileFind_First(const char* mask)
{
    FileFind_Close();
    if (mask == nullptr) return nullptr;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, mask);
    // In the save area only the save-directory prefix is taken as literal.
    GlobInto(path, PrefixLength(path, Path_SaveDirectory()));
    LoadSave_BundleFileName(path, sizeof path, mask);
    // For the bundle, the working directory is literal when it prefixes the path, otherwise the
    // bundle directory is.
    size_t literal = PrefixLength(path, LoadSave_GetWorkingDirectory());
    if (literal == 0) literal = PrefixLength(path, Path_BundleDirectory());
    GlobInto(path, literal);
    // Names on this system are stored as they were given, so they need no
    // conversion from a decomposed form.
    RemoveRepeats();
    return FileFind_Next();
}

const char* FileFind_Next()
{
    return g_Search.next < g_Search.count ? g_Search.names[g_Search.next++] : nullptr;
}

void FileFind_Close()
{
    for (int i = 0; i < g_Search.count; ++i) MEM_FREE(g_Search.names[i]);
    MEM_FREE(g_Search.names);
    g_Search = FileSearch{};
}

// ---- File names ------------------------------------------------------------------

char* FileName_Folder(const char* path, bool trailingSlash)
{
    char* folder = ExtractFilePath(path);
    // An empty folder means path has none. The file is then looked up, and only when it exists is
    // the folder taken from its resolved path.
    if (folder[0] == '\0') {
        char resolved[kLoadSavePathMax];
        if (FileSystem_FindPath(resolved, sizeof resolved, path)) {
            MEM_FREE(folder);
            folder = ExtractFilePath(resolved);
        }
    }
    size_t length = std::strlen(folder);
    if (trailingSlash) {
        if (length == 0) return folder;
        char* result = (char*)MEM_ALLOC(length + 2);
        std::memcpy(result, folder, length);
        result[length] = '/';
        MEM_FREE(folder);
        return result;
    }
    // The length limit of 2 keeps a lone "/" as the root.
    if (length >= 2 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) folder[length - 1] = '\0';
    return folder;
}

char* FileName_ChangeExt(const char* path, const char* ext)
{
    const char* dot = std::strrchr(path, '.');
    // For "a/b.txt" and ".dat", keep is 3 and the result is "a/b.dat". For "a/b" and "dat", keep
    // is 3, addDot is true, and the result is "a/b.dat".
    size_t keep = dot != nullptr ? (size_t)(dot - path) : std::strlen(path);
    bool addDot = dot == nullptr && ext[0] != '\0' && ext[0] != '.';
    size_t extLength = std::strlen(ext);
    char* result = (char*)MEM_ALLOC(keep + (addDot ? 1 : 0) + extLength + 1);
    std::memcpy(result, path, keep);
    if (addDot) result[keep++] = '.';
    std::memcpy(result + keep, ext, extLength);
    return result;
}
