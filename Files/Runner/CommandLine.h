// The engine's command line: the tokenizer, the parser and the option state
// it sets. Runner_Main builds the line ("-game" and the quoted game path,
// then whatever engine options the platform passes on) and parses it once.
//
// Tokens: blanks (bytes 1 to 32) separate tokens; a double quote is not
// copied and toggles quoting, inside which blanks belong to the token. A
// token keeps at most kCommandLineTokenMax - 1 bytes (the rest is dropped);
// every token read, option or value, is appended to the argument list of
// CommandLineArgs.h (at most kCommandLineMaxArgs; later ones are not kept),
// which parameter_count and parameter_string read. Unknown tokens are only
// listed. Options are compared exactly; an option whose value is missing
// takes the empty text.
//
// Options and what they set:
//   -debug          (only while no game path is set) g_DebugMode, overlay
//                   flags word g_DebugLevel = 2, rigid-body assertions to the
//                   error report
//   -trace          g_VMTrace            -ext          g_NoExternalCalls
//   -noerrors       g_ShowErrors = false -oldexec      g_ByteCodeGeneration = false
//   -noaudio        g_NoAudio            -inawindow    g_InAWindow
//   -game PATH      the game path (Runner_SetGameName)
//   -record FILE    g_InputRecording, g_InputFileName
//   -playback FILE  g_InputPlayback, g_InputFileName
//   -steam          g_ExternalLibrarySwitch
//   -intel          g_IntelClear         -audiodebug   g_DebugLevel |= 16
//   -networkdebug   g_NetworkDebug       -headless     g_Headless
//   -profiledump FILE SECONDS   g_ProfileDumpFile, g_ProfileDumpSeconds
//   didizevi:TEXT, didizevi://TEXT   g_LaunchArguments (a final '/' dropped)
#pragma once

#include "Networking/Network_Debug.h"  // g_NetworkDebug

constexpr int kCommandLineTokenMax = 4096;  // the token buffer, NUL included

// Resets the per-parse option state (below), then, for a non-empty text,
// empties the argument list and reads every token. A null or empty text
// leaves the argument list and the option texts as they were.
void ParseCommandLine(const char* text);

// Reads one token of text from position into the token buffer and appends a
// copy to the argument list. Returns the index just past the token (the blank
// or NUL that ended it). A null text, a NUL at position, or only blanks left
// give the empty token, append nothing and return the end of the text (for a
// null text, position).
int CommandLine_NextToken(int position, const char* text);
// The token buffer: the last token read.
const char* CommandLine_Token();

// ---- Option state --------------------------------------------------------
// Reset at the start of every parse (with g_DebugMode and g_DebugLevel of
// Runner_Options.h, and g_ByteCodeGeneration back to true):
extern bool g_NoExternalCalls;  // external-library calls return at once
extern bool g_InputRecording;
extern bool g_InputPlayback;
extern bool g_NoAudio;         // the audio area's (Sound/Sound_Flags.h)
extern bool g_InAWindow;        // the options reader forces full screen off
// Kept between parses (false or null at start):
extern bool g_IntelClear;       // clear by drawing a rectangle
// Managed texts, replaced when an option sets them again:
extern char* g_InputFileName;   // "-record" and "-playback" share it
extern char* g_ProfileDumpFile;
extern int g_ProfileDumpSeconds;
extern char* g_LaunchArguments;  // vxg_player_launch_args
