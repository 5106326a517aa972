/*
 * Breaks the engine's command-line text into tokens and applies the options it recognises.
 * ReadToken does the splitting. CommandLine_NextToken wraps it, filling the shared token buffer
 * s_token and appending each token to the argument list. WalkOptions pairs each option with the
 * number of values listed in kValueOptions. ParseCommandLine runs it in listing mode and sets
 * runner, code and debug state. CommandLine_Files runs it with a local buffer and only reports
 * file names. Both therefore split the text the same way.
 */
#include "Runner/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Debug/Profiler.h"
#include "Game/CommandLineArgs.h"
#include "Game/GameFile.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "IO/IO_Main.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Options.h"
#include "Physics/Physics_Main.h"

namespace {

// Control bytes and the space separate tokens; bytes of 128 and above belong
// to UTF-8 text.
inline bool IsBlank(unsigned char c)
{
    // NUL is not a blank, so skipping blanks always stops at the end of the text.
    return c != 0 && c <= 32;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "didizevi:TEXT" or "didizevi://TEXT": the launch arguments, without a
// final '/'.
void SetLaunchArguments(const char* token)
{
    // Works on a copy, so the trailing '/' can be removed without changing the caller's token. The
    // copy is freed right after Runner_SetLaunchArguments returns.
    size_t n = std::strlen(token);
    char* copy = (char*)MEM_ALLOC(n + 1);
    std::memcpy(copy, token, n + 1);
    if (n > 0 && copy[n - 1] == '/') copy[n - 1] = '\0';
    const char* text = StartsWith(copy, "didizevi://") ? copy + 11 : copy + 9;
    Runner_SetLaunchArguments(text);
    MEM_FREE(copy);
}

void ResetOptionState()
{
    Runner_ResetSwitches();
    // Every parse starts with byte-code generation on and debug flags cleared, even a parse of
    // null or empty text.
    Code_SetByteCodeGeneration(true);
    GR_Debug_SetFlags(0);
}

// The last token read.
char s_token[kCommandLineTokenMax] = {};

// The options that take values after them, and how many.
struct ValueOption {
    const char* option;
    int values;
};
// No entry may take more values than kMostValues, which is the size of the values array in
// WalkOptions.
constexpr ValueOption kValueOptions[] = {{"-game", 1}, {kIORecordOption, 1}, {kIOPlaybackOption, 1},
                                         {kProfileDumpOption, 2}};
constexpr int kMostValues = 2;

int ValuesOf(const char* option)
{
    for (const ValueOption& v : kValueOptions)
        if (std::strcmp(option, v.option) == 0) return v.values;
    return 0;
}

// Reads one token of text from position into out (kCommandLineTokenMax
// bytes), as CommandLine_NextToken does, listing nothing; *found: whether
// there was one (not only blanks).
int ReadToken(int position, const char* text, char* out, bool* found)
{
    out[0] = '\0';
    const unsigned char* p = (const unsigned char*)text + position;
    while (IsBlank(*p)) ++p;
    *found = *p != 0;
    if (!*found) return (int)((const char*)p - text);
    int n = 0;
    bool quoted = false;
    for (; *p != 0; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(*p)) break;
        // Bytes past kCommandLineTokenMax - 1 are dropped, but p keeps moving, so the returned
        // position is still past the whole token. Quotes only toggle quoting: "a b"c reads as a
        // bc.
        if (n < kCommandLineTokenMax - 1) out[n++] = (char)*p;
    }
    out[n] = '\0';
    return (int)((const char*)p - text);
}

// Hands each option of text to visit(option, values) with the values it
// takes (the empty text past the end of the text). list: every token read
// goes to the argument list, and the token buffer holds the last one.
template <typename Visit>
void WalkOptions(const char* text, bool list, Visit visit)
{
    char token[kCommandLineTokenMax];
    auto next = [&](int at) {
        bool found;
        // Without listing, tokens go to a local buffer, and neither s_token nor the argument list
        // is touched.
        if (!list) return ReadToken(at, text, token, &found);
        at = CommandLine_NextToken(at, text);
        // In listing mode every token, values included, is appended by CommandLine_NextToken and
        // then copied out of s_token.
        std::memcpy(token, s_token, sizeof token);
        return at;
    };
    int at = 0;
    while (text[at] != '\0') {
        at = next(at);
        // The option is copied first, because reading its values overwrites token.
        const std::string option = token;
        std::string values[kMostValues];
        // A value missing at the end of the text reads as an empty token, because next at the
        // terminating NUL leaves the token empty and returns the same end.
        for (int i = 0; i < ValuesOf(option.c_str()); ++i) {
            at = next(at);
            values[i] = token;
        }
        visit(option.c_str(), values);
    }
}

}  // namespace

