// The debug console: every diagnostic line of the engine goes through one
// printf-style console object.
#pragma once

#include <cstdarg>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual int Query() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The one console: formats into 1024 bytes, copies the text into the
// debugger's trace while a debugger is attached, drops one trailing line feed
// and writes the text to the platform log.
class TConsole : public tagIConsole {
public:
    int Query() override { return 1; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

    static constexpr int kBufferSize = 1024;
};

// Both name the one static TConsole: the first for ordinary diagnostics, the
// second for the error path and the debugger link.
extern tagIConsole* const DebugConsole;
extern tagIConsole* const ErrorConsole;

// Set once the remote-debugger link is open; never cleared.
extern bool g_DebuggerAttached;
