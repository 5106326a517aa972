// Stand-in bodies of Run_Seams.h.
#include "Run/Run_Seams.h"

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/World.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Runner/CommandLine.h"
#include "Runner/Runner_Seams.h"

bool g_GameRunning = false;

// The flag is raised before messages are processed. With the debugger attached at start, the
// profile dump is not started.
void Run_Start()
{
    g_GameRunning = true;
    ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    MemoryManager::DumpMemory(0, "Current Memory Stats");
    if (g_DebuggerAttachedAtStart)
        ErrorConsole->Output("...Waiting for debugger to connect...\n");
    else if (g_ProfileDumpFile != nullptr && g_ProfileDumpFile[0] != '\0')
        Profiler_StartDump(g_ProfileDumpFile, g_ProfileDumpSeconds);
}

int Run_Frame()
{
    MemoryManager::Tick();
    GR_D3D_Start_Frame();
    GR_D3D_Finish_Frame(NewRoomCode < 0);
    // Only end (-100) and abort (-400) clear the flag; any other code leaves the game running.
    if (NewRoomCode == -100 || NewRoomCode == -400) g_GameRunning = false;
    // Always 60, since there is no room speed to report yet.
    return 60;
}
