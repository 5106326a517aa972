#include "Code/RuntimeError.h"

#include <cstdarg>
#include <cstdio>

#include "Base/Console.h"

void RuntimeError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = '\0';
    ErrorConsole->Output("%s", text);
}

const char* RuntimeError_BuiltinName()
{
    return "";
}
