/*
 * Reads CLOCK_MONOTONIC in microseconds and keeps its Timing_Init value in g_Platform.clockStart,
 * so Timing_Time counts from start-up and Timing_StartValue gives the origin. Timing_GameTimer
 * switches to the calling thread's CPU clock while the shared cpuTimer flag is set.
 */
#include "Platform/Timing.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "Base/MemoryManager.h"
#include "Platform/Platform_State.h"

namespace {

int64 Now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Nanoseconds are truncated to whole microseconds.
    return (int64)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

void Timing_Init()
{
    g_Platform.clockStart = Now();
}

int64 Timing_Time()
{
    return Now() - g_Platform.clockStart;
}

void Timing_UseCpuTimer(bool on)
{
    g_Platform.cpuTimer = on;
}

int64 Timing_GameTimer()
{
    if (!g_Platform.cpuTimer) return Timing_Time();
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (int64)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int64 Timing_StartValue()
{
    return g_Platform.clockStart;
}

void Timing_Sleep(int64 n)
{
    if (n < 1) return;
    int64 target = Timing_Time() + n;
    // Each pass sleeps for what remains by Timing_Time, so an early wake sleeps again and an
    // overshoot ends the loop.
    for (int64 left = n; left > 0; left = target - Timing_Time()) {
        // usleep takes at most a second's worth on some systems.
        usleep((useconds_t)(left < 1000000 ? left : 999999));
    }
}

char* Env_GetVariable(const char* name)
{
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name);
    // The copy comes from the memory manager, so the caller frees it with MEM_FREE.
    return value != nullptr ? MEM_STRDUP(value) : nullptr;
}

bool Platform_IsBigEndian()
{
    return false;
}
