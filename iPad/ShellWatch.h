// The run's time limit (the runner's --timeout) and what SIGINT and SIGTERM
// show as they end the run.
//
// The limit is wall-clock time from the start of the process. When it runs out,
// running game code ends the run before its next instruction, showing where
// it was (Error_ShowWhere, Code/ErrorReport.h) with the status
// EXIT_STATUS_TIMED_OUT, and the run loop ends at its next pass with that
// status; a run whose engine entry has still not ended five seconds later
// ends the process at once with it. SIGINT and SIGTERM during an engine entry (start-up or a
// frame) that has run for more than a second show where the code was as
// they end the run.
#pragma once

// Arms the limit (seconds > 0; 0: none) of which spent seconds have passed.
void ShellWatch_Start(double seconds, double spent);
// Seconds since the process started (0 when the system does not say).
double ShellWatch_ProcessAge();
// Disarms the limit; the watch forgets the run.
void ShellWatch_Stop();
// Around each entry into the engine.
void ShellWatch_EnterEngine();
void ShellWatch_LeaveEngine();
// The run loop's hook for SIGINT and SIGTERM (HostApp_SetSignalHook).
void ShellWatch_OnStopSignal();
// A child process that belongs to the run (0: none): the limit running out
// ends it (SIGKILL) at once, so the one waiting for it wakes.
void ShellWatch_SetChild(int pid);
// Whether the limit ran out.
bool ShellWatch_Expired();
