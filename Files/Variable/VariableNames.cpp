// The user variable name table. The built-in half of Variable_GetName comes
// with the built-in variable table.
#include "Variable/VariableNames.h"

#include <cstring>

#include "Base/MemoryManager.h"

namespace {
char** g_names = nullptr;
int g_nameCount = 0;
}  // namespace

int Variable_FindUserId(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_nameCount; ++i)
        if (std::strcmp(g_names[i], name) == 0) return VARIABLE_USER_BASE + i;
    return -1;
}

int Variable_AddName(const char* name)
{
    int id = Variable_FindUserId(name);
    if (id >= 0) return id;
    int capacity = MemoryManager::GetSize(g_names) / (int)sizeof(char*);
    if (g_nameCount == capacity) {
        int grown = capacity < 64 ? 64 : capacity * 2;
        char** names = (char**)MEM_REALLOC(g_names, grown * sizeof(char*));
        if (names == nullptr) return -1;
        g_names = names;
    }
    g_names[g_nameCount] = MEM_STRDUP(name != nullptr ? name : "");
    return VARIABLE_USER_BASE + g_nameCount++;
}

const char* Variable_GetName(int id)
{
    if (id < VARIABLE_USER_BASE) return "<unknown built-in variable>";
    int i = id - VARIABLE_USER_BASE;
    return i < g_nameCount ? g_names[i] : "<unknown variable>";
}
