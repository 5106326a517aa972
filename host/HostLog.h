// The system log of the host. On Linux each entry is one line on standard
// output, flushed at once, so tests can read the console from stdout
// (Console_WriteLine, which also notices its reader going).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Base/Console.h"

void HostLog_Write(const char* text);
// One entry of the host's own, at its console level (Console_Write: the
// debugger's trace, and the log when the level is shown): a failure that
// skips something is a warning.
void HostLog_WriteAt(ConsoleLevel level, const char* text);

// Runs fn with the process's standard error taken aside, and returns the
// lines written there meanwhile (by any thread): the messages a library
// prints itself (ALSA and OpenAL while a sound device is opened), for the
// caller to put on the console. When standard error cannot be taken aside,
// fn runs as it is and nothing is returned.
std::vector<std::string> HostLog_CaptureStandardError(const std::function<void()>& fn);
