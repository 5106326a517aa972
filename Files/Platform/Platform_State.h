// The platform area's state in one record: the clock's origin and the
// working directory of file names. PlatformState_Reset puts it back to its
// process-start values.
#pragma once

#include "Base/Types.h"
#include "Platform/LoadSave.h"

struct PlatformState {
    // The monotonic clock's microsecond count at Timing_Init (0 before).
    int64 clockStart = 0;
    // Prefixed to relative file names (LoadSave_SetWorkingDirectory); empty
    // while unset.
    char workingDirectory[kLoadSavePathMax] = {};
};

extern PlatformState g_Platform;

void PlatformState_Reset();
