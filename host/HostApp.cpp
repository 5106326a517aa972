/*
 * Holds the single host state g_Host and the run loop. HostApp_Main installs SIGINT and SIGTERM
 * handlers that only set a flag, then runs the delegate's launch. It then repeats RunOnce: check
 * the flag, drain the window's SDL events into input and activity changes, sleep toward the
 * earliest timer in slices of at most 10 ms, and fire due timers. HostApp_Terminate and
 * HostApp_Exit only set flags, and the loop stops at its next check. Main then tells the delegate,
 * except after Exit, releases input and restores the previous signal handlers. Host_Reset shuts
 * down each host service and rebuilds g_Host, keeping only the timer id counter.
 */
#include "host/HostApp.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <vector>

#include "host/HostClasses.h"
#include "host/HostDialog.h"
#include "host/HostGL.h"
#include "host/HostGamepad.h"
#include "host/HostHttp.h"
#include "host/HostInput.h"
#include "host/HostMusicPlayer.h"
#include "host/HostAds.h"
#include "host/HostNotifications.h"
#include "host/HostPicker.h"
#include "host/HostSDL.h"
#include "host/HostServices.h"
#include "host/HostSettings.h"
#include "host/HostGameService.h"
#include "host/HostSocial.h"
#include "host/HostStore.h"
#include "host/HostState.h"
#include "host/HostTouch.h"

HostState g_Host;

void Host_Reset()
{
    HostGL_Close();
    // The finger touches and the mouse touch are released before g_Host is replaced by a state
    // that holds none of them.
    for (HostTouch*& touch : g_Host.fingers) HostTouch_Release(touch);
    HostTouch_Release(g_Host.mouseTouch);
    HostHttp_Shutdown();
    HostHttp_UseLibrary();
    HostSettings_Reset();
    HostGamepad_Reset();
    HostMusicPlayer_ReleaseAll();
    HostClasses_Reset();
    HostPicker_Reset();
    HostDialog_Reset();
    HostStore_Reset();
    HostNotifications_Reset();
    HostSocial_Reset();
    HostAds_Reset();
    HostGameService_Reset();
    HostServices_Reset();
    // Timer ids are never given twice in a process: a holder of an id from
    // before the reset that stops its timer stops no timer made after it.
    int nextTimerId = g_Host.nextTimerId;
    g_Host = HostState{};
    g_Host.nextTimerId = nextTimerId;
}

namespace {

// HostApp_SetSignalHook's; the reset keeps it.
void (*s_signalHook)() = nullptr;

void OnSignal(int)
{
    // Only sets a flag and calls the hook; TakeSignal acts on the flag at the loop's next pass.
    g_Host.signalled = 1;
    if (s_signalHook != nullptr) s_signalHook();
}

// A signal's end of the run loop, at its next pass.
void TakeSignal()
{
    // Terminates with g_Host.signalStatus, which only HostApp_TerminateFromSignal sets. Because
    // HostApp_Terminate keeps the first status, a termination already requested keeps its own.
    if (g_Host.signalled) HostApp_Terminate(g_Host.signalStatus);
}

bool WindowOpen()
{
    // Events are polled only for a windowed GL view; with no view, or another mode, SDL is not
    // polled.
    return HostGL_IsOpen() && HostGL_Mode() == HostGLMode::Windowed;
}

void PumpWindowEvents()
{
    if (!WindowOpen()) return;
    SDL_Event e;
    while (HostSDL().SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // The rest of this batch of events is still dispatched; the loop ends at its next
            // check.
            HostApp_Terminate(0);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) HostApp_ResignActive();
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED) HostApp_BecomeActive();
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) HostInput_FocusLost();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Key repeats are dropped, so holding a key gives one down and one up.
            if (e.key.repeat == 0) HostInput_Key(HostInput_KeyCode(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            HostInput_Text(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Left, right and middle become 1, 2 and 3; any other button is passed as 0.
            int button = e.button.button == SDL_BUTTON_LEFT    ? 1
                         : e.button.button == SDL_BUTTON_RIGHT ? 2
                         : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                                : 0;
            if (e.type == SDL_MOUSEBUTTONDOWN) HostInput_MouseDown(button, e.button.x, e.button.y);
            else HostInput_MouseUp(button, e.button.x, e.button.y);
            break;
        }
        case SDL_MOUSEMOTION:
            HostInput_MouseMove(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            // Flipped wheels report y reversed; negating it gives one sign per physical direction.
            HostInput_Wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        default:
            break;
        }
    }
}

// Fires every due timer once; a callback may add or stop timers.
void FireDueTimers()
{
    // One clock reading serves the whole pass, so the time callbacks take cannot make more timers
    // due in this pass.
    double now = HostClock_Seconds();
    // Only timers present at the start of the pass fire in it.
    std::vector<int> due;
    for (const HostTimer& t : g_Host.timers)
        if (t.interval <= 0.0 || t.due <= now) due.push_back(t.id);
    for (int id : due) {
        // A callback that terminates keeps the remaining due timers from firing.
        if (g_Host.terminating) return;
        HostTimer* timer = nullptr;
        // Looked up again by id, because earlier callbacks may have erased or added timers and
        // moved the vector's storage.
        for (HostTimer& t : g_Host.timers)
            if (t.id == id) timer = &t;
        if (timer == nullptr) continue;  // stopped by an earlier callback
        if (timer->interval > 0.0) {
            // For example, with interval 1, due 10 and now 12.5: behind = floor(2.5) + 1 = 3. Due
            // becomes 13, the first due time after now, and the timer fires once, not three times.
            double behind = std::floor((now - timer->due) / timer->interval) + 1.0;
            timer->due += behind * timer->interval;
        }
        // Copied out before the call because the callback may erase this timer and leave the
        // pointer dangling.
        HostTimerCallback callback = timer->callback;
        void* user = timer->user;
        callback(user);
    }
}

