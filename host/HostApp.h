// The application object of the host and its main run loop: what the phone
// OS gives the application shell. One application per process; everything
// runs on the main thread.
//
// HostApp_Main sends the delegate its launch, makes the application active
// and runs the run loop until HostApp_Terminate: repeating timers fire when
// due, and while a windowed GL view is open its events arrive between timer
// callbacks: closing the window terminates the application (status 0),
// minimising it resigns active and restoring it becomes active again, and
// keys, typed text, mouse buttons, the wheel and the pointer go through
// host/HostInput.h (the left mouse button as a touch of the touch responder). SIGINT and SIGTERM terminate with status 0 as well.
// Termination sends the delegate WillTerminate; then HostApp_Main returns
// the status. HostApp_Exit ends the loop as the process ending would: the
// delegate is not told.
#pragma once

class IHostAppDelegate {
public:
    virtual ~IHostAppDelegate() = default;
    // The launch; false when the application cannot run (HostApp_Main then
    // returns 1 without running the loop).
    virtual bool DidFinishLaunching() = 0;
    virtual void WillResignActive() = 0;
    virtual void DidBecomeActive() = 0;
    virtual void WillTerminate() = 0;
};

int HostApp_Main(IHostAppDelegate* delegate);
// Ends the run loop with status once the current callback returns; the
// first request's status is kept.
void HostApp_Terminate(int status);
// Ends the run loop with status once the current callback returns, without
// WillTerminate; the status replaces that of an earlier termination request.
void HostApp_Exit(int status);
bool HostApp_Terminating();
// A function the handler of SIGINT and SIGTERM calls as well (work that is
// safe in a signal handler only), so that code which keeps the run loop
// from its next pass hears of it (Engine_Wire installs the shell's
// interrupt); null for none. The host's reset keeps it.
void HostApp_SetSignalHook(void (*hook)());
// For other signals' handlers: the run loop terminates with status at its
// next pass, as it does with 0 for SIGINT and SIGTERM; nothing once one of
// them has arrived.
void HostApp_TerminateFromSignal(int status);

// The application resigns active (the window is minimised) or becomes active
// again (restored); the delegate hears each change once: a second resign in
// a row, or becoming active while active, does nothing. Scripted input calls
// them too. Nothing outside HostApp_Main.
void HostApp_ResignActive();
void HostApp_BecomeActive();
// True from launch until a resign, and again after becoming active.
bool HostApp_IsActive();

// The window's events and the signals of one pass of the run loop, without
// its timers: the loop of a modal panel (host/HostDialog.h).
void HostApp_PumpEvents();

// Repeating timers of the main run loop. A timer fires at most once per pass:
// one that falls behind fires once and is rescheduled at its next due time
// after now. Interval 0 fires on every pass. Returns the timer's id (> 0).
using HostTimerCallback = void (*)(void* user);
int HostTimer_Schedule(double intervalSeconds, HostTimerCallback callback, void* user);
// Stops a timer (also from inside its callback); unknown ids are ignored.
void HostTimer_Invalidate(int id);
int HostTimer_Count();

// The idle timer (screen saver and blanking): disabled while set.
void HostApp_SetIdleTimerDisabled(bool disabled);
bool HostApp_IdleTimerDisabled();

// The monotonic clock in seconds, and a sleep of the calling thread.
double HostClock_Seconds();
void HostClock_Sleep(double seconds);
