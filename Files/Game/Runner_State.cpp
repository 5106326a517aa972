#include "Game/Runner_State.h"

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
    g_Runner = RunnerState{};
    GameFile_Reset();
}
