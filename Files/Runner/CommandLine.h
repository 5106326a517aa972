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
//   -debug          (only while no game path is set) g_Runner.debugMode, the
//                   overlay's debug flags = DF_FrameRate, rigid-body assertions
//                   to the error report
//   -trace          g_Code.trace            -ext          g_Runner.noExternalCalls
//   -noerrors       g_Code.showErrors = false -oldexec      g_Code.byteCodeGeneration = false
//   -noaudio        g_Runner.noAudio     -inawindow    g_Runner.inAWindow
//   -game PATH      the game path (Runner_SetGameName)
//   -record FILE    g_Runner.inputRecording, g_Runner.inputFileName
//   -playback FILE  g_Runner.inputPlayback, g_Runner.inputFileName
//   -steam          g_Code.externalLibrarySwitch
//   -intel          g_Runner.intelClear         -audiodebug   debug flag DF_AudioSources
//   -networkdebug   g_NetworkDebug       -headless     g_Code.headless
//   -profiledump FILE SECONDS   g_Runner.profileDumpFile, g_Runner.profileDumpSeconds
//   didizevi:TEXT, didizevi://TEXT   g_Runner.launchArguments (a final '/' dropped)
#pragma once

#include <string>

#include "Networking/Network_Debug.h"  // g_NetworkDebug
#include "Game/Runner_State.h"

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

// The files a command line names, read as ParseCommandLine reads it (the
// same tokens, each option taking the same values) but setting nothing and
// listing nothing: the input file's name (the last one "-record" or
// "-playback" gave), whether "-record" and "-playback" were given (played
// back when "-playback" was, as IO_Init does), and the file of
// "-profiledump". A null text names none.
struct CommandLineFiles {
    std::string inputFile;
    bool record = false;
    bool playback = false;
    std::string profileDump;
};
CommandLineFiles CommandLine_Files(const char* text);

// ---- Option state --------------------------------------------------------
// The options are fields of g_Runner (Runner_State.h); every parse resets
// those it marks so, with g_Runner.noAudio, and
// g_Code.byteCodeGeneration back to true.
