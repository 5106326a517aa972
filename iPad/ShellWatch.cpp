#include "iPad/ShellWatch.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
    std::atomic<int> child{0};            // a process of the run; 0: none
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
    int child = g_watch.child.load();
    if (child > 0) kill(child, SIGKILL);
    VM_RequestInterrupt(VMInterrupt::TimedOut);
    HostApp_TerminateFromSignal(EXIT_STATUS_TIMED_OUT);
    SetAlarm(kGraceSeconds);
}

}  // namespace

double ShellWatch_ProcessAge()
{
    // Field 22 of /proc/self/stat: the start in clock ticks since the boot;
    // the fields are counted after the name, which may hold blanks.
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) return 0.0;
    char text[1024];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const char* at = std::strrchr(text, ')');
    if (at == nullptr) return 0.0;
    int field = 2;
    unsigned long long start = 0;
    for (; *at != '\0'; ++at) {
        if (*at == ' ' && ++field == 22) {
            start = std::strtoull(at + 1, nullptr, 10);
            break;
        }
    }
    long ticks = sysconf(_SC_CLK_TCK);
    timespec now = {};
    if (start == 0 || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0.0;
    double age = (double)now.tv_sec + (double)now.tv_nsec * 1e-9 - (double)start / (double)ticks;
    return age > 0.0 && age < 3600.0 ? age : 0.0;
}

void ShellWatch_Start(double seconds, double spent)
{
    ShellWatch_Stop();
    if (seconds <= 0.0) return;
    struct sigaction action = {};
    action.sa_handler = OnAlarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &g_watch.oldAlarm);
    g_watch.armed = true;
    SetAlarm(seconds > spent ? seconds - spent : 0.0);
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
    g_watch.child = 0;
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

void ShellWatch_SetChild(int pid)
{
    g_watch.child = pid;
    // The limit may have run out before the child was known.
    if (pid > 0 && g_watch.expired) kill(pid, SIGKILL);
}

bool ShellWatch_Expired()
{
    return g_watch.expired;
}
