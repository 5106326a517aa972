#include "Code/World.h"

#include "IO/IO_Main.h"

EventContext g_EventContext;
int NewRoomCode = -1;

namespace {
CEmptyWorld g_emptyWorld;
IWorld* g_world = &g_emptyWorld;
}  // namespace

IWorld* World_Get()
{
    return g_world;
}

void World_Set(IWorld* world)
{
    g_world = world != nullptr ? world : &g_emptyWorld;
}

void CEmptyWorld::ClearInput()
{
    IO_Clear();
}
