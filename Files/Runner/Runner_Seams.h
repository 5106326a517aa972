// Services of areas not built yet that the game loader and the start-up
// sequence call: the chunk readers and table resets of the other resource
// kinds, the room order, the texture table, the platform and option hooks of
// start-up, the start-up services and built-in groups of later areas, and the
// raw input state the platform writes. Each has a
// stand-in body in Runner_Seams.cpp (readers accept their chunk and read
// nothing). The area that builds the real service moves the declaration to
// its own header, includes that header in Runner_Seams.h in its place, and
// deletes the stand-in body.
//
// Chunk readers get their payload inside the loaded file (g_GameFile.data,
// GameFile.h) and its length. The container is already checked; everything
// inside the payload is not: a reader checks every offset, count and length
// it reads with the GameFile_* helpers before using it, and returns false
// for a payload it cannot read. The loader then stops the walk and the game
// is not loaded. Readers may keep pointers into the file for the whole run.
//
// Layouts: the game packer (tools/pack, docs/PACKER.md) writes every chunk
// named here as the reader expects it.
#pragma once

#include "Background/Background_Main.h"
#include "Base/Types.h"
#include "Extension/Extension_Call.h"
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Objects.h"
#include "Function/Function_Action.h"
#include "Font/Font_Main.h"
#include "Function/Function_DSGrid.h"
#include "Function/Function_Game.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Misc.h"
#include "Function/Function_Other.h"
#include "Function/Function_Particle.h"
#include "Function/Function_Push.h"
#include "Function/Function_Shader.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Function/Function_Sound.h"
#include "Function/Function_Vertex.h"
#include "IO/IO_Main.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Platform/iPad/Platform_Service.h"
#include "Room/Room_Main.h"
#include "Run/Command_Room.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_Score.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_BuiltIn.h"

class IniFile;
struct VMValue;

// ---- Chunk readers (second walk, in file order) ----------------------------
// Scripts, timelines, objects and rooms: Script_Main.h, TimeLine_Main.h,
// Object_Main.h and Room_Main.h (with the room order and the id counters);
// options: Option_Main.h; sounds: Sound/Sound_Main.h (older layer) and
// Sound/Audio_Main.h and Sound/Audio_Group.h (the audio engine); extensions:
// Extension/Extension_Main.h; shaders: Graphics_API/CommonOpenGL/ShaderManagerM.h;
// sprites and backgrounds: Sprite/Sprite_Main.h, Background/Background_Main.h;
// fonts: Font/Font_Main.h; paths: Path/Path_Main.h.

// ---- Start-up hooks -------------------------------------------------------------
// Platform layer (SetupExtensions is the shell's, iPad/iPad_Platform.h; the
// allowed orientations Platform/iPad/iPad_Platform.h).
// Physics_InstallAssertHandler: Physics/Physics_Main.h.

// ---- Services the start-up sequence calls (Runner_EarlyInit, Runner_Startup,
// PrepareGame, Runner_InitGraphics), by the area that builds them --------------

// Game model: the game globals (Run/Run_Global.h), the built-in variables
// (Variable/Variable_BuiltIn.h), highscores (Run/Run_Score.h), input
// (IO/IO_Main.h) and the deferred lists (Run/Run_Main.h) are built.

// The device class and external libraries: Platform/iPad/iPad_Platform.h.

// Particles: Particle/Particle_Main.h.

// Platform services (platform layer); extensions: Extension/.
// The one-step pause event (OS_SetPausePending): Platform/iPad/Platform_Service.h.

// The built-in groups that InitTWLFunctions registers are declared in their
// Function_*.h.
