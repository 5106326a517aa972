/*
 * Debug_OutputString passes each debug text straight to the host's log.
 */
#include "Platform/iPad/iPad_Platform.h"

#include "host/HostLog.h"

void Debug_OutputString(const char* text)
{
    HostLog_Write(text);
}
