// Stand-in for the profiler until the networking subsystem brings it.
#include "Debug/Profiler.h"

bool Profiler::s_Measuring = false;

void Profiler::Begin(int, int) {}
void Profiler::End() {}
void Profiler::SetPaused(bool) {}
void Profiler_StartDump(const char*, int) {}
