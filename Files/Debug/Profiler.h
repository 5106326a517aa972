// The profiler's zones. The profiler comes with the networking subsystem;
// Profiler_Seam.cpp holds the stand-in (never measuring) until then.
#pragma once

class Profiler {
public:
    // True while measuring; zones are opened only then.
    static bool Measuring() { return s_Measuring; }
    // kind 0: a built-in (its id); kind 1: a code object (its index).
    static void Begin(int kind, int id);
    static void End();
    static void SetPaused(bool paused);

    static bool s_Measuring;
};

// Starts the profiler dump into file every seconds (Run_Start).
void Profiler_StartDump(const char* file, int seconds);
