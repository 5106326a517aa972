#include "Base/Console.h"

#include <cstdio>
#include <cstring>

#include "Debug/Debug_Trace.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {
TConsole g_console;
}

tagIConsole* const DebugConsole = &g_console;
tagIConsole* const ErrorConsole = &g_console;
bool g_DebuggerAttached = false;

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    char text[kBufferSize];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) text[0] = '\0';
    if (g_DebuggerAttached) Debug_AppendOutput(text);
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
    Debug_OutputString(text);
}
