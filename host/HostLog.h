// The system log of the host. On Linux each entry is one line on standard
// output, flushed at once, so tests can read the console from stdout.
#pragma once

void HostLog_Write(const char* text);
