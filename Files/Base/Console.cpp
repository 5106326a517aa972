#include "Base/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Base/Base_State.h"

namespace {

// Console_WatchOutput's: the hook, and whether standard output was found
// gone while it watched.
std::atomic<void (*)()> s_outputGone{nullptr};
std::atomic<bool> s_outputLost{false};

}  // namespace

void Console_WriteLine(const char* text)
{
    void (*gone)() = s_outputGone.load();
    if (gone != nullptr && s_outputLost.load()) return;
    std::FILE* out = stdout;
    flockfile(out);
    fwrite_unlocked(text, 1, std::strlen(text), out);
    fputc_unlocked('\n', out);
    // A long line may have failed in the write already.
    bool failed = fflush_unlocked(out) != 0 || ferror_unlocked(out) != 0;
    bool lost = failed && errno == EPIPE;
    if (failed) clearerr_unlocked(out);
    funlockfile(out);
    if (lost && gone != nullptr && !s_outputLost.exchange(true)) gone();
}

void Console_WatchOutput(void (*gone)())
{
    s_outputLost = false;
    s_outputGone = gone;
}

namespace {

// The seams (Console.h); the base area's reset keeps them.
void (*s_log)(const char* text) = Console_WriteLine;
void (*s_trace)(const char* text) = nullptr;

TConsole g_engineConsole(ConsoleLevel::Engine);
TConsole g_warningConsole(ConsoleLevel::Warning);
TConsole g_errorConsole(ConsoleLevel::Error);
TConsole g_gameConsole(ConsoleLevel::Game);

}  // namespace

tagIConsole* const DebugConsole = &g_engineConsole;
tagIConsole* const WarningConsole = &g_warningConsole;
tagIConsole* const ErrorConsole = &g_errorConsole;
tagIConsole* const GameConsole = &g_gameConsole;

void Console_SetShown(ConsoleLevel level, bool shown)
{
    g_Base.consoleShown[(int)level] = shown;
}

bool Console_Shown(ConsoleLevel level)
{
    return g_Base.consoleShown[(int)level];
}

void Console_ShowLog(ConsoleLog log)
{
    for (int i = 0; i < kConsoleLevelCount; ++i) {
        auto level = (ConsoleLevel)i;
        bool shown = level == ConsoleLevel::Game || level == ConsoleLevel::Error ||
                     (level == ConsoleLevel::Warning && log != ConsoleLog::Game) || log == ConsoleLog::All;
        Console_SetShown(level, shown);
    }
}

void Console_SetLog(void (*log)(const char* text))
{
    s_log = log != nullptr ? log : Console_WriteLine;
}

void Console_SetTrace(void (*trace)(const char* text))
{
    s_trace = trace;
}

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    // A line that neither the trace nor the log takes is not even formatted.
    bool shown = Console_Shown(m_Level);
    if (!shown && s_trace == nullptr) return;
    char text[kBufferSize];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) text[0] = '\0';
    if (s_trace != nullptr) s_trace(text);
    if (!shown) return;
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
    s_log(text);
}
