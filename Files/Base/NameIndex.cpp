/*
 * Grow discards the old slots and re-places every non-null name by hashing, so the table depends
 * only on the caller's names.
 */
#include "Base/NameIndex.h"

#include <cstring>

#include "Base/MemoryManager.h"

u32 Name_Hash(const char* name)
{
    u32 h = 2166136261u;
    // Bytes are read unsigned, so bytes from 128 to 255 are mixed in as such.
    for (const unsigned char* p = (const unsigned char*)name; *p != 0; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

int NameIndex::Slot(const char* name, char* const* names) const
{
    // With capacity 8 the mask is 7: hash 13 starts at slot 5, and probing wraps from slot 7 to
    // slot 0.
    u32 mask = (u32)capacity - 1;
    u32 slot = Name_Hash(name) & mask;
    while (slots[slot] != 0 && std::strcmp(names[slots[slot] - 1], name) != 0) slot = (slot + 1) & mask;
    return (int)slot;
}

void NameIndex::Grow(char* const* names, int count, int initial, bool keepFirst)
{
    int grown = capacity == 0 ? initial : capacity * 2;
    MEM_FREE(slots);
    slots = (int*)MEM_ALLOC(grown * sizeof(int));
    capacity = grown;
    for (int i = 0; i < count; ++i) {
        if (names[i] == nullptr) continue;
        int slot = Slot(names[i], names);
        if (!keepFirst || slots[slot] == 0) slots[slot] = i + 1;
    }
}
