#include "Base/Console.h"

#include <cstdio>
#include <cstring>

#include "Base/Base_State.h"

void Console_WriteLine(const char* text)
{
    std::FILE* out = stdout;
    flockfile(out);
    fwrite_unlocked(text, 1, std::strlen(text), out);
    fputc_unlocked('\n', out);
    fflush_unlocked(out);
    funlockfile(out);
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
