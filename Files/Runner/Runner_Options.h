// The platform options of "options.ini" (section "iOS"), read once while the
// game file is located, and the runner settings they share with the command
// line.
#pragma once

class IniFile;

// Debug mode ("-debug" or "Debug"): on also raises the debug level to 2.
extern bool g_DebugMode;
extern int g_DebugLevel;
// The remote debugger: the switch ("NewDebugger", or a "debugIP" with a
// port), the address and the port the debugger link connects to.
extern bool g_RemoteDebugging;
extern char g_DebuggerAddress[256];
extern int g_DebuggerPort;

// Texts of the platform's services, stored for their areas (empty when the
// key is absent).
extern char g_FacebookAppId[256];
extern char g_IAPServerURL[256];
extern char g_IAPSandbox[256];

// Reads the keys of section "iOS" in order: "halfipad1Textures" (exactly
// "-1" on a device of class 2 halves the texture pages that may be halved),
// "Facebook", "IAPServerURL", "IAPSandbox", then sets up the extension
// objects, the four allowed orientations (absent keys allow), "Debug",
// "Trace", "NewDebugger" and "debugIP" (address[:port]).
void Runner_ReadIOSOptions(IniFile* options);
