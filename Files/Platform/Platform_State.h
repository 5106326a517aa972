// The platform area's state in one record: the clock's origin and the
// working directory of file names, the game folder of folder play, the near
// misses and left-out files reported. Platform_Reset
// puts it back to its process-start values, with the offline achievement
// queue's (AchievementQueue_Reset).
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "Base/Types.h"
#include "Platform/LoadSave.h"

struct PlatformState {
    // The monotonic clock's microsecond count at Timing_Init (0 before).
    int64 clockStart = 0;
    // get_timer reads the CPU time of the thread that calls it
    // (Timing_UseCpuTimer).
    bool cpuTimer = false;
    // Prefixed to relative file names (LoadSave_SetWorkingDirectory); empty
    // while unset.
    char workingDirectory[kLoadSavePathMax] = {};
    // Bundle paths whose near miss (a name differing only in case or in
    // spaces for '_') has been reported, each once; made on first use.
    std::set<std::string>* nearMissesReported = nullptr;
    // Folder play (LoadSave_SetSourceFolder): the game folder, with its
    // trailing '/', and as messages show it; empty for a packed game.
    char sourceFolder[kLoadSavePathMax] = {};
    char sourceShown[kLoadSavePathMax] = {};
    // Names (relative to the game folder) reported as left out of the packed
    // game, each once; made on first use.
    std::set<std::string>* leftOutReported = nullptr;
};
// Guards nearMissesReported and leftOutReported (files are read on worker
// threads too).
extern std::mutex g_PlatformNearMissMutex;

extern PlatformState g_Platform;

void Platform_Reset();
