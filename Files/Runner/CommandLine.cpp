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
    Code_SetByteCodeGeneration(true);
    GR_Debug_SetFlags(0);
}

// The last token read.
char s_token[kCommandLineTokenMax] = {};

}  // namespace

const char* CommandLine_Token()
{
    return s_token;
}

int CommandLine_NextToken(int position, const char* text)
{
    s_token[0] = '\0';
    if (text == nullptr) return position;
    const unsigned char* p = (const unsigned char*)text + position;
    while (IsBlank(*p)) ++p;
    if (*p == 0) return (int)((const char*)p - text);
    int n = 0;
    bool quoted = false;
    for (; *p != 0; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(*p)) break;
        if (n < kCommandLineTokenMax - 1) s_token[n++] = (char)*p;
    }
    s_token[n] = '\0';
    CommandLine_AddArg(s_token);
    return (int)((const char*)p - text);
}

void ParseCommandLine(const char* text)
{
    ResetOptionState();
    if (text == nullptr || text[0] == '\0') return;
    CommandLine_ClearArgs();
    int at = 0;
    while (text[at] != '\0') {
        at = CommandLine_NextToken(at, text);
        const char* t = s_token;
        if (std::strcmp(t, "-debug") == 0) {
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
            at = CommandLine_NextToken(at, text);
            Runner_SetGameName(s_token);
        } else if (std::strcmp(t, kIORecordOption) == 0) {
            Runner_SetInputRecording(true);
            at = CommandLine_NextToken(at, text);
            Runner_SetInputFileName(s_token);
        } else if (std::strcmp(t, "-steam") == 0) {
            Code_SetExternalLibrarySwitch(true);
        } else if (std::strcmp(t, "-intel") == 0) {
            Runner_SetIntelClear(true);
        } else if (std::strcmp(t, "-audiodebug") == 0) {
            GR_Debug_SetFlag(DF_AudioSources, true);
        } else if (std::strcmp(t, "-networkdebug") == 0) {
            Network_SetTrafficDump(true);
        } else if (std::strcmp(t, "-playback") == 0) {
            Runner_SetInputPlayback(true);
            at = CommandLine_NextToken(at, text);
            Runner_SetInputFileName(s_token);
        } else if (std::strcmp(t, "-headless") == 0) {
            Code_SetHeadless(true);
        } else if (std::strcmp(t, kProfileDumpOption) == 0) {
            at = CommandLine_NextToken(at, text);
            Runner_SetProfileDumpFile(s_token);
            at = CommandLine_NextToken(at, text);
            Runner_SetProfileDumpSeconds(std::atoi(s_token));
        } else if (StartsWith(t, "didizevi:")) {
            SetLaunchArguments(t);
        }
    }
}
