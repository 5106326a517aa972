/*
 * Stores a process-wide name-to-text registry as a singly linked list with head and tail pointers.
 * Entries are appended in the order their names are first written, and lookups scan the list
 * linearly.
 */
#include "Support/Support_Registry.h"

#include <strings.h>

#include "Base/MemoryManager.h"

namespace {

// The entry owns its name and value blocks. The list frees both.
struct RegistryEntry {
    char* name;
    char* value;
    RegistryEntry* next;
};

RegistryEntry* g_First = nullptr;
RegistryEntry* g_Last = nullptr;

RegistryEntry* Find(const char* name)
{
    if (name == nullptr) return nullptr;
    for (RegistryEntry* e = g_First; e != nullptr; e = e->next)
        if (strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

}  // namespace

void Registry_Write(const char* name, const char* value)
{
    if (name == nullptr) return;
    if (value == nullptr) value = "";
    RegistryEntry* e = Find(name);
    // An existing name keeps its place in the list and its first spelling; only the value block is
    // replaced.
    if (e != nullptr) {
        MEM_FREE(e->value);
        e->value = MEM_STRDUP(value);
        return;
    }
    e = new RegistryEntry{MEM_STRDUP(name), MEM_STRDUP(value), nullptr};
    if (g_Last != nullptr) g_Last->next = e;
    else g_First = e;
    g_Last = e;
}

const char* Registry_Read(const char* name)
{
    RegistryEntry* e = Find(name);
    return e != nullptr ? e->value : nullptr;
}

void Registry_Clear()
{
    while (g_First != nullptr) {
        RegistryEntry* next = g_First->next;
        MEM_FREE(g_First->name);
        MEM_FREE(g_First->value);
        delete g_First;
        g_First = next;
    }
    g_Last = nullptr;
}