const char* CommandLine_Token()
{
    return s_token;
}

int CommandLine_NextToken(int position, const char* text)
{
    s_token[0] = '\0';
    // For a null text the position is returned unchanged, and s_token stays empty.
    if (text == nullptr) return position;
    bool found;
    int end = ReadToken(position, text, s_token, &found);
    if (found) CommandLine_AddArg(s_token);
    return end;
}

void ParseCommandLine(const char* text)
{
    ResetOptionState();
    if (text == nullptr || text[0] == '\0') return;
    // The list is cleared only after the null-or-empty check, so such a call keeps the earlier
    // arguments.
    CommandLine_ClearArgs();
    WalkOptions(text, true, [](const char* t, const std::string* values) {
        if (std::strcmp(t, "-debug") == 0) {
            // -debug is ignored once g_GameFile.gameName is set.
            if (g_GameFile.gameName == nullptr) {
                Runner_SetDebugMode(true);
                GR_Debug_SetFlags(DF_FrameRate);
                Physics_InstallAssertHandler();
            }
        } else if (std::strcmp(t, "-trace") == 0) {
            Code_SetTrace(true);
        } else if (std::strcmp(t, "-ext") == 0) {
            Runner_SetNoExternalCalls(true);
        } else if (std::strcmp(t, "-noerrors") == 0) {
            Code_SetShowErrors(false);
        } else if (std::strcmp(t, "-oldexec") == 0) {
            Code_SetByteCodeGeneration(false);
        } else if (std::strcmp(t, "-noaudio") == 0) {
            Runner_SetNoAudio(true);
        } else if (std::strcmp(t, "-inawindow") == 0) {
            Runner_SetInAWindow(true);
        } else if (std::strcmp(t, "-game") == 0) {
            Runner_SetGameName(values[0].c_str());
        } else if (std::strcmp(t, kIORecordOption) == 0) {
            Runner_SetInputRecording(true);
            Runner_SetInputFileName(values[0].c_str());
        } else if (std::strcmp(t, "-steam") == 0) {
            Code_SetExternalLibrarySwitch(true);
        } else if (std::strcmp(t, "-intel") == 0) {
            Runner_SetIntelClear(true);
        } else if (std::strcmp(t, "-audiodebug") == 0) {
            GR_Debug_SetFlag(DF_AudioSources, true);
        } else if (std::strcmp(t, "-networkdebug") == 0) {
            Network_SetTrafficDump(true);
        } else if (std::strcmp(t, kIOPlaybackOption) == 0) {
            Runner_SetInputPlayback(true);
            Runner_SetInputFileName(values[0].c_str());
        } else if (std::strcmp(t, "-headless") == 0) {
            Code_SetHeadless(true);
        } else if (std::strcmp(t, kProfileDumpOption) == 0) {
            Runner_SetProfileDumpFile(values[0].c_str());
            // A non-numeric or missing seconds value gives 0 through atoi.
            Runner_SetProfileDumpSeconds(std::atoi(values[1].c_str()));
        } else if (StartsWith(t, "didizevi:")) {
            SetLaunchArguments(t);
        }
    });
}

CommandLineFiles CommandLine_Files(const char* text)
{
    CommandLineFiles files;
    if (text == nullptr) return files;
    WalkOptions(text, false, [&](const char* option, const std::string* values) {
        bool record = std::strcmp(option, kIORecordOption) == 0;
        bool playback = std::strcmp(option, kIOPlaybackOption) == 0;
        if (record || playback) {
            (record ? files.record : files.playback) = true;
            // When both -record and -playback appear, both flags are set and inputFile holds the
            // value of whichever came last.
            files.inputFile = values[0];
        } else if (std::strcmp(option, kProfileDumpOption) == 0) {
            files.profileDump = values[0];
        }
    });
    return files;
}
