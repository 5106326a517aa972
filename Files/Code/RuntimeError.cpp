/*
 * Formats a runtime error message and hands it to Error_Report as a fatal report.
 */
#include "Code/RuntimeError.h"

#include <cstdarg>
#include <cstdio>

#include "Code/ErrorReport.h"

void RuntimeError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // A formatting failure reports an empty message. Longer messages are cut to 1023 bytes.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    Error_Report(ErrorForm::Report, ErrorOutcome::Fatal, text);
}
