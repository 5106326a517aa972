// The motion-planning area's state in one record: the potential planner's
// settings, the grid table and the search queue the grids share. All of it
// lasts for the whole run (room changes and restarts keep it);
// Motion_Reset puts it back to its process-start values (tests).
#pragma once

#include "Base/Types.h"
#include "Motion/Motion_Plan.h"

class CGrid;

// A ring of cell indices; its capacity is a power of two (4096 at the first
// use, doubled when it would fill).
struct GridQueue {
    int* items = nullptr;  // manager block
    int capacity = 0;
    int read = 0, write = 0, count = 0;
};

struct MotionState {
    PotentialSettings potential;
    CGrid** grids = nullptr;  // manager block; null slots are empty
    int gridCount = 0;
    GridQueue queue;
};
extern MotionState g_Motion;

// Destroys every grid, frees the queue, restores the default settings.
void Motion_Reset();
