// The debug console: every diagnostic line of the engine goes through one
// printf-style console object, tagged with who wrote it.
#pragma once

#include <cstdarg>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual int Query() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Who wrote a console entry: the engine's own diagnostics, the game
// (show_debug_message) or an error report. The runner's "--log" chooses the
// levels that reach the log.
enum class ConsoleLevel { Engine, Game, Error };
constexpr int kConsoleLevelCount = 3;

// A console of one level: formats into 1024 bytes, copies the text into the
// debugger's trace while one is kept (Console_SetTrace), drops one
// trailing line feed and, when its level is shown, writes the text to the
// platform log (Console_SetLog).
class TConsole : public tagIConsole {
public:
    explicit constexpr TConsole(ConsoleLevel level) : m_Level(level) {}
    int Query() override { return 1; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
    ConsoleLevel Level() const { return m_Level; }

    static constexpr int kBufferSize = 1024;

private:
    ConsoleLevel m_Level;
};

// The engine's diagnostics; the error path and the debugger link; the
// game's own lines.
extern tagIConsole* const DebugConsole;
extern tagIConsole* const ErrorConsole;
extern tagIConsole* const GameConsole;

// Which levels reach the log: every level at the start
// (g_Base.consoleShown, Base_State.h).
void Console_SetShown(ConsoleLevel level, bool shown);
bool Console_Shown(ConsoleLevel level);

// Writes text as one line on standard output (the log until the platform's
// is installed).
void Console_WriteLine(const char* text);

// The platform log: one entry per call, the log adds the line end
// (Engine_Wire installs the platform's; null: Console_WriteLine again).
void Console_SetLog(void (*log)(const char* text));
// The remote debugger's trace: while set, every console entry is copied to
// it, whatever levels are shown (Engine_Wire installs it; null: none).
void Console_SetTrace(void (*trace)(const char* text));
