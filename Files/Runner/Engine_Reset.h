// The engine's reset: every area's one reset (<Area>_Reset) in one call,
// from the areas that hold the others' things down to the base, so that the
// engine is as at process start (for tests between cases; the runner never
// resets). What the engine registers once (the built-ins, constants and
// variable names) and the seams (Engine_Wire.h) stay. The shell's own
// state is the shell's (Shell_Reset).
#pragma once

void Engine_ResetAll();
