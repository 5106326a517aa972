/*
 * Brings the engine up. Early init sets up the core tables, then the start-up sequence loads the
 * game file and starts graphics, input, the VM and the optional debug server. It then reads every
 * chunk and prepares the game before the first run. Helpers gather instance names from the debug
 * symbols and list the run's files. Built-in function groups register once per process, and the
 * release-mode switch re-points the grid and vertex variants. Each start-up step depends on the
 * steps before it; a failure returns early and no game runs.
 */
#include "Runner/Tarnwick.h"

#include <cstring>
#include <string>
#include <vector>

#include "Base/CRC32.h"
#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/OutputFile.h"
#include "Base/Version.h"
#include "Code/Code.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/RuntimeError.h"
#include "Code/VM.h"
#include "Debug/Debug_GameData.h"
#include "Debug/Debugger.h"
#include "Debug/Profiler.h"
#include "Function/Function_Action.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_D3D.h"
#include "Function/Function_DS.h"
#include "Function/Function_DSGrid.h"
#include "Function/Function_File.h"
#include "Function/Function_Game.h"
#include "Function/Function_Gamepad.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Math.h"
#include "Function/Function_Misc.h"
#include "Function/Function_Network.h"
#include "Function/Function_Other.h"
#include "Function/Function_Particle.h"
#include "Function/Function_Physics.h"
#include "Function/Function_Push.h"
#include "Function/Function_Shader.h"
#include "Function/Function_Sound.h"
#include "Function/Function_Vertex.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/EmbeddedImages.h"
#include "IO/IO_Main.h"
#include "Object/Object_Skeleton.h"
#include "Object/Object_State.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Runner/Runner_Prepare.h"
#include "Room/Room_Class.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_World.h"
#include "Game/CommandLineArgs.h"
#include "Game/GameFile.h"
#include "Game/GameFile_Beside.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Options.h"
#include "Function/Function_Resource.h"
#include "Function/iPad/Platform_Registration.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Runner/Engine_Wire.h"
#include "Code/VariableAccess.h"
#include "Sound/Sound_Main.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// The names of the instance creation codes (the debug symbols' INST
// table: a count, then that many offsets of texts in the symbol file).
std::vector<std::string> InstanceNames()
{
    std::vector<std::string> names;
    const GameFileState& g = g_GameFile;
    // Without a symbol file or an INST table, the list is empty.
    if (g.debugData == nullptr || g.instTable == 0) return names;
    for (int i = 0; i < g.instCount; ++i) {
        u32 at = g.instTable + 4 * (u32)i;
        // Stops at the first entry that lies past the symbol data. With instTable 100, entry 2
        // sits at offset 108 and needs a debugSize of at least 112.
        if (at > g.debugSize || g.debugSize - at < 4) break;
        u32 offset;
        std::memcpy(&offset, g.debugData + at, 4);
        // A name counts only when its terminating zero lies inside the symbol data, so reading
        // never runs past the end.
        const void* end = offset < g.debugSize ? std::memchr(g.debugData + offset, 0, g.debugSize - offset) : nullptr;
        // An offset outside the data, or a text with no terminator, yields an empty name, which
        // keeps every name at its entry's index.
        names.emplace_back(end != nullptr ? (const char*)(g.debugData + offset) : "");
    }
    return names;
}

// The run's files as the engine knows them (Base/OutputFile.h; the shell
// lists them all before): the game file it loaded and the files beside it,
// which it reads (GameFile_ReadFiles); its own outputs, listed before either
// is opened, so that neither writes the other's file.
void ListRunFiles()
{
    // A null game path is passed on as an empty string.
    for (const std::string& read : GameFile_ReadFiles(g_GameFile.path != nullptr ? g_GameFile.path : ""))
        OutputFile_ListRead(read);
    std::string record = IO_RecordPath();
    // An empty record path means no recording output is listed.
    if (!record.empty()) OutputFile_ListOutput(kIORecordOption, record);
    if (g_Runner.profileDumpFile != nullptr && g_Runner.profileDumpFile[0] != '\0')
        OutputFile_ListOutput(kProfileDumpOption, Profiler_DumpPath(g_Runner.profileDumpFile));
}

// The debug server, when the game allows one and the options ask for it.
void StartDebugServer()
{
    // Starts at most once, and never when the game file turns debugging off.
    if (g_GameFile.debugOff || !g_Runner.remoteDebugging || g_Debugger.started) return;
    DebuggerSettings settings;
    // A port of 0 or less in the game file falls back to the default port.
    settings.port = g_GameFile.debuggerPort > 0 ? g_GameFile.debuggerPort : kDebuggerDefaultPort;
    settings.pingHost = g_Runner.debuggerAddress;
    settings.pingPort = g_Runner.debuggerPort;
    // When the server fails to start, no names are sent and power saving is left as it was.
    if (!Debugger_StartServer(settings)) return;
    Debug_SetInstanceNames(InstanceNames());
    OS_SetPowerSave(false);
}

}  // namespace

