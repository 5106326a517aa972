// The base area's state in one record: the console's shown levels, its log
// and the debugger's trace; the random sequence; the profile zones' switch
// and the profiler's entry points. BaseState_Reset puts all of it back to its
// process-start values. The memory manager keeps its own counters
// (MemoryManager::Init starts them) and the CRC-32 table is made once.
#pragma once

#include "Base/Console.h"
#include "Base/Types.h"

// The profiler's entry points (Profile.h), and the do-nothing ones.
struct ProfileHooks {
    void (*begin)(int kind, int id);
    void (*end)();
};
void Profile_NoBegin(int kind, int id);
void Profile_NoEnd();

// The random sequence's first words (WELL512, before any seed).
inline constexpr u32 kRandomStartState[16] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                              9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};

struct BaseState {
    // ---- The console (Console.h) ----
    bool consoleShown[kConsoleLevelCount] = {true, true, true};
    // The platform log: one entry per call, the log adds the line end. The
    // platform installs its own at start-up; until then an entry is one line
    // on standard output (Console_WriteLine).
    void (*consoleLog)(const char* text) = Console_WriteLine;
    // The remote debugger's trace: while set, every console entry is copied
    // to it (whatever levels are shown). The debugger sets it when its
    // server starts.
    void (*consoleTrace)(const char* text) = nullptr;

    // ---- Random numbers (Random.h) ----
    u32 randomState[16] = {kRandomStartState[0],  kRandomStartState[1],  kRandomStartState[2],  kRandomStartState[3],
                           kRandomStartState[4],  kRandomStartState[5],  kRandomStartState[6],  kRandomStartState[7],
                           kRandomStartState[8],  kRandomStartState[9],  kRandomStartState[10], kRandomStartState[11],
                           kRandomStartState[12], kRandomStartState[13], kRandomStartState[14], kRandomStartState[15]};
    u32 randomIndex = 0;
    u32 randomSeed = 0;

    // ---- Profile zones (Profile.h) ----
    // Set while the profiler measures: zones open and close only then.
    bool profileMeasuring = false;
    // The profiler's entry points (do-nothing ones until it installs its own).
    ProfileHooks profileHooks = {Profile_NoBegin, Profile_NoEnd};
};

extern BaseState g_Base;

void BaseState_Reset();
