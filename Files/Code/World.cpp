/*
 * Keeps the installed world, the default world and the script-change counter that World.h reads
 * inline. It also gives VMInstanceList its out-of-line growth and search.
 */
#include "Code/World.h"

#include "Base/MemoryManager.h"

namespace {
CEmptyWorld g_emptyWorld;
IWorld* g_defaultWorld = &g_emptyWorld;
}  // namespace

IWorld* g_worldInstalled = &g_emptyWorld;
u32 g_worldScriptsVersion = 0;

void World_Set(IWorld* world)
{
    g_worldInstalled = world != nullptr ? world : g_defaultWorld;
    World_ScriptsChanged();
}

void World_SetDefault(IWorld* world)
{
    // Taken before the default changes, so a world installed by World_Set stays installed; only a
    // caller still on the old default moves to the new one.
    bool usingDefault = g_worldInstalled == g_defaultWorld;
    g_defaultWorld = world != nullptr ? world : &g_emptyWorld;
    if (usingDefault) g_worldInstalled = g_defaultWorld;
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

void VMInstanceList::AddGrowing(CInstance* instance)
{
    // 32 slots first, then doubling: a full list of 32 grows to 64.
    int grown = capacity < 32 ? 32 : capacity * 2;
    auto* p = (CInstance**)MEM_REALLOC(items, grown * sizeof(CInstance*));
    // On failure the old block and count stay, and this instance is dropped.
    if (p == nullptr) return;
    items = p;
    capacity = grown;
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
