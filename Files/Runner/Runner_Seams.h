// Services of areas not built yet that the game loader calls: the chunk
// readers and table resets of the other resource kinds, the room order, the
// texture table, and the platform and option hooks of start-up. Each has a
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

#include "Base/Types.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Main.h"

class IniFile;

// ---- Chunk readers (second walk, in file order) ----------------------------
// Scripts, timelines, objects and rooms: Script_Main.h, TimeLine_Main.h,
// Object_Main.h and Room_Main.h (with the room order and the id counters).
bool Option_Load(u8* payload, u32 length);      // OPTN, game options
bool Extension_Load(u8* payload, u32 length);   // EXTN
bool Sound_Init(u8* payload, u32 length);       // SOND, older sound layer
bool Audio_Load(u8* payload, u32 length);       // SOND, newer audio system
bool AudioGroup_Load(u8* payload, u32 length);  // AGRP (newer audio system only)
bool Wave_Init(u8* payload, u32 length);        // AUDO, older sound layer
bool Audio_WAVs(u8* payload, u32 length);       // AUDO, sounds of audio group 0
bool Sprite_Load(u8* payload, u32 length);      // SPRT
bool Background_Load(u8* payload, u32 length);  // BGND
bool Path_Load(u8* payload, u32 length);        // PATH
bool Shader_Load(u8* payload, u32 length);      // SHDR
bool Font_Load(u8* payload, u32 length);        // FONT

// Whether the game options chose the newer audio system (set by the OPTN
// reader; read for SOND, AGRP and AUDO).
extern bool g_UseNewAudio;

// ---- Table resets, in the order the second walk calls them -----------------
void Sound_FreeAll();
void Sprite_FreeAll();
void Background_FreeAll();
void Path_Reset();
void Font_FreeAll();
void Option_SetDefaults();

// ---- Texture table ------------------------------------------------------------
// Creates a texture from the image data of a texture page (PNG, decoded on
// first use); size bounds the data. mayHalve: the page may be decoded at half
// size under the texture-halving option. Returns the texture id.
int GR_Texture_CreateFromFileData(const u8* data, u32 size, bool mayHalve);
// Texture scale: 2 halves the pages that may be halved.
void GR_Texture_SetScale(int scale);

// ---- Start-up hooks -------------------------------------------------------------
// Registers every group of built-in functions (once per process).
void InitTWLFunctions();
// Sets the working_directory variable from the game file's path.
void Variable_InitWorkingDirectory(const char* gamePath);
// Readers of the options document besides the platform options.
void IO_VirtualButton_ReadOptions(IniFile* options);
void Sound_LoadOptions(IniFile* options);
// Platform layer.
void Platform_OnGameLoaded();
void SetupPushNotifications();
void SetupExtensions();
void Display_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
int Device_GetModelClass();
void Physics_InstallAssertHandler();
