#include "Code/World.h"

#include "Base/MemoryManager.h"

namespace {
CEmptyWorld g_emptyWorld;
IWorld* g_defaultWorld = &g_emptyWorld;
IWorld* g_world = &g_emptyWorld;
}  // namespace

u32 g_worldScriptsVersion = 0;

IWorld* World_Get()
{
    return g_world;
}

void World_Set(IWorld* world)
{
    g_world = world != nullptr ? world : g_defaultWorld;
    World_ScriptsChanged();
}

void World_SetDefault(IWorld* world)
{
    bool usingDefault = g_world == g_defaultWorld;
    g_defaultWorld = world != nullptr ? world : &g_emptyWorld;
    if (usingDefault) g_world = g_defaultWorld;
    World_ScriptsChanged();
}

void World_ScriptsChanged()
{
    ++g_worldScriptsVersion;
}

// ---- VMInstanceList --------------------------------------------------------------

VMInstanceList::~VMInstanceList()
{
    MEM_FREE(items);
}

void VMInstanceList::Add(CInstance* instance)
{
    if (count == capacity) {
        int grown = capacity < 32 ? 32 : capacity * 2;
        auto* p = (CInstance**)MEM_REALLOC(items, grown * sizeof(CInstance*));
        if (p == nullptr) return;
        items = p;
        capacity = grown;
    }
    items[count++] = instance;
}

void VMInstanceList::AddOnce(CInstance* instance, int from)
{
    if (!Contains(instance, from)) Add(instance);
}

bool VMInstanceList::Contains(const CInstance* instance, int from) const
{
    for (int i = from; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}
