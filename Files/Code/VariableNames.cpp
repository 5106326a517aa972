// The user variable name table: an array of managed texts that only grows,
// with a hash index from each name to its first entry.
#include "Code/VariableNames.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/NameIndex.h"
#include "Code/VariableAccess.h"

namespace {

// The entry at index i has id VARIABLE_USER_BASE + i.
char** g_names = nullptr;
int g_nameCount = 0;
int g_nameCapacity = 0;
NameIndex g_index;

}  // namespace

int Variable_FindUserId(const char* name)
{
    int entry = g_index.Find(name, g_names);
    // An unknown name gives -1, since no id is ever below the user base plus 0.
    return entry < 0 ? -1 : VARIABLE_USER_BASE + entry;
}

int Variable_AddName(const char* name)
{
    // A null name is registered as the empty name.
    if (name == nullptr) name = "";
    int id = Variable_FindUserId(name);
    // A name already present returns its existing id, so ids stay stable.
    if (id >= 0) return id;
    if (g_nameCount == g_nameCapacity) {
        // Capacity goes to 64 first, then doubles: 64, 128, 256.
        int capacity = g_nameCapacity < 64 ? 64 : g_nameCapacity * 2;
        g_names = (char**)MEM_REALLOC(g_names, capacity * sizeof(char*));
        g_nameCapacity = capacity;
    }
    int entry = g_nameCount++;
    g_names[entry] = MEM_STRDUP(name);
    // When more than half of the index would be used, for example 129 names against a capacity of
    // 256, it is rebuilt over all names; otherwise only the new entry is added.
    if (g_nameCount * 2 > g_index.capacity) g_index.Grow(g_names, g_nameCount, 256, true);
    else g_index.Set(g_names, entry);
    return VARIABLE_USER_BASE + entry;
}

int Variable_FindOrAddId(const char* name)
{
    int builtin = name != nullptr ? Variable_FindBuiltin(name) : -1;
    // A built-in name takes precedence over a user name.
    return builtin >= 0 ? builtin : Variable_AddName(name);
}

const char* Variable_GetName(int id)
{
    if (id < VARIABLE_USER_BASE) return Variable_BuiltinName(id);
    int i = id - VARIABLE_USER_BASE;
    // Ids past the table get a placeholder name.
    return i < g_nameCount ? g_names[i] : "<unknown variable>";
}

int Variable_UserNameCount()
{
    return g_nameCount;
}
