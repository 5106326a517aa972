/*
 * Keeps a global table of paths by integer index, each slot owning a CPath and a managed copy of
 * its name, both null when the slot is empty. Path_Load rebuilds the table from the PATH payload,
 * Path_Add and Path_Duplicate append through AddSlot, and Path_Delete empties a slot without
 * compacting, so the indices of other paths never shift. Resize is the only place the two arrays
 * change size. Path_Reset empties the table and installs FindPathByName as the finder for
 * RESOURCE_PATH names.
 */
#include "Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Game/GameFile.h"
#include "Path/Path_Class.h"

namespace {

// The area's state: the path table and the names (managed; null for none),
// one slot per index.
struct PathState {
    CPath** paths = nullptr;
    char** names = nullptr;
    int count = 0;
};
PathState g_Path;

// Shrinking first destroys the paths and names in slots from count upward; growing sets every new
// slot to null so Path_Exists treats it as empty. A failed reallocation returns false and leaves
// g_Path.count as it was.
bool Resize(int count)
{
    for (int i = count; i < g_Path.count; ++i) {
        delete g_Path.paths[i];
        MEM_FREE(g_Path.names[i]);
    }
    // A count of zero frees both arrays outright, so an empty table holds no memory and no
    // zero-byte reallocation is requested.
    if (count == 0) {
        MEM_FREE(g_Path.paths);
        MEM_FREE(g_Path.names);
        g_Path.paths = nullptr;
        g_Path.names = nullptr;
        g_Path.count = 0;
        return true;
    }
    auto** paths = (CPath**)MEM_REALLOC(g_Path.paths, (size_t)count * sizeof(CPath*));
    if (paths == nullptr) return false;
    g_Path.paths = paths;
    auto** names = (char**)MEM_REALLOC(g_Path.names, (size_t)count * sizeof(char*));
    if (names == nullptr) return false;
    g_Path.names = names;
    for (int i = g_Path.count; i < count; ++i) {
        g_Path.paths[i] = nullptr;
        g_Path.names[i] = nullptr;
    }
    g_Path.count = count;
    return true;
}

// An adapter with the signature Resource_SetFinder takes, forwarding to Path_Find.
int FindPathByName(const char* name)
{
    return Path_Find(name);
}

// A new last slot named "__newpath<index>" holding path (owned from now).
int AddSlot(CPath* path)
{
    int index = g_Path.count;
    // Index 0x7FFFFFFF is refused because index + 1 would overflow int. The path is deleted on
    // failure because the caller handed over ownership.
    if (index == 0x7FFFFFFF || !Resize(index + 1)) {
        delete path;
        return -1;
    }
    char name[32];
    // For example, index 3 gets the name "__newpath3".
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_Path.names[index] = MEM_STRDUP(name);
    g_Path.paths[index] = path;
    return index;
}

}  // namespace

void Path_Reset()
{
    Resize(0);
    Resource_SetFinder(RESOURCE_PATH, FindPathByName);
}

bool Path_Load(u8* payload, u32 length)
{
    u32 n = 0;
    // Resize(0) destroys everything held before Resize(n) creates n empty slots. The check on n
    // keeps the cast to int non-negative.
    if (!GameFile_ListCount(payload, length, &n) || n > 0x7FFFFFFFu || !Resize(0) || !Resize((int)n)) return false;
    for (u32 i = 0; i < n; ++i) {
        // The offset table starts after the u32 count, so entry i is at payload + 4 + 4 * i. Each
        // value is an offset into the game file, read through the GameFile_ functions.
        u32 record = Read_U32(payload + 4 + 4 * i);
        // An offset of zero leaves the slot empty.
        if (record == 0) continue;
        u32 nameOffset = 0;
        // A bad name or record returns false and keeps the slots already filled.
        if (!GameFile_ReadU32(record, &nameOffset) || !GameFile_TextOk(nameOffset)) return false;
        auto* path = new CPath;
        if (!path->LoadFromChunk(record)) {
            delete path;
            return false;
        }
        g_Path.paths[i] = path;
        // A name offset of zero stores a null name, which Path_Name reports as "".
        g_Path.names[i] = nameOffset != 0 ? MEM_STRDUP(GameFile_Text(nameOffset)) : nullptr;
    }
    return true;
}

int Path_Count()
{
    return g_Path.count;
}

bool Path_Exists(int index)
{
    return index >= 0 && index < g_Path.count && g_Path.paths[index] != nullptr;
}

CPath* Path_Data(int index)
{
    return Path_Exists(index) ? g_Path.paths[index] : nullptr;
}

const char* Path_Name(int index)
{
    if (!Path_Exists(index)) return "<undefined>";
    return g_Path.names[index] != nullptr ? g_Path.names[index] : "";
}

int Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    // A linear scan that skips empty and unnamed slots. With duplicate names, the lowest index
    // wins.
    for (int i = 0; i < g_Path.count; ++i) {
        const char* n = g_Path.names[i];
        if (g_Path.paths[i] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int Path_Add()
{
    return AddSlot(new CPath);
}

int Path_Duplicate(int index)
{
    const CPath* source = Path_Data(index);
    if (source == nullptr) return -1;
    auto* copy = new CPath;
    copy->Assign(source);
    return AddSlot(copy);
}

bool Path_Assign(int target, int source)
{
    // Checked before either index is validated, so two equal invalid indices still report the
    // error.
    if (target == source) {
        ReportRuntimeError("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    const CPath* from = Path_Data(source);
    if (from == nullptr || target < 0 || target >= g_Path.count) return false;
    // A target slot in range but empty gets a new path whose name stays null.
    if (g_Path.paths[target] == nullptr) g_Path.paths[target] = new CPath;
    g_Path.paths[target]->Assign(from);
    return true;
}

bool Path_Delete(int index)
{
    if (!Path_Exists(index)) return false;
    // The slot stays in the table with the count unchanged, so later indices keep their meaning.
    delete g_Path.paths[index];
    g_Path.paths[index] = nullptr;
    MEM_FREE(g_Path.names[index]);
    g_Path.names[index] = nullptr;
    return true;
}

void Path_Draw(int index, bool absolute, float x, float y)
{
    if (const CPath* path = Path_Data(index)) path->Draw(absolute, x, y);
}
