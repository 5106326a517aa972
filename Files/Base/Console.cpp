#include "Base/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Base/Base_State.h"
#include "Base/ScopedValue.h"
#include "Base/UTF8.h"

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

// One entry at a time reaches the trace (entries come from any thread); the
// entries written from within the trace (by this thread) do not.
std::mutex s_traceLock;
thread_local bool t_inTrace = false;

void Trace(const char* text, size_t length)
{
    void (*trace)(const char* text) = s_trace;
    if (trace == nullptr || t_inTrace) return;
    ScopedValue<bool> inTrace(t_inTrace, true);
    std::string line;
    if (length == 0 || text[length - 1] != '\n') {
        line.reserve(length + 1);
        line.append(text, length).push_back('\n');
        text = line.c_str();
    }
    std::lock_guard<std::mutex> lock(s_traceLock);
    trace(text);
}

// Writes a shown entry to the log, cutting off its last line feed.
void Log(char* text, size_t length)
{
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
    s_log(text);
}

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
    Console_WriteV(m_Level, format, args);
}

void Console_Write(ConsoleLevel level, const char* text)
{
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    Trace(text, length);
    if (!Console_Shown(level)) return;
    if (length == 0 || text[length - 1] != '\n') {
        s_log(text);
        return;
    }
    std::string line(text, length);
    Log(line.data(), length);
}

size_t Console_FormatV(char (&text)[kConsoleFormatBytes], const char* format, va_list args)
{
    // Formatted with the bytes of a character the limit would split, to
    // tell it from bytes that are not UTF-8.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    size_t length = UTF8_CutLength(text, std::strlen(text), TConsole::kBufferSize - 1);
    text[length] = '\0';
    return length;
}

void Console_WriteV(ConsoleLevel level, const char* format, va_list args)
{
    // An entry that neither the trace nor the log takes is not even formatted.
    bool shown = Console_Shown(level);
    if (!shown && (s_trace == nullptr || t_inTrace)) return;
    char text[kConsoleFormatBytes];
    size_t length = Console_FormatV(text, format, args);
    Trace(text, length);
    if (shown) Log(text, length);
}
