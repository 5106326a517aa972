/*
 * Holds the single platform record and the mutex for its two report sets; Platform_Reset frees the
 * sets under the lock, reassigns the record to its defaults and resets the achievement queue.
 */
#include "Platform/Platform_State.h"

#include "Platform/AchievementQueue.h"

constinit PlatformState g_Platform;
std::mutex g_PlatformNearMissMutex;

void Platform_Reset()
{
    {
        std::lock_guard<std::mutex> lock(g_PlatformNearMissMutex);
        delete g_Platform.nearMissesReported;
        delete g_Platform.leftOutReported;
    }
    g_Platform = PlatformState{};
    AchievementQueue_Reset();
}
