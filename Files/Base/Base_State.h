// The base area's state in one record: the console's shown levels; the
// random sequence; the profile zones' switch; the run's files. Base_Reset
// puts all of it back to its process-start values. The memory manager keeps
// its own counters (MemoryManager::Init starts them) and the CRC-32 table
// is made once. The seams (the console's log and trace, Console.h; the profiler's
// entry points, Profile.h) are not state: the reset keeps them.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Base/Console.h"
#include "Base/Types.h"

// The random sequence's first words (WELL512, before any seed).
inline constexpr u32 kRandomStartState[16] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                              9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};

struct BaseState {
    // ---- The console (Console.h) ----
    bool consoleShown[kConsoleLevelCount] = {true, true, true, true};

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

    // ---- The run's files (OutputFile.h) ----
    // Read: the files there when listed (device, inode); the places of
    // those that were not (the nearest folder's device and inode, the names
    // beneath); the folders read whole (device, inode). Sorted for lookups
    // while runReadsSorted.
    std::vector<std::pair<u64, u64>> runReadFiles;
    std::vector<std::tuple<u64, u64, std::string>> runReadPlaces;
    std::vector<std::pair<u64, u64>> runReadFolders;
    bool runReadsSorted = true;
    std::vector<std::pair<std::string, std::string>> runOutputs;  // option, path
};

extern BaseState g_Base;

void Base_Reset();
