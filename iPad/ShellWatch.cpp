#include "iPad/ShellWatch.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

#include "Base/EngineExit.h"
#include "Code/VM.h"
#include "host/HostApp.h"

namespace {

// An entry that has run longer than this shows where a signal found it.
constexpr double kSlowEntrySeconds = 1.0;
// How long a run may take to end once the limit ran out.
constexpr double kGraceSeconds = 5.0;

// What the signal handlers read and write, hence atomic.
struct WatchState {
    std::atomic<double> entrySince{0.0};  // the running entry's start; 0: none
    std::atomic<bool> expired{false};     // the limit ran out
    bool armed = false;
    struct sigaction oldAlarm = {};
} g_watch;

void SetAlarm(double seconds)
{
    itimerval t = {};
    t.it_value.tv_sec = (time_t)seconds;
    t.it_value.tv_usec = (suseconds_t)((seconds - std::floor(seconds)) * 1e6);
    if (t.it_value.tv_sec == 0 && t.it_value.tv_usec == 0) t.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void OnAlarm(int)
{
    if (g_watch.expired.exchange(true)) {
        static const char kText[] = "tarnwick: the time limit ran out and the run did not end: ending the process\n";
        ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
        (void)written;
        _exit(EXIT_STATUS_TIMED_OUT);
    }
    VM_RequestInterrupt(VMInterrupt::TimedOut);
    HostApp_TerminateFromSignal(EXIT_STATUS_TIMED_OUT);
    SetAlarm(kGraceSeconds);
}

}  // namespace

void ShellWatch_Start(double seconds)
{
    ShellWatch_Stop();
    if (seconds <= 0.0) return;
    struct sigaction action = {};
    action.sa_handler = OnAlarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &g_watch.oldAlarm);
    g_watch.armed = true;
    SetAlarm(seconds);
}

void ShellWatch_Stop()
{
    if (g_watch.armed) {
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &g_watch.oldAlarm, nullptr);
        g_watch.armed = false;
    }
    g_watch.expired = false;
    g_watch.entrySince = 0.0;
}

void ShellWatch_EnterEngine()
{
    g_watch.entrySince = HostClock_Seconds();
}

void ShellWatch_LeaveEngine()
{
    g_watch.entrySince = 0.0;
    // Once the limit ran out, the end of an entry is the run ending: the
    // grace is over.
    if (g_watch.expired && g_watch.armed) {
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
    }
}

void ShellWatch_OnStopSignal()
{
    double since = g_watch.entrySince.load();
    bool slow = since > 0.0 && HostClock_Seconds() - since > kSlowEntrySeconds;
    VM_RequestInterrupt(slow ? VMInterrupt::EndShowingWhere : VMInterrupt::End);
}
