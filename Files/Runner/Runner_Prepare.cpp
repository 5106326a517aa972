/*
 * Starts the graphics device and the resource textures, then runs the game's preparation.
 * PrepareGame walks a fixed table of steps, logging each one and stopping at the first that fails,
 * and then prepares the audio engine.
 */
#include "Runner/Runner_Prepare.h"

#include "Background/Background_Main.h"
#include "Base/Console.h"
#include "Code/Constants.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Game/GameFile.h"
#include "Game/Runner_State.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"

bool Runner_InitGraphics()
{
    if (g_Options.changeDisplay) GR_DisplaySetAll();
    DebugConsole->Output("GR_D3D_Init()\n");
    const GameFileState& g = g_GameFile;
    // The window width, height and flags come from the game file header that the first walk reads,
    // so Code_Load must run before this.
    if (!GR_D3D_Init(nullptr, g.windowWidth, g.windowHeight, g.windowFlags)) return false;
    DebugConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    DebugConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
    // Reached only when the device started; a failed start returns before any texture is made.
    DisplayM_InitHook();
    return true;
}

namespace {

// The sound backend the options choose, the sound hardware (its output
// opened once for the run), then the sounds.
bool PrepareSounds()
{
    // The backend is chosen before the hardware opens, and the noAudio setting goes into that
    // choice.
    Sound_ChooseBackend(g_Options.audioEngine, g_Runner.noAudio);
    Sound_InitHardware();
    return Sound_Prepare();
}

struct PrepareStep {
    const char* log;
    bool (*run)();
    const char* failure;
};

// Table order is run order, and a step runs only when every earlier step returned true.
const PrepareStep kSteps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Constants_DefineUserConstants, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_PrepareAll, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};

}  // namespace

bool PrepareGame()
{
    for (const PrepareStep& step : kSteps) {
        DebugConsole->Output("%s", step.log);
        if (!step.run()) {
            // The failure text goes to the message box, and no later step runs, the audio engine
            // included.
            ShowMessage(step.failure);
            return false;
        }
    }
    // Runs only after all seven steps succeed.
    Audio_Prepare();
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}