int Runner_EarlyInit()
{
    std::string missing;
    // Stops before touching any table when a seam is missing, and the caller gets 0.
    if (!Engine_Wired(&missing)) {
        ErrorConsole->Output("Seams not installed: %s\n", missing.c_str());
        return 0;
    }
    EmbeddedImages_UseProgramTable();
    Timing_Init();
    Crc32_InitTable();
    File_Init();
    GR_InitCircleTable();
    Constants_RegisterBuiltins();
    OS_RegisterConstants();
    Game_RegisterConstants();
    GR_Window_ClearViewRects();
    Particle_FreeAll();
    Run_Reset();
    Sound_EarlyInit();
    Variable_InitBuiltins();
    OS_RegisterVariables();
    Path_Reset();
    Object_Reset();
    ProcessMessages();
    return 1;
}

void Runner_Startup()
{
    DebugConsole->Output("\n***************************************\n*     Vexa Games Runner v%d.%d(%d)[r%d]    *\n"
                         "***************************************\t \n",
                         kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild, kRunnerVersionRevision);
    // Returns only when a game file was read; otherwise the run ends inside it with status 1.
    RunnerLoadGame();
    Profiler_SetGamePath(g_GameFile.path);
    Runner_SetStartTime(std::time(nullptr));

    DebugConsole->Output("Get Resolution\n");
    // Must come before the window and graphics, which take their size from the header this walk
    // reads.
    Code_Load(g_GameFile.data, g_GameFile.size);

    DebugConsole->Output("Create Window\n");
    GR_SetBackBufferSize(g_GameFile.windowWidth, g_GameFile.windowHeight);

    DebugConsole->Output("Init Graphics\n");
    // A failed device start ends start-up here; nothing later runs and no game starts.
    if (!Runner_InitGraphics()) return;

    // Runs before input starts, because outputs must be listed before either of them is opened.
    ListRunFiles();
    DebugConsole->Output("IO Init\n");
    IO_Init();
    DebugConsole->Output("Process Messages\n");
    ProcessMessages();
    DebugConsole->Output("Splash!\n");
    DebugConsole->Output("Start Frame\n");
    GR_D3D_Start_Frame();
    DebugConsole->Output("Part Create Textures\n");
    Particle_InitTextures();
    DebugConsole->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    DebugConsole->Output("VM Init\n");
    VM_Init();
    // Runs after VM_Init and the remote interface set-up.
    StartDebugServer();

    DebugConsole->Output("Create Score Form\n");
    Runner_KeepScoreForm();
    DebugConsole->Output("Create Load Form\n");
    // The error form of the error report lives for the whole run.
    DebugConsole->Output("Create Error Form\n");
    DebugConsole->Output("Do The Work\n");

    // Runs after graphics start, because the TXTR reader makes textures.
    if (!LoadGameData()) return;  // it logs "Failed to load the game"
    // The globals are set afresh once every chunk has been read.
    Globals_Init();

    DebugConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return;

    DebugConsole->Output("Run_Start\n");
    // Reached only when every earlier step succeeded.
    Run_Start();
}

void InitTWLFunctions()
{
    static bool registered = false;
    // The static flag makes repeated calls do nothing, so each group registers once per process.
    if (registered) return;
    registered = true;
    DebugConsole->Output("HighScore..");
    // High scores are loaded as part of this first registration.
    Highscore_Load();
    DebugConsole->Output("Game..");
    InitGameFunctions();
    DebugConsole->Output("Math..");
    InitMathFunctions();
    DebugConsole->Output("Graphic..");
    InitGraphicFunctions();
    DebugConsole->Output("Action..");
    InitActionFunctions();
    DebugConsole->Output("File..");
    InitFileFunctions();
    DebugConsole->Output("Resource..");
    InitResourceFunctions();
    DebugConsole->Output("Interaction..");
    InitInteractionFunctions();
    DebugConsole->Output("3D..");
    InitD3DFunctions();
    DebugConsole->Output("Particle..");
    InitParticleFunctions();
    DebugConsole->Output("Misc..");
    InitMiscFunctions();
    DebugConsole->Output("DS..");
    InitDSFunctions();
    DebugConsole->Output("Sound..");
    InitSoundFunctions();
    DebugConsole->Output("Physics..");
    InitPhysicsFunctions();
    DebugConsole->Output("Gamepad..");
    InitGamepadFunctions();
    DebugConsole->Output("Buffers..");
    InitBufferFunctions();
    InitVertexFunctions();
    DebugConsole->Output("Networking..");
    InitNetworkingFunctions();
    DebugConsole->Output("Shaders..");
    InitShaderFunctions();
    VertexFormat_InitFunctions();
    InitSteamFunctions();
    InitPushFunctions();
    DebugConsole->Output("Vexa..");
    InitVexaFunctions();
    InitWin8Functions();
    DebugConsole->Output("Fini\n");
}

void Runner_SetReleaseMode(int flag)
{
    Runner_StoreReleaseMode(flag);
    DSGrid_RegisterAccessors(flag);
    Vertex_RegisterWriters(flag);
}