double NextDue()
{
    // With no timers this stays HUGE_VAL, so RunOnce just sleeps one 10 ms slice.
    double next = HUGE_VAL;
    for (const HostTimer& t : g_Host.timers) {
        // Interval-0 timers count as due now, so the pass does not sleep.
        double due = t.interval <= 0.0 ? 0.0 : t.due;
        if (due < next) next = due;
    }
    return next;
}

// One pass of the run loop: the window's events, then every timer that is
// due; waits for the next timer when none is due.
void RunOnce()
{
    TakeSignal();
    PumpWindowEvents();
    if (g_Host.terminating) return;
    double remaining = NextDue() - HostClock_Seconds();
    // Short sleeps keep the window's events flowing.
    if (remaining > 0.0) HostClock_Sleep(remaining < 0.01 ? remaining : 0.01);
    FireDueTimers();
}

}  // namespace

int HostApp_Main(IHostAppDelegate* delegate)
{
    g_Host.delegate = delegate;
    g_Host.terminating = false;
    g_Host.exiting = false;
    g_Host.status = 0;
    g_Host.resigned = false;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt, oldTerm;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    // A failed launch returns 1 and skips the loop and WillTerminate, but the cleanup below still
    // runs.
    int status = 1;
    if (delegate->DidFinishLaunching()) {
        delegate->DidBecomeActive();
        while (!g_Host.terminating) RunOnce();
        if (!g_Host.exiting) delegate->WillTerminate();
        status = g_Host.status;
    }
    g_Host.terminating = false;
    g_Host.resigned = false;
    HostInput_ReleaseAll();
    HostGamepad_Reset();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    // From here on, HostApp_ResignActive and HostApp_BecomeActive do nothing.
    g_Host.delegate = nullptr;
    return status;
}

void HostApp_Terminate(int status)
{
    // A later request is ignored and the first status kept.
    if (g_Host.terminating) return;
    g_Host.terminating = true;
    g_Host.status = status;
}

void HostApp_Exit(int status)
{
    // There is no early return, so Exit overrides an earlier Terminate's status and still skips
    // WillTerminate.
    g_Host.terminating = true;
    g_Host.exiting = true;
    g_Host.status = status;
}

bool HostApp_Terminating()
{
    return g_Host.terminating;
}

void HostApp_SetSignalHook(void (*hook)())
{
    s_signalHook = hook;
}

void HostApp_TerminateFromSignal(int status)
{
    // After any signal has been taken, later calls keep the first status.
    if (g_Host.signalled) return;
    g_Host.signalStatus = status;
    g_Host.signalled = 1;
}

void HostApp_ResignActive()
{
    if (g_Host.resigned || g_Host.delegate == nullptr) return;
    g_Host.resigned = true;
    g_Host.delegate->WillResignActive();
}

void HostApp_BecomeActive()
{
    if (!g_Host.resigned || g_Host.delegate == nullptr) return;
    g_Host.resigned = false;
    g_Host.delegate->DidBecomeActive();
}

bool HostApp_IsActive()
{
    return !g_Host.resigned;
}

void HostApp_PumpEvents()
{
    TakeSignal();
    PumpWindowEvents();
}

int HostTimer_Schedule(double intervalSeconds, HostTimerCallback callback, void* user)
{
    HostTimer t;
    // This counter survives Host_Reset.
    t.id = g_Host.nextTimerId++;
    // A non-positive interval becomes 0: the timer is due at once and fires on every pass.
    t.interval = intervalSeconds > 0.0 ? intervalSeconds : 0.0;
    t.due = HostClock_Seconds() + t.interval;
    t.callback = callback;
    t.user = user;
    g_Host.timers.push_back(t);
    return t.id;
}

void HostTimer_Invalidate(int id)
{
    for (size_t i = 0; i < g_Host.timers.size(); ++i) {
        if (g_Host.timers[i].id == id) {
            g_Host.timers.erase(g_Host.timers.begin() + (long)i);
            return;
        }
    }
}

int HostTimer_Count()
{
    return (int)g_Host.timers.size();
}

void HostApp_SetIdleTimerDisabled(bool disabled)
{
    g_Host.idleTimerDisabled = disabled;
    HostServices_Log(disabled ? "idle-timer off" : "idle-timer on");
    // The flag and the log always change; the screen saver is touched only when HostSDL_Present is
    // true and SDL's video subsystem is initialised.
    if (!HostSDL_Present() || HostSDL().SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (disabled) HostSDL().SDL_DisableScreenSaver();
    else HostSDL().SDL_EnableScreenSaver();
}

bool HostApp_IdleTimerDisabled()
{
    return g_Host.idleTimerDisabled;
}

double HostClock_Seconds()
{
    struct timespec ts;
    // CLOCK_MONOTONIC does not jump with wall-clock changes, so timer due times stay consistent.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void HostClock_Sleep(double seconds)
{
    if (seconds <= 0.0) return;
    struct timespec ts;
    // For example, 0.25 s gives tv_sec 0 and tv_nsec 250000000.
    ts.tv_sec = (time_t)seconds;
    ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes for the
    // remainder. Once the host is signalled, it returns at once so the loop can terminate.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        if (g_Host.signalled) return;
    }
}
