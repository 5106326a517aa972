// The ds_* built-ins: containers reached by handle from game code.
#pragma once

// Registers every ds_* built-in (stack, queue, list, map, priority queue,
// grid, secure map file) in their fixed order, with flag 1.
void InitDSFunctions();
