#include "Runner/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Game/CommandLineArgs.h"
#include "Game/GameFile.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Options.h"
#include "Runner/Runner_Seams.h"
#include "Physics/Physics_Main.h"

namespace {

// Control bytes and the space separate tokens; bytes of 128 and above belong
// to UTF-8 text.
inline bool IsBlank(unsigned char c)
{
    return c != 0 && c <= 32;
}

void SetText(char** slot, const char* value)
{
    MEM_FREE(*slot);
    *slot = MEM_STRDUP(value);
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "didizevi:TEXT" or "didizevi://TEXT": the launch arguments, without a
// final '/'.
void SetLaunchArguments(const char* token)
{
    MEM_FREE(g_Runner.launchArguments);
    g_Runner.launchArguments = nullptr;
    size_t n = std::strlen(token);
    char* copy = (char*)MEM_ALLOC(n + 1);
    std::memcpy(copy, token, n + 1);
    if (n > 0 && copy[n - 1] == '/') copy[n - 1] = '\0';
    const char* text = StartsWith(copy, "didizevi://") ? copy + 11 : copy + 9;
    g_Runner.launchArguments = MEM_STRDUP(text);
    MEM_FREE(copy);
}

void ResetOptionState()
{
    g_Runner.debugMode = false;
    g_Runner.noExternalCalls = false;
    g_Runner.inputRecording = false;
    g_Runner.inputPlayback = false;
    g_Code.byteCodeGeneration = true;
    g_Runner.noAudio = false;
    g_Runner.inAWindow = false;
    GR_Debug_SetFlags(0);
}

}  // namespace

const char* CommandLine_Token()
{
    return g_Runner.token;
}

int CommandLine_NextToken(int position, const char* text)
{
    g_Runner.token[0] = '\0';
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
        if (n < kCommandLineTokenMax - 1) g_Runner.token[n++] = (char)*p;
    }
    g_Runner.token[n] = '\0';
    CommandLine_AddArg(g_Runner.token);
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
        const char* t = g_Runner.token;
        if (std::strcmp(t, "-debug") == 0) {
            if (g_GameFile.gameName == nullptr) {
                g_Runner.debugMode = true;
                GR_Debug_SetFlags(DF_FrameRate);
                Physics_InstallAssertHandler();
            }
        } else if (std::strcmp(t, "-trace") == 0) {
            g_Code.trace = true;
        } else if (std::strcmp(t, "-ext") == 0) {
            g_Runner.noExternalCalls = true;
        } else if (std::strcmp(t, "-noerrors") == 0) {
            g_Code.showErrors = false;
        } else if (std::strcmp(t, "-oldexec") == 0) {
            g_Code.byteCodeGeneration = false;
        } else if (std::strcmp(t, "-noaudio") == 0) {
            g_Runner.noAudio = true;
        } else if (std::strcmp(t, "-inawindow") == 0) {
            g_Runner.inAWindow = true;
        } else if (std::strcmp(t, "-game") == 0) {
            at = CommandLine_NextToken(at, text);
            Runner_SetGameName(g_Runner.token);
        } else if (std::strcmp(t, "-record") == 0) {
            g_Runner.inputRecording = true;
            at = CommandLine_NextToken(at, text);
            SetText(&g_Runner.inputFileName, g_Runner.token);
        } else if (std::strcmp(t, "-steam") == 0) {
            g_Code.externalLibrarySwitch = true;
        } else if (std::strcmp(t, "-intel") == 0) {
            g_Runner.intelClear = true;
        } else if (std::strcmp(t, "-audiodebug") == 0) {
            GR_Debug_SetFlag(DF_AudioSources, true);
        } else if (std::strcmp(t, "-networkdebug") == 0) {
            g_NetworkDebug = true;
        } else if (std::strcmp(t, "-playback") == 0) {
            g_Runner.inputPlayback = true;
            at = CommandLine_NextToken(at, text);
            SetText(&g_Runner.inputFileName, g_Runner.token);
        } else if (std::strcmp(t, "-headless") == 0) {
            g_Code.headless = true;
        } else if (std::strcmp(t, "-profiledump") == 0) {
            at = CommandLine_NextToken(at, text);
            SetText(&g_Runner.profileDumpFile, g_Runner.token);
            at = CommandLine_NextToken(at, text);
            g_Runner.profileDumpSeconds = std::atoi(g_Runner.token);
        } else if (StartsWith(t, "didizevi:")) {
            SetLaunchArguments(t);
        }
    }
}
