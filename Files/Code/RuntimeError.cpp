#include "Code/RuntimeError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"

void RuntimeError(const char* format, ...)
{
    g_Code.errorFlag = true;
    if (g_Code.silentErrors) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = '\0';
    ReportRuntimeError(text, true);
    Engine_Exit(EXIT_STATUS_RUNTIME_ERROR);
}
