/*
 * Runs every subsystem's reset function in the fixed order of kResets. That order puts each
 * module's reset before the resets of the modules it relies on. A new subsystem's reset has to be
 * placed in that list according to those dependencies, or a reset could run after state it still
 * needs has already been cleared. Engine_ResetAll is the only code that walks the table.
 */
#include "Runner/Engine_Reset.h"

#include "Background/Background_Main.h"
#include "Base/Base_State.h"
#include "Buffer/Buffer_State.h"
#include "Code/Code_State.h"
#include "Debug/Debugger.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Function/Function_State.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Game/Runner_State.h"
#include "Graphics/Graphics_State.h"
#include "Graphics_API/GraphicsAPI_State.h"
#include "IO/IO_Main.h"
#include "Motion/Motion_State.h"
#include "Networking/Network_Manager.h"
#include "Object/Object_State.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Physics/Physics_Main.h"
#include "Platform/Platform_State.h"
#include "Platform/iPad/Platform_Service.h"
#include "Room/Room_Main.h"
#include "Run/Run_State.h"
#include "Script/Script_Main.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_State.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_State.h"
#include "host/HostState.h"

namespace {

// In order: the main loop's rooms before the rooms and objects, the rooms
// and their worlds before physics, surfaces before the texture table, the
// game file after its readers, the base last.
void (*const kResets[])() = {
    Run_Reset,         Motion_Reset,     Debug_Reset,     Function_Reset,   Vexa_Reset,       Variable_Reset,
    Room_Reset,        Object_Reset,     Script_Reset,    TimeLine_Reset,   Path_Reset,       IO_Reset,
    Option_Reset,      Extension_Reset,  Physics_Reset,   Particle_Reset,   Font_Reset,       Sprite_Reset,
    Background_Reset,  Sound_Reset,      Network_Reset,   Graphics_Reset,   GraphicsAPI_Reset, Game_Reset,
    Support_Reset,     Buffer_Reset,     Code_Reset,      PlatformIPad_Reset, Platform_Reset, Host_Reset,
    Base_Reset,
};

}  // namespace

void Engine_ResetAll()
{
    // Calls each reset exactly once, from first to last, so Run_Reset runs first and Base_Reset
    // runs last.
    for (void (*reset)() : kResets) reset();
}
