/*
 * Collects appended text in one buffer that is allocated on the first append and kept for the run.
 * The appender, the readers and the clearer share its pointer and length.
 */
#include "Debug/Debug_Trace.h"

#include <cstring>

#include "Base/MemoryManager.h"

namespace {
constexpr int kTraceSize = 32768;
char* g_trace = nullptr;
int g_traceLength = 0;
}  // namespace

void Debug_AppendOutput(const char* text)
{
    if (text == nullptr) return;
    if (g_trace == nullptr) {
        g_trace = (char*)MEM_ALLOC(kTraceSize);
        g_traceLength = 0;
    }
    int n = (int)std::strlen(text);
    // Leaves room for the NUL. At length 32760, a 7-byte text would reach 32767, so that text is
    // dropped whole.
    if (g_traceLength + n > kTraceSize - 2) return;
    std::memcpy(g_trace + g_traceLength, text, (size_t)n);
    g_traceLength += n;
    g_trace[g_traceLength] = '\0';
}

const char* Debug_TraceText()
{
    return g_trace ? g_trace : "";
}

int Debug_TraceLength()
{
    return g_traceLength;
}

void Debug_ClearTrace()
{
    g_traceLength = 0;
    if (g_trace) g_trace[0] = '\0';
}
