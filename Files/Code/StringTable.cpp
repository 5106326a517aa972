/*
 * Stores the string table as a growable array of entries. Each entry holds a text pointer, its
 * length, and whether the table made the copy and must free it. Indexes are handed out in the
 * order texts are appended, and entries are only released all at once by StringTable_Clear.
 */
#include "Code/StringTable.h"

#include <cstring>

#include "Base/MemoryManager.h"

namespace {

struct StringEntry {
    const char* text;
    int length;
    bool owned;
};

StringEntry* g_entries = nullptr;
int g_count = 0;
int g_capacity = 0;

int Append(const char* text, int length, bool owned)
{
    if (g_count == g_capacity) {
        // Capacity starts at 256 and then doubles: 256, 512, 1024. If the reallocation fails, the
        // old array and count stay untouched.
        int grown = g_capacity < 256 ? 256 : g_capacity * 2;
        auto* e = (StringEntry*)MEM_REALLOC(g_entries, grown * sizeof(StringEntry));
        if (e == nullptr) return -1;
        g_entries = e;
        g_capacity = grown;
    }
    g_entries[g_count] = {text, length, owned};
    return g_count++;
}

}  // namespace

int StringTable_Add(const char* text, int length)
{
    if (text == nullptr || length < 0) return -1;
    // The copy holds length bytes plus a terminating zero.
    char* copy = (char*)MEM_ALLOC_RAW(length + 1);
    if (copy == nullptr) return -1;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    int index = Append(copy, length, true);
    // When the entry cannot be appended, the copy is released at once so it does not leak.
    if (index < 0) MEM_FREE(copy);
    return index;
}

int StringTable_AddStatic(const char* text, int length)
{
    if (text == nullptr || length < 0) return -1;
    return Append(text, length, false);
}

const char* StringTable_Get(int index, int* length)
{
    // The unsigned comparison rejects negative indexes as well as those past the end.
    if ((unsigned)index >= (unsigned)g_count) return nullptr;
    if (length != nullptr) *length = g_entries[index].length;
    return g_entries[index].text;
}

int StringTable_Count()
{
    return g_count;
}

void StringTable_Clear()
{
    // Only copies the table made are freed. Static texts belong to the game data.
    for (int i = 0; i < g_count; ++i)
        if (g_entries[i].owned) MEM_FREE(const_cast<char*>(g_entries[i].text));
    MEM_FREE(g_entries);
    g_entries = nullptr;
    g_count = g_capacity = 0;
}
