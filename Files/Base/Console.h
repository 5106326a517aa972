// The debug console: every diagnostic line of the engine goes through one
// printf-style console object, tagged with who wrote it; the host's and the
// platform's lines take the same way (Console_Write).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "Base/UTF8.h"

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual int Query() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Who wrote a console entry: the engine's own diagnostics (start-up steps,
// banners, tables), the engine's warnings and notices (something was
// skipped or failed, a one-line notice such as a missing sound device), the
// game (show_debug_message) or an error report (with the place and the
// reports that say where the game code was). The runner's "--log" chooses
// the levels that reach the log (ConsoleLog).
enum class ConsoleLevel { Engine, Warning, Game, Error };
constexpr int kConsoleLevelCount = 4;

// The logs "--log" names, from the most shown: every level; all but the
// engine's own diagnostics; the game's lines and the errors.
enum class ConsoleLog { All, Normal, Game };

// A console of one level: its entries go the way of Console_WriteV.
class TConsole : public tagIConsole {
public:
    explicit constexpr TConsole(ConsoleLevel level) : m_Level(level) {}
    int Query() override { return 1; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
    ConsoleLevel Level() const { return m_Level; }

    static constexpr int kBufferSize = 1024;  // Console_WriteV's limit, with the terminator

private:
    ConsoleLevel m_Level;
};

// The engine's diagnostics; its warnings and notices; the error path and
// the debugger link; the game's own lines.
extern tagIConsole* const DebugConsole;
extern tagIConsole* const WarningConsole;
extern tagIConsole* const ErrorConsole;
extern tagIConsole* const GameConsole;

// Which levels reach the log: every level at the start
// (g_Base.consoleShown, Base_State.h).
void Console_SetShown(ConsoleLevel level, bool shown);
bool Console_Shown(ConsoleLevel level);
// Shows the levels of log and hides the others.
void Console_ShowLog(ConsoleLog log);

// The one way of every console entry (the consoles above, the host's log,
// the platform's): copies text to the debugger's trace while one is kept,
// whatever levels are shown, ending its line there when it does not; and
// when level is shown, writes it to the log without one trailing line feed
// (the log ends the line). A line written from within the trace is logged
// but not traced again.
void Console_Write(ConsoleLevel level, const char* text);
// The same for a printf-style entry, formatted only when the trace or the
// log takes it, and kept to TConsole::kBufferSize - 1 bytes: longer text is
// cut at the last whole UTF-8 character that fits (UTF8_CutLength).
void Console_WriteV(ConsoleLevel level, const char* format, va_list args);

// Formats a printf-style entry as Console_WriteV keeps it: at most
// TConsole::kBufferSize - 1 bytes, cut at a whole UTF-8 character; its
// length. text holds the bytes a cut character needs to be told apart.
constexpr size_t kConsoleFormatBytes = TConsole::kBufferSize + kUTF8SequenceMax - 1;
size_t Console_FormatV(char (&text)[kConsoleFormatBytes], const char* format, va_list args);

// Writes text as one line on standard output (the log until the platform's
// is installed).
void Console_WriteLine(const char* text);

// Watches standard output for its reader going (a pipe closed early, as in
// "tarnwick GAME | head -1"; writes then fail with EPIPE, SIGPIPE being
// ignored): the first line that finds it gone runs gone (on the thread that
// wrote), and later lines are dropped. Null stops the watch, and lines are
// written again.
void Console_WatchOutput(void (*gone)());

// The platform log: one entry per call, the log adds the line end
// (Engine_Wire installs the platform's; null: Console_WriteLine again).
void Console_SetLog(void (*log)(const char* text));
// The remote debugger's trace: while set, every console entry is copied to
// it, whatever levels are shown (Engine_Wire installs it; null: none).
void Console_SetTrace(void (*trace)(const char* text));
