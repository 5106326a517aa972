// The platform options of "options.ini" (section "iOS"), read once while the
// game file is located, and the runner settings they share with the command
// line.
#pragma once

#include "Game/Runner_State.h"

class IniFile;

// The options are fields of g_Runner (Runner_State.h): debug mode and level,
// the remote debugger's switch, address and port, and the texts of the
// platform's services.

// Reads the keys of section "iOS" in order: "halfipad1Textures" (exactly
// "-1" on a device of class 2 halves the texture pages that may be halved),
// "Facebook", "IAPServerURL", "IAPSandbox", then sets up the extension
// objects, the four allowed orientations (absent keys allow), "Debug",
// "Trace", "NewDebugger" and "debugIP" (address[:port]). Without an options
// file (null) every key counts as missing.
void Runner_ReadIOSOptions(IniFile* options);
