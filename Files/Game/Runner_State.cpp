/*
 * Resets and fills the runner record g_Runner. Texts given by pointer are owned copies, freed when
 * replaced or reset, while the fixed-size option texts are copied into their buffers.
 */
#include "Game/Runner_State.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Game/GameFile.h"

RunnerState g_Runner;

void Game_Reset()
{
    CommandLine_ClearArgs();
    MEM_FREE(g_Runner.inputFileName);
    MEM_FREE(g_Runner.profileDumpFile);
    MEM_FREE(g_Runner.launchArguments);
    delete g_Runner.scoreForm;
    // The texts and score form are freed above first, because overwriting the record with defaults
    // drops the only pointers to them.
    g_Runner = RunnerState{};
    GameFile_Reset();
}

void Runner_ResetSwitches()
{
    g_Runner.debugMode = false;
    g_Runner.noExternalCalls = false;
    g_Runner.inputRecording = false;
    g_Runner.inputPlayback = false;
    g_Runner.noAudio = false;
    g_Runner.inAWindow = false;
}

namespace {

void ReplaceText(char** slot, const char* value)
{
    MEM_FREE(*slot);
    *slot = MEM_STRDUP(value);
}

void StoreText(char (&dest)[kRunnerOptionText], const char* value)
{
    // Longer values lose their tail, but the buffer stays NUL-terminated, so readers can treat it
    // as a C string.
    std::snprintf(dest, sizeof dest, "%s", value);
}

}  // namespace

void Runner_SetInputFileName(const char* name)
{
    ReplaceText(&g_Runner.inputFileName, name);
}

void Runner_SetProfileDumpFile(const char* file)
{
    ReplaceText(&g_Runner.profileDumpFile, file);
}

void Runner_SetLaunchArguments(const char* text)
{
    ReplaceText(&g_Runner.launchArguments, text);
}

void Runner_SetDebuggerAddress(const char* address)
{
    StoreText(g_Runner.debuggerAddress, address);
}

void Runner_SetFacebookAppId(const char* id)
{
    StoreText(g_Runner.facebookAppId, id);
}

void Runner_SetIAPServerURL(const char* url)
{
    StoreText(g_Runner.iapServerURL, url);
}

void Runner_SetIAPSandbox(const char* text)
{
    StoreText(g_Runner.iapSandbox, text);
}

void Runner_KeepScoreForm()
{
    // The form is made once; later calls keep the same one until Game_Reset deletes it.
    if (g_Runner.scoreForm == nullptr) g_Runner.scoreForm = new CScoreForm();
}
