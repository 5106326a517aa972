// The engine's clock: 64-bit microseconds of the monotonic clock, read from
// every thread. Also the environment reader and the byte-order query.
#pragma once

#include "Base/Types.h"

// Called once by the early start-up, before any thread starts.
void Timing_Init();
// Microseconds since Timing_Init (since the clock's own origin before it).
int64 Timing_Time();
// The clock's absolute microsecond count at Timing_Init (randomize seeds
// from Timing_Time() + this).
int64 Timing_StartValue();
// The clock of get_timer: Timing_Time, or once Timing_UseCpuTimer(true)
// has been called the CPU time in microseconds of the calling thread (the
// runner's --cpu-timer: benchmarks time game code by its own thread's work,
// not by the machine's load).
void Timing_UseCpuTimer(bool on);
int64 Timing_GameTimer();
// Sleeps until n microseconds have passed by Timing_Time, sleeping again for
// whatever remains when a sleep is cut short. Nothing for n < 1.
void Timing_Sleep(int64 n);

// A managed copy of the environment variable's value; null when unset.
char* Env_GetVariable(const char* name);

// False on this platform (vertex data needs no byte swapping).
bool Platform_IsBigEndian();
