#include "Platform/Platform_State.h"

constinit PlatformState g_Platform;

void PlatformState_Reset()
{
    g_Platform = PlatformState{};
}
