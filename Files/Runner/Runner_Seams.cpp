// Stand-in bodies of Runner_Seams.h: each is deleted by the area that builds
// the real service.
#include "Runner/Runner_Seams.h"

#include "Function/Function_Buffer.h"
#include "Function/Function_DS.h"
#include "Function/Function_File.h"
#include "Function/Function_Math.h"
#include "Function/Function_Resource.h"
#include "Function/Function_Tile.h"
#include "Support/Support_Async.h"

bool Option_Load(u8*, u32) { return true; }
bool Extension_Load(u8*, u32) { return true; }
bool Sound_Init(u8*, u32) { return true; }
bool Audio_Load(u8*, u32) { return true; }
bool AudioGroup_Load(u8*, u32) { return true; }
bool Wave_Init(u8*, u32) { return true; }
bool Audio_WAVs(u8*, u32) { return true; }
bool Sprite_Load(u8*, u32) { return true; }
bool Background_Load(u8*, u32) { return true; }
bool Path_Load(u8*, u32) { return true; }
bool Shader_Load(u8*, u32) { return true; }
bool Font_Load(u8*, u32) { return true; }

bool g_UseNewAudio = false;

void Sound_FreeAll() {}
void Sprite_FreeAll() {}
void Background_FreeAll() {}
void Path_Reset() {}
void Font_FreeAll() {}
void Option_SetDefaults() {}

int GR_Texture_CreateFromFileData(const u8*, u32, bool)
{
    static int next = 100;  // ids unlike page indices
    return next++;
}
void GR_Texture_SetScale(int) {}

// Registers the groups built so far, once per process; the start-up area
// replaces it with every group in its fixed order and their labels.
void InitTWLFunctions()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    InitMathFunctions();
    InitStringFunctions();
    InitFileFunctions();
    InitDSFunctions();
    InitBufferFunctions();
    InitTileFunctions();
    InitResourceFunctions();
    // Until the built-in variable table registers every row in its order.
    AsyncLoad_RegisterVariable();
}
void Variable_InitWorkingDirectory(const char*) {}
void IO_VirtualButton_ReadOptions(IniFile*) {}
void Sound_LoadOptions(IniFile*) {}
void Platform_OnGameLoaded() {}
void SetupPushNotifications() {}
void SetupExtensions() {}
void Display_SetAllowedOrientations(bool, bool, bool, bool) {}
int Device_GetModelClass() { return 2; }
void Physics_InstallAssertHandler() {}
