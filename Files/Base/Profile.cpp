/*
 * Holds the profiler hooks, no-ops until Profile_SetHooks replaces them.
 */
#include "Base/Profile.h"

ProfileHooks g_ProfileHooks = {Profile_NoBegin, Profile_NoEnd};

void Profile_NoBegin(int, int) {}
void Profile_NoEnd() {}

void Profile_SetHooks(const ProfileHooks& hooks)
{
    g_ProfileHooks = hooks;
}
