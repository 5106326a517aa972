// The user variable name table: an array of managed texts that only grows,
// with a hash index from each name to its first entry.
#include "Variable/VariableNames.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Variable/VariableAccess.h"

namespace {

// Entry i holds the managed copy of the name whose user id is VARIABLE_USER_BASE + i; entries are
// never removed or reordered, so an id handed out once keeps naming the same text.
char** g_names = nullptr;
int g_nameCount = 0;
int g_nameCapacity = 0;
int* g_index = nullptr;  // open addressing; slots hold entry + 1, 0 is empty
int g_indexCapacity = 0;  // a power of two

// Folds each byte into the hash by xor and then a multiply, stopping at the terminating zero;
// IndexSlot keeps only the low bits through its mask.
u32 HashName(const char* name)
{
    u32 h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p != 0; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

// Linear probing that returns either the slot already holding name or the first empty slot on its
// chain. g_index must exist and must have an empty slot, which the half-full limit in
// Variable_AddName keeps true.
int IndexSlot(const char* name)
{
    u32 mask = (u32)g_indexCapacity - 1;
    u32 slot = HashName(name) & mask;
    while (g_index[slot] != 0 && std::strcmp(g_names[g_index[slot] - 1], name) != 0)
        slot = (slot + 1) & mask;
    return (int)slot;
}

// Slot positions depend on the mask, so the index is rebuilt at double size (256 the first time)
// from g_names rather than copied.
void GrowIndex()
{
    int capacity = g_indexCapacity == 0 ? 256 : g_indexCapacity * 2;
    MEM_FREE(g_index);
    g_index = (int*)MEM_ALLOC(capacity * sizeof(int));
    g_indexCapacity = capacity;
    for (int i = 0; i < g_nameCount; ++i) {
        int slot = IndexSlot(g_names[i]);
        if (g_index[slot] == 0) g_index[slot] = i + 1;  // the first entry wins
    }
}

}  // namespace

int Variable_FindUserId(const char* name)
{
    // Without an index no name has been added yet, so every lookup gives -1.
    if (name == nullptr || g_indexCapacity == 0) return -1;
    int entry = g_index[IndexSlot(name)];
    return entry == 0 ? -1 : VARIABLE_USER_BASE + entry - 1;
}

int Variable_AddName(const char* name)
{
    // A null name is stored and looked up as an empty name.
    if (name == nullptr) name = "";
    int id = Variable_FindUserId(name);
    if (id >= 0) return id;
    if (g_nameCount == g_nameCapacity) {
        int capacity = g_nameCapacity < 64 ? 64 : g_nameCapacity * 2;
        g_names = (char**)MEM_REALLOC(g_names, capacity * sizeof(char*));
        g_nameCapacity = capacity;
    }
    int entry = g_nameCount++;
    g_names[entry] = MEM_STRDUP(name);
    // Keeps the index at most half full. For example, the 129th name makes 258 > 256, so the index
    // grows to 512 and the rebuild inserts the new entry too; the very first name (2 > 0) creates
    // the index. Otherwise the entry goes straight into its probe slot.
    if (g_nameCount * 2 > g_indexCapacity) GrowIndex();
    else g_index[IndexSlot(name)] = entry + 1;
    return VARIABLE_USER_BASE + entry;
}

int Variable_FindOrAddId(const char* name)
{
    int builtin = name != nullptr ? Variable_FindBuiltin(name) : -1;
    return builtin >= 0 ? builtin : Variable_AddName(name);
}

const char* Variable_GetName(int id)
{
    // Ids below the base, negatives included, belong to the built-in table; ids past the last user
    // entry give a placeholder text.
    if (id < VARIABLE_USER_BASE) return Variable_BuiltinName(id);
    int i = id - VARIABLE_USER_BASE;
    return i < g_nameCount ? g_names[i] : "<unknown variable>";
}

int Variable_UserNameCount()
{
    return g_nameCount;
}
