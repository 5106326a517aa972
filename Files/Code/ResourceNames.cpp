/*
 * Keeps one lookup function per resource kind in a fixed table. An empty slot, a kind outside the
 * table or a null name finds nothing.
 */
#include "Code/ResourceNames.h"

namespace {
ResourceFindFunction g_finders[RESOURCE_KIND_COUNT] = {};
}

void Resource_SetFinder(ResourceKind kind, ResourceFindFunction find)
{
    if (kind >= 0 && kind < RESOURCE_KIND_COUNT) g_finders[kind] = find;
}

ResourceFindFunction Resource_GetFinder(ResourceKind kind)
{
    return kind >= 0 && kind < RESOURCE_KIND_COUNT ? g_finders[kind] : nullptr;
}

int Resource_Find(ResourceKind kind, const char* name)
{
    if (kind < 0 || kind >= RESOURCE_KIND_COUNT || g_finders[kind] == nullptr || name == nullptr)
        return -1;
    int index = g_finders[kind](name);
    // Any negative answer from an installed lookup is turned into -1.
    return index >= 0 ? index : -1;
}

int Resource_FindAny(const char* name, ResourceKind* kind)
{
    // Kinds are tried in enum order, so a name used by both an object and a sprite gives the
    // object's index.
    for (int k = 0; k < RESOURCE_KIND_COUNT; ++k) {
        int index = Resource_Find((ResourceKind)k, name);
        if (index >= 0) {
            if (kind != nullptr) *kind = (ResourceKind)k;
            return index;
        }
    }
    return -1;
}
